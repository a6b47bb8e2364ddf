// lumbra-render: renders audio files (or a built-in demo) through MV Lumbra offline.

#include "DemoSignal.h"
#include "Options.h"
#include "Render.h"
#include "WindowSnapshot.h"

#include "plugin/LumbraProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

using namespace lumbra;

namespace
{
struct Input
{
    juce::AudioBuffer<float> audio;
    double sampleRate = demoSampleRate;
    juce::String description;
};

Input readInput (const juce::File& file)
{
    Input in;

    if (file == juce::File())
    {
        in.audio = makeDemoSignal();
        in.description = "built-in demo (8 s, 48 kHz stereo bass)";
        return in;
    }

    if (! file.existsAsFile())
        throw RenderError ("input file not found: " + file.getFullPathName().toStdString());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto stream = file.createInputStream();

    if (stream == nullptr)
        throw RenderError ("cannot read input file " + file.getFullPathName().toStdString());

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        throw RenderError ("unsupported or damaged audio file " + file.getFullPathName().toStdString()
                           + " (WAV, AIFF or FLAC expected)");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError ("unsupported channel count " + std::to_string (reader->numChannels)
                           + " in " + file.getFullPathName().toStdString() + " (mono or stereo expected)");

    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw RenderError ("input file is too long: " + file.getFullPathName().toStdString());

    in.sampleRate = reader->sampleRate;
    in.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&in.audio, 0, (int) reader->lengthInSamples, 0, true, true))
        throw RenderError ("cannot read the audio of " + file.getFullPathName().toStdString());

    in.description = file.getFileName() + " (" + juce::String (reader->lengthInSamples / reader->sampleRate, 2)
                     + " s, " + juce::String (reader->sampleRate, 0) + " Hz, "
                     + (reader->numChannels == 1 ? "mono" : "stereo") + ")";
    return in;
}

/** Writes into a temporary sibling and moves it into place at the end, so a failed render
    never leaves a partial or stale output file behind. */
void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    if (! target.getParentDirectory().isDirectory())
        throw RenderError ("cannot write output: folder " + target.getParentDirectory().getFullPathName().toStdString() + " does not exist");

    if (target.isDirectory())
        throw RenderError ("cannot write output: " + target.getFullPathName().toStdString() + " is a folder");

    juce::TemporaryFile temp (target);
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temp.getFile());

    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
        throw RenderError ("cannot write output file " + target.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(),
                                                                          asFloat ? 32 : 24, {}, 0));

    if (writer == nullptr)
        throw RenderError ("cannot write output file " + target.getFullPathName().toStdString());

    stream.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw RenderError ("cannot write output file " + target.getFullPathName().toStdString());

    writer.reset();

    if (! temp.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write output file " + target.getFullPathName().toStdString());
}

void saveState (LumbraProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::TemporaryFile temp (file);

    if (! file.getParentDirectory().isDirectory() || ! temp.getFile().replaceWithData (state.getData(), state.getSize())
        || ! temp.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write state file " + file.getFullPathName().toStdString());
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

    if (options.input != juce::File() && options.output.getFullPathName() == options.input.getFullPathName())
        throw RenderError ("output path is the input path: " + options.input.getFullPathName().toStdString());

    if (options.stateFile != juce::File())
        loadStateFile (processor, options.stateFile);

    for (const auto& [id, value] : options.sets)
        setParameterFromText (processor, id, value);

    const auto input = readInput (options.input);

    float largestGr = 0.0f, largestEnhance = 0.0f;
    const auto longFile = input.audio.getNumSamples() > (int) (10.0 * input.sampleRate);
    ProgressBar bar (! options.quiet && longFile && isatty (STDERR_FILENO));

    RenderSettings settings;
    settings.sampleRate = input.sampleRate;
    settings.blockSize = options.blockSize;
    settings.compensate = options.compensate;
    settings.progress = [&bar] (float done) { bar.show (done); };
    settings.afterBlock = [&]
    {
        largestGr = juce::jmax (largestGr, processor.grNow.load());
        largestEnhance = juce::jmax (largestEnhance, processor.enhanceNow.load());
    };

    const auto result = renderOffline (processor, input.audio, settings);
    bar.finish();

    writeWav (options.output, result.audio, input.sampleRate, options.floatOutput);

    if (options.saveStateFile != juce::File())
        saveState (processor, options.saveStateFile);

    if (options.snapshot != juce::File())
        writeWindowSnapshot (processor, options.snapshot, options.scalePercent);

    if (! options.quiet)
    {
        auto db = [] (float v) { return juce::String (v, 1) + " dB"; };

        std::cout << "input:          " << input.description << "\n"
                  << "latency:        " << result.latency << " samples ("
                  << juce::String (1000.0 * result.latency / input.sampleRate, 1) << " ms)"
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
    catch (const std::exception& e)
    {
        std::cerr << "lumbra-render: " << e.what() << "\n";
        return 2;
    }
}
