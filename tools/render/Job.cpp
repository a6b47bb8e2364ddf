#include "Job.h"

#include "AudioInput.h"
#include "Plot.h"
#include "WindowSnapshot.h"
#include "../snapshot/Snapshot.h"

#include "mv/Fonts.h"
#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace lumbra
{
namespace
{
    /** Writes the rendered audio as a WAV while it is being rendered, so memory does not grow with
        the input's length. Nothing reaches the target until the output is committed. */
    class WavOutput
    {
    public:
        WavOutput (OutputFile& f, double sampleRate, int numChannels, bool asFloat) : file (f), fixedPoint (! asFloat)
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
            // A 24-bit file holds nothing beyond full scale: the writer clips such samples.
            if (fixedPoint)
            {
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                {
                    const auto* data = block.getReadPointer (ch, start);

                    for (int i = 0; i < num; ++i)
                    {
                        if (std::isfinite (data[i]) && std::abs (data[i]) > 1.0f)
                        {
                            ++clipped;
                            clippedPeak = juce::jmax (clippedPeak, std::abs (data[i]));
                        }
                    }
                }
            }

            if (! writer->writeFromAudioSampleBuffer (block, start, num))
                file.fail ("the audio could not be written");
        }

        /** Completes the header and checks that every byte reached the file. */
        void finish()
        {
            writer.reset();
            file.finish();
        }

        juce::int64 clipped = 0; // samples beyond full scale, clipped in a fixed-point file
        float clippedPeak = 0.0f;  // the largest of them

    private:
        OutputFile& file;
        bool fixedPoint;
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };

    void savePlot (const RenderReport& report, OutputFile& file)
    {
        const auto title = "MV Lumbra  -  " + report.inputDescription + "  -  " + report.renderedWith;
        const auto image = paintRenderPlot (report.analysis, report.crossoverHz, title);

        if (! writePng (image, *file.createStream()))
            file.fail ("the plot could not be written");

        file.finish();
    }

    std::vector<std::pair<juce::String, juce::String>> settingsOf (juce::AudioProcessor& processor)
    {
        std::vector<std::pair<juce::String, juce::String>> settings;

        for (auto* p : processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                auto text = ranged->getCurrentValueAsText();

                if (ranged->getLabel().isNotEmpty())
                    text << " " << ranged->getLabel();

                settings.emplace_back (ranged->getParameterID(), text);
            }
        }

        return settings;
    }

    /** What a render used, in a few words: the preset's name or "custom", then every parameter
        that differs from its default ("thr -24.0 dB"), and how many timed changes followed. */
    juce::String renderedWith (juce::AudioProcessor& processor, const juce::String& preset, size_t timedChanges)
    {
        juce::StringArray words;

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

            if (ranged == nullptr || ranged->getText (ranged->getValue(), 64) == ranged->getText (ranged->getDefaultValue(), 64))
                continue;

            auto text = ranged->getParameterID() + " " + ranged->getCurrentValueAsText();

            if (ranged->getLabel().isNotEmpty())
                text << " " << ranged->getLabel();

            words.add (text);
        }

        auto summary = preset.isNotEmpty() ? preset : juce::String ("custom");

        if (! words.isEmpty())
            summary << ": " << words.joinIntoString (", ");
        else if (preset.isEmpty())
            summary << ": defaults";

        if (timedChanges > 0)
            summary << "; " << juce::String ((int) timedChanges) << " timed change" << (timedChanges == 1 ? "" : "s");

        return summary;
    }

    juce::String factoryPresetNames()
    {
        juce::StringArray names;

        for (const auto& preset : factoryPresets())
            names.add (preset.name);

        return names.joinIntoString (", ");
    }
} // namespace

NamedPreset findPreset (const juce::String& nameOrFile)
{
    if (const auto* preset = findFactoryPreset (nameOrFile))
        return { preset->name, factoryPresetState (*preset) };

    UserPreset user;
    const auto found = findUserPreset (nameOrFile, userPresetFolder(), user);

    if (found.wasOk())
        return { user.name, presetState (user.values) };

    // A path names one file, which says why it does not read; a name lists what there is.
    if (nameOrFile.containsChar ('/') || nameOrFile.endsWithIgnoreCase (UserPresetFormat::extension))
        throw RenderError (found.getErrorMessage().toStdString());

    throw RenderError ("unknown preset \"" + nameOrFile.toStdString() + "\" (one of: " + factoryPresetNames().toStdString()
                       + "; or one of your own, see --list-presets)");
}

void configureProcessor (LumbraProcessor& processor, const RenderOptions& options)
{
    if (options.preset.isNotEmpty())
    {
        const auto preset = findPreset (options.preset);
        processor.setStateInformation (preset.state.getData(), (int) preset.state.getSize());
    }

    if (options.stateFile != juce::File())
        loadStateFile (processor, options.stateFile);

    for (const auto& [id, value] : options.sets)
        setParameterFromText (processor, id, value);
}

std::vector<TimedChange> resolveAutomation (LumbraProcessor& processor, const std::vector<AutomationPoint>& points,
                                            double sampleRate)
{
    std::vector<TimedChange> changes;

    for (const auto& point : points)
        changes.push_back ({ point.time.toSample (sampleRate), parseParameterValue (processor, point.id, point.value) });

    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return changes;
}

