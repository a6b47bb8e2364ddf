#include "Render.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/SavedStateCheck.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbra
{
namespace
{
    juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return ranged;

        return nullptr;
    }

    /** Two choices of which the first is the switch's resting state. */
    bool isSwitch (const juce::AudioParameterChoice& choice)
    {
        return choice.choices.size() == 2
               && (choice.choices[0].equalsIgnoreCase ("Off") || choice.choices[0].equalsIgnoreCase ("Active"));
    }

    juce::String knownIds (juce::AudioProcessor& processor)
    {
        juce::StringArray ids;

        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->getParameterID());

        return ids.joinIntoString (", ");
    }

    /** The plug-in silences finite samples beyond what it takes as audio; so does the renderer
        before it measures the input, so the figures describe what was rendered. Returns how many. */
    juce::int64 silenceTooLarge (juce::AudioBuffer<float>& block, int num)
    {
        juce::int64 count = 0;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getWritePointer (ch);

            for (int i = 0; i < num; ++i)
            {
                if (std::isfinite (data[i]) && std::abs (data[i]) > LumbraProcessor::maxInputMagnitude)
                {
                    data[i] = 0.0f;
                    ++count;
                }
            }
        }

        return count;
    }
} // namespace

ParameterValue parseParameterValue (juce::AudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* param = findParameter (processor, id);

    if (param == nullptr)
        throw RenderError ("unknown parameter \"" + id.toStdString() + "\" (known: " + knownIds (processor).toStdString() + ")");

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            if (choice->choices[i].equalsIgnoreCase (text))
            {
                return { choice, choice->convertTo0to1 ((float) i) };
            }
        }

        // A switch (Off | Solo Low, or a bypass's Active | Bypass) also takes the words a script
        // uses for one; "on" is the second choice: soloed, bypassed.
        if (isSwitch (*choice))
        {
            const auto word = text.trim().toLowerCase();

            if (word == "on" || word == "true" || word == "1" || word == "off" || word == "false" || word == "0")
                return { choice, choice->convertTo0to1 (word == "on" || word == "true" || word == "1" ? 1.0f : 0.0f) };
        }

        throw RenderError ("unknown choice \"" + text.toStdString() + "\" for " + id.toStdString()
                           + " (one of: " + choice->choices.joinIntoString (", ").toStdString()
                           + (isSwitch (*choice) ? "; or on/off, true/false, 1/0" : "") + ")");
    }

    // A number, optionally followed by the parameter's own unit.
    auto number = text.trim();
    const auto unit = param->getLabel();

    if (unit.isNotEmpty() && number.endsWithIgnoreCase (unit))
        number = number.dropLastCharacters (unit.length()).trim();

    const auto utf8 = number.toStdString();
    char* end = nullptr;
    const auto parsed = utf8.empty() ? 0.0 : std::strtod (utf8.c_str(), &end);

    if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (parsed))
        throw RenderError ("malformed value \"" + text.toStdString() + "\" for " + id.toStdString()
                           + (unit.isNotEmpty() ? " (a number in " + unit.toStdString() + ")" : std::string()));

    const auto value = (float) parsed;
    const auto& range = param->getNormalisableRange();

    if (value < range.start || value > range.end)
        throw RenderError ("value " + number.toStdString() + " for " + id.toStdString() + " is out of range "
                           + juce::String (range.start).toStdString() + " to " + juce::String (range.end).toStdString()
                           + (unit.isNotEmpty() ? " " + unit.toStdString() : std::string()));

    return { param, param->convertTo0to1 (value) };
}

void setParameterFromText (juce::AudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    parseParameterValue (processor, id, text).apply();
}

