#include "AudioInput.h"

#include "DemoSignal.h"
#include "RiffListCheck.h"

#include <sndfile.h>

#include <limits>
#include <sstream>

namespace lumbra
{
namespace
{
    class DemoInput final : public RenderInput
    {
    public:
        int numChannels() const override { return audio.getNumChannels(); }
        double sampleRate() const override { return demoSampleRate; }
        juce::int64 declaredLength() const override { return audio.getNumSamples(); }

        int read (juce::AudioBuffer<float>& block, juce::int64 position, int num) override
        {
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, audio, ch, (int) position, num);

            return num;
        }

    private:
        juce::AudioBuffer<float> audio = makeDemoSignal();
    };

    /** An audio file read through libsndfile, a reader fuzzed continuously upstream: chunk sizes
        that point past the end of the file, or promise far more than it holds, cost it nothing,
        except a LIST or INFO entry larger than the file, on which it never returns, so that is refused
        first. */
    class FileInput final : public RenderInput
    {
    public:
        explicit FileInput (const juce::File& f) : file (f)
        {
            const auto name = file.getFullPathName().toStdString();

            if (! file.existsAsFile())
                throw RenderError ("input file not found: " + name);

            if (hasImpossibleListEntry (name))
                throw RenderError ("unsupported or damaged audio file " + name + ": an entry of its LIST or INFO chunk is larger than the file");

            SF_INFO info {};
            handle.reset (sf_open (name.c_str(), SFM_READ, &info));

            if (handle == nullptr)
                throw RenderError ("unsupported or damaged audio file " + name + " (WAV, AIFF or FLAC expected): "
                                   + sf_strerror (nullptr));

            const auto container = info.format & SF_FORMAT_TYPEMASK;
            const auto encoding = info.format & SF_FORMAT_SUBMASK;

            if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64
                && container != SF_FORMAT_AIFF && container != SF_FORMAT_FLAC)
                throw RenderError ("unsupported or damaged audio file " + name + " (WAV, AIFF or FLAC expected)");

            if (info.channels < 1 || info.channels > 2)
                throw RenderError ("unsupported channel count " + std::to_string (info.channels) + " in " + name
                                   + " (mono or stereo expected)");

            if (! (info.samplerate >= lowestRate && info.samplerate <= highestRate))
                throw RenderError ("unsupported sample rate " + std::to_string (info.samplerate) + " Hz in " + name
                                   + " (8000 to 768000 Hz expected)");

            // Whole-number samples of 8 to 32 bits, and 32-bit float: what users bring. Compressed
            // encodings inside WAV (A-law, ADPCM) and 64-bit float are not read.
            if (encoding != SF_FORMAT_PCM_S8 && encoding != SF_FORMAT_PCM_U8 && encoding != SF_FORMAT_PCM_16
                && encoding != SF_FORMAT_PCM_24 && encoding != SF_FORMAT_PCM_32 && encoding != SF_FORMAT_FLOAT)
                throw RenderError ("unsupported sample format in " + name + " (8, 16, 24 or 32-bit PCM or 32-bit float expected)");

            channels = info.channels;
            rate = info.samplerate;
            frames = info.frames;

            const auto declared = declaredFrames (container, encoding);

            if (declared > frames)
                held = frames;
        }

        int numChannels() const override { return channels; }
        double sampleRate() const override { return rate; }
        juce::int64 declaredLength() const override { return frames; }

        /** What the header promised, when it promised more than the file holds. */
        juce::int64 headerLength() const { return declaredByHeader; }

        int read (juce::AudioBuffer<float>& block, juce::int64 position, int num) override
        {
            if (position != next && sf_seek (handle.get(), (sf_count_t) position, SEEK_SET) < 0)
                throw RenderError ("cannot read the audio of " + file.getFullPathName().toStdString());

            interleaved.resize ((size_t) num * (size_t) channels);
            const auto got = (int) juce::jmax ((sf_count_t) 0, sf_readf_float (handle.get(), interleaved.data(), num));
            next = position + got;

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* out = block.getWritePointer (ch);

                for (int i = 0; i < got; ++i)
                    out[i] = interleaved[(size_t) (i * channels + ch)];
            }

            if (got < num)
            {
                held = position + got;
                declaredByHeader = juce::jmax (declaredByHeader, frames);
            }

