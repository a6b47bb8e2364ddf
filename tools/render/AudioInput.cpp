#include "AudioInput.h"

#include "DemoSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

    /** Passes a file's bytes to an audio format reader and counts the bytes the reader asked for that
        the file did not have. The readers fill such a gap with silence without saying so. */
    class ShortfallCounter final : public juce::InputStream
    {
    public:
        explicit ShortfallCounter (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto got = source->read (destBuffer, maxBytesToRead);
            asked += maxBytesToRead;
            missing += maxBytesToRead - juce::jmax (0, got);
            return got;
        }

        juce::int64 asked = 0, missing = 0;

    private:
        std::unique_ptr<juce::InputStream> source;
    };

    class FileInput final : public RenderInput
    {
    public:
        explicit FileInput (const juce::File& f) : file (f)
        {
            const auto name = file.getFullPathName().toStdString();

            if (! file.existsAsFile())
                throw RenderError ("input file not found: " + name);

            auto stream = file.createInputStream();

            if (stream == nullptr)
                throw RenderError ("cannot read input file " + name);

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();

            auto counted = std::make_unique<ShortfallCounter> (std::move (stream));
            counter = counted.get();
            reader.reset (formats.createReaderFor (std::move (counted)));

            if (reader == nullptr)
                throw RenderError ("unsupported or damaged audio file " + name + " (WAV, AIFF or FLAC expected)");

            if (reader->numChannels < 1 || reader->numChannels > 2)
                throw RenderError ("unsupported channel count " + std::to_string (reader->numChannels) + " in " + name
                                   + " (mono or stereo expected)");

            if (! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
                throw RenderError ("unsupported sample rate " + juce::String (reader->sampleRate, 0).toStdString()
                                   + " Hz in " + name + " (8000 to 768000 Hz expected)");

            // The readers convert these sample sizes only; others would come out as silence or noise.
            if (! (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24
                   || reader->bitsPerSample == 32))
                throw RenderError ("unsupported sample format (" + std::to_string (reader->bitsPerSample) + "-bit) in " + name);

            if (reader->lengthInSamples < 0)
                throw RenderError ("damaged audio file " + name + " (negative length)");

            // WAV and AIFF hold their samples uncompressed, so every byte a read missed is audio the
            // header promised and the file does not hold.
            const auto format = reader->getFormatName();
            uncompressed = format.startsWith ("WAV") || format.startsWith ("AIFF");
        }

        int numChannels() const override { return (int) reader->numChannels; }
        double sampleRate() const override { return reader->sampleRate; }
        juce::int64 declaredLength() const override { return reader->lengthInSamples; }

        int read (juce::AudioBuffer<float>& block, juce::int64 position, int num) override
        {
            counter->asked = counter->missing = 0;

            if (! reader->read (&block, 0, num, position, true, true))
                throw RenderError ("cannot read the audio of " + file.getFullPathName().toStdString());

            if (! uncompressed || counter->missing <= 0 || counter->asked <= 0)
                return num;

            // The reader asks for exactly num frames' worth of bytes; a partial frame counts as missing.
            const auto missingFrames = (counter->missing * num + counter->asked - 1) / counter->asked;
            held = position + num - missingFrames;
            return (int) juce::jmax ((juce::int64) 0, num - missingFrames);
        }

        juce::File file;
        juce::int64 held = -1; // known only once a read came up short

    private:
        static constexpr double lowestRate = 8000.0, highestRate = 768000.0;

        std::unique_ptr<juce::AudioFormatReader> reader;
        ShortfallCounter* counter = nullptr; // owned by the reader
        bool uncompressed = false;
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
        warnings.add ("the header of " + file.getFileName() + " declares " + seconds (input.declaredLength(), input.sampleRate())
                      + " of audio but the file holds only " + seconds (fileInput->held, input.sampleRate())
                      + "; rendered what it holds");

    if (in.notFinite > 0)
        warnings.add (file.getFileName() + " holds " + juce::String (in.notFinite)
                      + " samples that are not finite numbers (NaN or infinite)");

    return warnings;
}
} // namespace lumbra