void loadStateFile (LumbraProcessor& processor, const juce::File& file)
{
    const auto name = file.getFullPathName().toStdString();
    const auto refuse = [&name] (const std::string& why) { throw RenderError ("state file " + name + " " + why); };

    // Opened without waiting, so a pipe with no writer is refused rather than waited for, and read
    // only from a regular file, so a device or an endless pipe cannot feed it without end.
    const auto fd = ::open (name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        throw RenderError ("cannot read state file " + name + ": " + std::strerror (errno));

    struct Close
    {
        int fd;
        ~Close() { ::close (fd); }
    } closeAtEnd { fd };

    struct stat info;

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        refuse ("is not a regular file (a device, a pipe or a folder)");

    // One byte more than any state may have, so a file that grows while it is read is caught too.
    std::vector<char> data ((size_t) SavedStateLimits::maxBytes + 1);
    size_t got = 0;

    while (got < data.size())
    {
        const auto n = ::read (fd, data.data() + got, data.size() - got);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            throw RenderError ("cannot read state file " + name + ": " + std::strerror (errno));

        if (n == 0)
            break;

        got += (size_t) n;
    }

    // A file beyond the limit is named by its size on disk; the check refuses it by size alone.
    const auto size = got > (size_t) SavedStateLimits::maxBytes
                          ? (int) juce::jlimit ((juce::int64) got, (juce::int64) INT_MAX, (juce::int64) info.st_size)
                          : (int) got;

    if (const auto problem = checkSavedState (data.data(), size); problem.isNotEmpty())
        refuse (problem.toStdString() + "; nothing was rendered");

    auto xml = juce::AudioProcessor::getXmlFromBinary (data.data(), (int) got);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MVLumbra"))
        refuse ("holds no MV Lumbra state");

    processor.setStateInformation (data.data(), (int) got);
}

void Levels::add (const juce::AudioBuffer<float>& buffer, int start, int num)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch, start);

        for (int i = 0; i < num; ++i)
        {
            if (! std::isfinite (data[i]))
            {
                ++notFinite;
                continue;
            }

            peak = juce::jmax (peak, std::abs (data[i]));
            sumSquares += (double) data[i] * data[i];
        }
    }

    samples += (juce::int64) num * buffer.getNumChannels();
}

float Levels::peakDb() const { return juce::Decibels::gainToDecibels (peak, -150.0f); }

float Levels::rmsDb() const
{
    return samples > 0 ? juce::Decibels::gainToDecibels ((float) std::sqrt (sumSquares / (double) samples), -150.0f)
                       : -150.0f;
}

RenderResult renderOffline (juce::AudioProcessor& processor, RenderInput& input, const RenderOutput& output,
                            const RenderSettings& settings)
{
    const int numChannels = input.numChannels();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout busLayout;
    busLayout.inputBuses.add (set);
    busLayout.outputBuses.add (set);

    if (! processor.setBusesLayout (busLayout))
        throw RenderError ("the plug-in does not accept " + juce::String (numChannels).toStdString() + " channels");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (input.sampleRate(), settings.blockSize);
    processor.prepareToPlay (input.sampleRate(), settings.blockSize);

    RenderResult result;
    result.latency = processor.getLatencySamples();

    // The output window is [skip, skip + length) of what the processor produces; the length shrinks
    // when the input turns out to hold less than it declared.
    const juce::int64 skip = settings.compensate ? result.latency : 0;

    // The tail is rendered whenever someone hears the lined-up output, so it covers the whole input.
    const juce::int64 tail = settings.alignedOutput ? (juce::int64) result.latency : skip;
    juce::int64 length = input.declaredLength();

    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    auto nextChange = settings.changes.begin();

    for (juce::int64 pos = 0; pos < length + tail; pos += settings.blockSize)
    {
        const int num = (int) juce::jmin ((juce::int64) settings.blockSize, length + tail - pos);
        block.setSize (numChannels, num, false, false, true);
        block.clear();

        if (pos < length)
        {
            const int wanted = (int) juce::jmin ((juce::int64) num, length - pos);
            const int held = input.read (block, pos, wanted);

            if (held < wanted)
            {
                length = pos + held;
                block.clear (held, num - held);
            }

            result.in.tooLarge += silenceTooLarge (block, held);

            result.in.add (block, 0, held);

            if (settings.afterInput)
                settings.afterInput (block, 0, held);
        }

        for (; nextChange != settings.changes.end() && nextChange->sample + skip < pos + num; ++nextChange)
            nextChange->value.apply();

        processor.processBlock (block, midi);
        midi.clear();

        // A change of phase mode changes the latency; the output stays lined up by the first one.
        const auto latencyNow = processor.getLatencySamples();
        const auto lastLatency = result.shifts.empty() ? result.latency : result.shifts.back().latency;

        if (settings.compensate && latencyNow != lastLatency)
            result.shifts.push_back ({ juce::jmax ((juce::int64) 0, pos - skip), latencyNow });

        if (settings.afterBlock)
            settings.afterBlock (num);

        const auto first = juce::jmax (pos, skip);
        const auto last = juce::jmin (pos + num, skip + length);

        if (first < last)
        {
            output (block, (int) (first - pos), (int) (last - first));
            result.out.add (block, (int) (first - pos), (int) (last - first));
        }

        const auto firstAligned = juce::jmax (pos, (juce::int64) result.latency);
        const auto lastAligned = juce::jmin (pos + num, result.latency + length);

        if (settings.alignedOutput && firstAligned < lastAligned)
            settings.alignedOutput (block, (int) (firstAligned - pos), (int) (lastAligned - firstAligned));

        if (settings.progress)
            settings.progress ((float) ((double) (pos + num) / (double) (length + tail)));
    }

    processor.releaseResources();
    result.length = length;
    return result;
}
} // namespace lumbra