RenderReport renderJob (const RenderOptions& options, const juce::File& inputFile, const JobOutputs& outputs,
                        const std::function<void (float)>& progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    LumbraProcessor processor;
    configureProcessor (processor, options);

    const auto input = openInput (inputFile);

    RenderReport report;
    report.input = inputFile;
    report.sampleRate = input->sampleRate();
    report.numChannels = input->numChannels();
    report.blockSize = options.blockSize;
    report.compensated = options.compensate;
    if (options.preset.isNotEmpty())
        report.preset = findPreset (options.preset).name; // as the preset spells itself, whatever case the user typed
    report.stateFile = options.stateFile;
    report.settings = settingsOf (processor);
    report.renderedWith = renderedWith (processor, report.preset, options.automation.size());
    report.automation = options.automation;
    report.crossoverHz = processor.apvts.getRawParameterValue ("below")->load();
    report.output = outputFor (options, inputFile);
    report.scalePercent = options.scalePercent;

    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.compensate = options.compensate;
    settings.changes = resolveAutomation (processor, options.automation, input->sampleRate());

    for (const auto& change : settings.changes)
        if (change.sample >= input->declaredLength())
            report.warnings.add ("the change of " + change.value.parameter->getParameterID() + " at sample "
                                 + juce::String (change.sample) + " lies beyond the end of the input and is never heard");

    // The state is saved as the render starts, before any timed change moves a parameter.
    juce::MemoryBlock startState;
    processor.getStateInformation (startState);

    RenderAnalysis analysis (input->sampleRate(), input->numChannels(), report.crossoverHz, outputs.plot != nullptr);
    juce::int64 processed = 0;

    settings.progress = progress;
    settings.afterInput = [&analysis] (const juce::AudioBuffer<float>& block, int start, int num)
    { analysis.addInput (block, start, num); };
    settings.alignedOutput = [&analysis] (const juce::AudioBuffer<float>& block, int start, int num)
    { analysis.addOutput (block, start, num); };
    settings.afterBlock = [&] (int num)
    {
        const auto gr = processor.grNow.load();
        report.maxGainReductionDb = juce::jmax (report.maxGainReductionDb, gr);
        report.maxEnhance = juce::jmax (report.maxEnhance, processor.enhanceNow.load());
        // The compressor works on the low band after the crossover's delay, so its reduction
        // belongs to the input's time the latency earlier.
        const auto inputTime = processed - processor.getLatencySamples();
        processed += num;

        if (inputTime >= 0)
            analysis.addGainReduction ((double) inputTime / input->sampleRate(), gr);
    };

    WavOutput wav (*outputs.audio, input->sampleRate(), input->numChannels(), options.floatOutput);
    const auto result = renderOffline (
        processor, *input,
        [&wav] (const juce::AudioBuffer<float>& block, int start, int num) { wav.write (block, start, num); },
        settings);

    report.latency = result.latency;

    for (const auto& shift : result.shifts)
    {
        const auto off = shift.latency - result.latency;
        report.warnings.add ("the latency changes from " + juce::String (result.latency) + " to " + juce::String (shift.latency)
                             + " samples at " + juce::String ((double) shift.sample / input->sampleRate(), 3)
                             + " s (a change of phase mode): the output is lined up by the first, so from there on it is "
                             + juce::String (std::abs (off)) + " samples (" + juce::String (1000.0 * std::abs (off) / input->sampleRate(), 1)
                             + " ms) " + (off > 0 ? "late" : "early") + " against the input");
    }
    report.length = result.length;
    report.in = result.in;
    report.out = result.out;
    report.inputDescription = describeInput (inputFile, input->sampleRate(), input->numChannels(), result.length);
    report.warnings.addArray (inputWarnings (*input, result.in, inputFile));

    if (result.length == 0)
        throw RenderError ("input file " + inputFile.getFullPathName().toStdString() + " holds no audio");

    if (result.out.notFinite > 0)
        report.warnings.add (juce::String (result.out.notFinite) + " rendered samples are not finite numbers (NaN or infinite)");

    report.analysis = analysis.finish();
    wav.finish();

    if (wav.clipped > 0)
    {
        report.clippedSamples = wav.clipped;
        report.clippedByDb = juce::Decibels::gainToDecibels (wav.clippedPeak);
        const auto lower = std::ceil (report.clippedByDb * 10.0f) / 10.0f;
        report.warnings.add (juce::String (wav.clipped) + " samples of the 24-bit output exceed full scale, by up to "
                             + juce::String (report.clippedByDb, 2) + " dB, and were clipped: write --float, or lower the Output by "
                             + juce::String (lower, 1) + " dB or more");
    }

    if (outputs.state != nullptr)
    {
        if (! outputs.state->createStream()->write (startState.getData(), startState.getSize()))
            outputs.state->fail ("the state could not be written");

        outputs.state->finish();
    }

    if (outputs.snapshot != nullptr)
    {
        report.snapshot = options.snapshot;
        writeWindowSnapshot (processor, *outputs.snapshot, options.scalePercent);
    }

    if (outputs.plot != nullptr)
    {
        report.plot = options.plot;
        savePlot (report, *outputs.plot);
    }

    // A picture without its words and figures is no picture of the render: say so.
    if ((outputs.snapshot != nullptr || outputs.plot != nullptr)
        && (! mv::canDrawText (mv::font (12.0f)) || ! mv::canDrawText (mv::font (12.0f, juce::Font::bold))))
        report.warnings.add ("no typeface could draw text, so the pictures have none");

    report.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return report;
}
} // namespace lumbra
