// lumbra-render: renders audio files (or a built-in demo) through MV Lumbra offline.

#include "AudioInput.h"
#include "Options.h"
#include "Render.h"
#include "WindowSnapshot.h"
#include "../common/OutputFile.h"

#include "plugin/LumbraProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

using namespace lumbra;

namespace
{
/** Writes the rendered audio as a WAV while it is being rendered, so memory does not grow with the
    input's length. Nothing reaches the target until the output is committed. */
class WavOutput
{
public:
    WavOutput (OutputFile& f, double sampleRate, int numChannels, bool asFloat) : file (f)
    {
        juce::WavAudioFormat wav;
        auto stream = file.createStream();
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, asFloat ? 32 : 24, {}, 0));

        if (writer == nullptr)
            file.fail ("cannot start a WAV file");

        stream.release(); // the writer owns the stream now
    }

    void write (const juce::AudioBuffer<float>& block, int start, int num)
    {
        if (! writer->writeFromAudioSampleBuffer (block, start, num))
            file.fail ("the audio could not be written");
    }

    /** Completes the header and checks that every byte reached the file. */
    void finish()
    {
        writer.reset();
        file.finish();
    }

private:
    OutputFile& file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

void saveState (LumbraProcessor& processor, OutputFile& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (! file.createStream()->write (state.getData(), state.getSize()))
        file.fail ("the state could not be written");

    file.finish();
}

void listParameters (LumbraProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr)
            continue;

        juce::String line = ranged->getParameterID().paddedRight (' ', 9) + ranged->getName (64).paddedRight (' ', 20);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            line << "choice: " << choice->choices.joinIntoString (" | ");
        else
        {
            const auto& range = ranged->getNormalisableRange();
            line << juce::String (range.start) << " to " << juce::String (range.end) << " " << ranged->getLabel();
        }

        line << "   (default " << ranged->getText (ranged->getDefaultValue(), 64) << ")";
        std::cout << line << "\n";
    }
}

class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : on (enabled) {}

    void show (float done)
    {
        const int percent = (int) (done * 100.0f);

        if (! on || percent == last)
            return;

        last = percent;
        const int width = 40, filled = percent * width / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-') << "] "
                  << percent << "%" << std::flush;
    }

    void finish()
    {
        if (on && last >= 0)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

private:
    bool on;
    int last = -1;
};

int run (const juce::StringArray& args)
{
    const auto options = parseOptions (args);

    if (options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }

    LumbraProcessor processor;

    if (options.listParameters)
    {
        listParameters (processor);
        return 0;
    }

    // Every output is checked and opened before anything is rendered, so a path that cannot be
    // written costs no time, and none of them may replace a file this run reads or another output.
    auto refuseClash = [] (const OutputFile& output, const juce::File& other, const std::string& otherName)
    {
        if (output.isSameFileAs (other))
            throw RenderError (output.role() + " path is the " + otherName + " path: " + other.getFullPathName().toStdString());
    };

    std::vector<std::unique_ptr<OutputFile>> outputs;
    auto open = [&] (const juce::File& path, const std::string& role, bool isSavedState, bool createFolder) -> OutputFile*
    {
        if (path == juce::File())
            return nullptr;

        auto output = std::make_unique<OutputFile> (path, role, createFolder);
        refuseClash (*output, options.input, "input");

        if (! isSavedState) // saving over the state just loaded is how a state is updated
            refuseClash (*output, options.stateFile, "--state");

        for (const auto& earlier : outputs)
            if (output->isSameFileAs (earlier->target()))
                throw RenderError (output->role() + " path is the " + earlier->role() + " path: " + path.getFullPathName().toStdString());

        outputs.push_back (std::move (output));
        return outputs.back().get();
    };

    auto* audioFile = open (options.output, "output", false, false);
    auto* stateFile = open (options.saveStateFile, "state file", true, false);
    auto* snapshotFile = open (options.snapshot, "snapshot", false, true); // its folder is made, as before

    if (options.stateFile != juce::File())
        loadStateFile (processor, options.stateFile);

    for (const auto& [id, value] : options.sets)
        setParameterFromText (processor, id, value);

    const auto input = openInput (options.input);

    float largestGr = 0.0f, largestEnhance = 0.0f;
    const auto longFile = input->declaredLength() > (juce::int64) (10.0 * input->sampleRate());
    ProgressBar bar (! options.quiet && longFile && isatty (STDERR_FILENO));

    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.compensate = options.compensate;
    settings.progress = [&bar] (float done) { bar.show (done); };
    settings.afterBlock = [&]
    {
        largestGr = juce::jmax (largestGr, processor.grNow.load());
        largestEnhance = juce::jmax (largestEnhance, processor.enhanceNow.load());
    };

    WavOutput wav (*audioFile, input->sampleRate(), input->numChannels(), options.floatOutput);
    const auto result = renderOffline (
        processor, *input, [&wav] (const juce::AudioBuffer<float>& block, int start, int num) { wav.write (block, start, num); },
        settings);
    bar.finish();

    for (const auto& warning : inputWarnings (*input, result.in, options.input))
        std::cerr << "lumbra-render: warning: " << warning << "\n";

    if (result.length == 0)
        throw RenderError ("input file " + options.input.getFullPathName().toStdString() + " holds no audio");

    if (result.out.notFinite > 0)
        std::cerr << "lumbra-render: warning: " << result.out.notFinite
                  << " rendered samples are not finite numbers (NaN or infinite)\n";

    wav.finish();

    if (stateFile != nullptr)
        saveState (processor, *stateFile);

    if (snapshotFile != nullptr)
        writeWindowSnapshot (processor, *snapshotFile, options.scalePercent);

    OutputFile::commit ({ audioFile, stateFile, snapshotFile });

    if (! options.quiet)
    {
        auto db = [] (float v) { return juce::String (v, 1) + " dB"; };

        std::cout << "input:          " << describeInput (options.input, input->sampleRate(), input->numChannels(), result.length) << "\n"
                  << "latency:        " << result.latency << " samples ("
                  << juce::String (1000.0 * result.latency / input->sampleRate(), 1) << " ms)"
                  << (options.compensate ? ", compensated" : "") << "\n"
                  << "peak in / out:  " << db (result.in.peakDb()) << " / " << db (result.out.peakDb()) << " FS\n"
                  << "RMS in / out:   " << db (result.in.rmsDb()) << " / " << db (result.out.rmsDb()) << " FS\n"
                  << "max gain red.:  " << db (largestGr) << "\n"
                  << "max enhancer:   " << juce::String (largestEnhance, 3) << " (linear)\n"
                  << "output:         " << options.output.getFullPathName() << "\n";

        if (options.snapshot != juce::File())
            std::cout << "snapshot:       " << options.snapshot.getFullPathName() << " (" << options.scalePercent << " %)\n";
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    cleanUpOutputsOnInterrupt ("lumbra-render");
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const RenderError& e)
    {
        std::cerr << "lumbra-render: " << e.what() << "\n";
        return 1;
    }
    catch (const OutputFileError& e)
    {
        std::cerr << "lumbra-render: " << e.what() << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "lumbra-render: " << e.what() << "\n";
        return 2;
    }
}