            return got;
        }

        juce::File file;
        juce::int64 held = -1; // known only once the file turned out to hold less than declared

    private:
        /** The frames the header declares. The reader counts what the file holds and notes a
            header that promised more in its log, which is where the promise is read back from.
            The log quotes the file's own text (comments, names) byte for byte, in whatever
            encoding the file used, so it is read as bytes: only the ASCII lines below matter. */
        juce::int64 declaredFrames (int container, int encoding)
        {
            std::vector<char> log (16384);
            sf_command (handle.get(), SFC_GET_LOG_INFO, log.data(), (int) log.size());
            log.back() = 0;

            const int bytesPerSample = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8 ? 1
                                       : encoding == SF_FORMAT_PCM_16                               ? 2
                                       : encoding == SF_FORMAT_PCM_24                               ? 3
                                                                                                    : 4;

            std::istringstream lines (std::string (log.data()));

            for (std::string line; std::getline (lines, line);)
            {
                const auto text = trimmed (line);

                // WAV: "data : 1764000 (should be 8820)"
                if (container != SF_FORMAT_AIFF && container != SF_FORMAT_FLAC && startsWith (text, "data :")
                    && text.find ("(should be") != std::string::npos)
                    declaredByHeader = numberAfterColon (text) / (bytesPerSample * channels);

                // AIFF: "Frames      : 441000"
                if (container == SF_FORMAT_AIFF && startsWith (text, "Frames") && text.find (':') != std::string::npos)
                    declaredByHeader = numberAfterColon (text);
            }

            return declaredByHeader;
        }

        static std::string trimmed (const std::string& s)
        {
            const auto first = s.find_first_not_of (" \t\r");
            return first == std::string::npos ? std::string() : s.substr (first, s.find_last_not_of (" \t\r") - first + 1);
        }

        static bool startsWith (const std::string& s, const char* prefix) { return s.rfind (prefix, 0) == 0; }

        /** The whole number after the first colon, 0 if there is none. */
        static juce::int64 numberAfterColon (const std::string& s)
        {
            juce::int64 value = 0;

            for (auto i = s.find_first_not_of (' ', s.find (':') + 1); i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
                value = value > (std::numeric_limits<juce::int64>::max() - 9) / 10 ? value : value * 10 + (s[i] - '0');

            return value;
        }

        static constexpr int lowestRate = 8000, highestRate = 768000;

        // Owned from the moment it opens, so a file refused further down is closed too.
        struct Close
        {
            void operator() (SNDFILE* h) const noexcept { sf_close (h); }
        };

        std::unique_ptr<SNDFILE, Close> handle;
        int channels = 0, rate = 0;
        juce::int64 frames = 0, next = 0, declaredByHeader = 0;
        std::vector<float> interleaved;
    };

    juce::String seconds (juce::int64 samples, double rate) { return juce::String ((double) samples / rate, 2) + " s"; }
} // namespace

std::unique_ptr<RenderInput> openInput (const juce::File& file)
{
    if (file == juce::File())
        return std::make_unique<DemoInput>();

    return std::make_unique<FileInput> (file);
}

juce::String describeInput (const juce::File& file, double sampleRate, int numChannels, juce::int64 length)
{
    if (file == juce::File())
        return "built-in demo (8 s, 48 kHz stereo bass)";

    return file.getFileName() + " (" + seconds (length, sampleRate) + ", " + juce::String (sampleRate, 0) + " Hz, "
           + (numChannels == 1 ? "mono" : "stereo") + ")";
}

juce::StringArray inputWarnings (const RenderInput& input, const Levels& in, const juce::File& file)
{
    juce::StringArray warnings;

    if (auto* fileInput = dynamic_cast<const FileInput*> (&input); fileInput != nullptr && fileInput->held >= 0)
        warnings.add ("the header of " + file.getFileName() + " declares " + seconds (fileInput->headerLength(), input.sampleRate())
                      + " of audio but the file holds only " + seconds (fileInput->held, input.sampleRate())
                      + "; rendered what it holds");

    if (in.tooLarge > 0)
        warnings.add (file.getFileName() + " holds " + juce::String (in.tooLarge)
                      + " samples beyond +120 dBFS, which are no audio: they were rendered as silence");

    if (in.notFinite > 0)
        warnings.add (file.getFileName() + " holds " + juce::String (in.notFinite)
                      + " samples that are not finite numbers (NaN or infinite)");

    return warnings;
}
} // namespace lumbra
