// lumbra-render: renders audio files (or a built-in demo) through MV Lumbra offline.

#include "Batch.h"
#include "Job.h"
#include "ProgressBar.h"
#include "../common/OutputFile.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

using namespace lumbra;

namespace
{
/** Every parameter with its range and default; with `startingPoint` (a preset, a state or --set
    values), also the value each has there. */
void listParameters (LumbraProcessor& processor, const juce::String& startingPoint)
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

        if (startingPoint.isNotEmpty())
            line << "   " << startingPoint << ": " << ranged->getCurrentValueAsText();

        std::cout << line << "\n";
    }
}

void listPresets()
{
    for (const auto& preset : factoryPresets())
        std::cout << preset.name.paddedRight (' ', 22) << preset.description << "\n";

    // The user's own, after the factory ones, each with the file it is in.
    for (const auto& preset : userPresets (userPresetFolder()))
        std::cout << preset.name.paddedRight (' ', 22) << "(yours) " << preset.file.getFullPathName() << "\n";
}

/** Writes the JSON report (an object, or an array for a batch) into its output file, finished
    but not committed. */
void writeJson (OutputFile& file, const juce::var& json)
{
    const auto text = jsonText (json) + "\n";

    if (! file.createStream()->write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        file.fail ("the report could not be written");

    file.finish();
}

int renderOne (const RenderOptions& options)
{
    const auto input = options.inputs.empty() ? juce::File() : options.inputs.front();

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
        refuseClash (*output, input, "input");

        if (! isSavedState) // saving over the state just loaded is how a state is updated
            refuseClash (*output, options.stateFile, "--state");

        for (const auto& earlier : outputs)
            if (output->isSameFileAs (earlier->target()))
                throw RenderError (output->role() + " path is the " + earlier->role() + " path: " + path.getFullPathName().toStdString());

        outputs.push_back (std::move (output));
        return outputs.back().get();
    };

    JobOutputs files;
    files.audio = open (outputFor (options, input), "output", false, options.outDir != juce::File()); // --out-dir is made
    files.state = open (options.saveStateFile, "state file", true, false);
    files.snapshot = open (options.snapshot, "snapshot", false, true); // its folder is made, as before
    files.plot = open (options.plot, "plot", false, true);
    auto* json = open (options.reportJson, "report", false, true);

    // A bar only for work long enough to watch, and only where someone watches.
    const bool watched = ! options.quiet && isatty (STDERR_FILENO);
    ProgressBar bar (false);
    auto progress = [&bar, watched, started = juce::Time::getMillisecondCounter()] (float done)
    {
        if (watched && juce::Time::getMillisecondCounter() - started > 1000)
            bar.enable();

        bar.show (done);
    };

    const auto report = renderJob (options, input, files, progress);
    bar.finish();

    for (const auto& warning : report.warnings)
        std::cerr << "lumbra-render: warning: " << warning << "\n";

    if (json != nullptr)
        writeJson (*json, reportToJson (report));

    // Every file of the run is replaced in one step, or none is.
    OutputFile::commit ({ files.audio, files.state, files.snapshot, files.plot, json });

    if (! options.quiet)
        printReport (report, std::cout);

    return 0;
}

int renderMany (const RenderOptions& options)
{
    auto entries = planBatch (options);

    if (options.outDir != juce::File() && ! makeOutputFolder (options.outDir))
        throw RenderError ("cannot make the output folder " + options.outDir.getFullPathName().toStdString());

    std::unique_ptr<OutputFile> json;

    if (options.reportJson != juce::File())
    {
        json = std::make_unique<OutputFile> (options.reportJson, "report", true);

        for (const auto& entry : entries)
            if (json->isSameFileAs (entry.input) || json->isSameFileAs (entry.output))
                throw RenderError ("report path is also an input or output: " + options.reportJson.getFullPathName().toStdString());

        if (json->isSameFileAs (options.stateFile))
            throw RenderError ("report path is the --state path: " + options.stateFile.getFullPathName().toStdString());
    }

    const int jobs = options.jobs > 0 ? options.jobs : juce::jmax (1, juce::SystemStats::getNumCpus());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    renderBatch (options, entries, jobs, ! options.quiet && isatty (STDERR_FILENO));
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    bool allOk = true;
    juce::Array<juce::var> reports;

    for (const auto& entry : entries)
    {
        allOk = allOk && entry.ok;
        reports.add (entry.ok ? reportToJson (entry.report) : failureToJson (entry.input, entry.error));

        if (! entry.ok)
            std::cerr << "lumbra-render: " << entry.input.getFullPathName() << ": " << entry.error << "\n";

        for (const auto& warning : entry.report.warnings)
            std::cerr << "lumbra-render: warning: " << entry.input.getFileName() << ": " << warning << "\n";
    }

    if (json != nullptr)
    {
        writeJson (*json, reports);
        OutputFile::commit ({ json.get() });
    }

    if (! options.quiet)
        printBatchSummary (entries, seconds, juce::jmin (jobs, (int) entries.size()), std::cout);

    return allOk ? 0 : 1;
}

int run (const juce::StringArray& args)
{
    const auto options = parseOptions (args);

    if (options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << "lumbra-render (" JucePlugin_Name ") " JucePlugin_VersionString "\n";
        return 0;
    }

    if (options.listPresets)
    {
        listPresets();
        return 0;
    }

    if (options.listParameters)
    {
        LumbraProcessor processor;
        configureProcessor (processor, options);

        juce::String startingPoint;

        if (options.preset.isNotEmpty())
            startingPoint = findPreset (options.preset).name;
        else if (options.stateFile != juce::File())
            startingPoint = options.stateFile.getFileName();
        else if (! options.sets.empty())
            startingPoint = "set";

        listParameters (processor, startingPoint);
        return 0;
    }

    return options.isBatch() ? renderMany (options) : renderOne (options);
}
} // namespace

int main (int argc, char* argv[])
{
    cleanUpOutputsOnInterrupt ("lumbra-render");
    juce::ScopedJuceInitialiser_GUI juce;

    // However the run ends, the folders it made for outputs it never wrote go again.
    struct FolderCleanUp
    {
        ~FolderCleanUp() { removeEmptyOutputFolders(); }
    } folderCleanUp;

    try
    {
        const auto result = run (commandLineArguments (argc, argv));

        // The files are in place by now; a console that stopped listening still fails the run,
        // as the report it asked for was lost.
        std::cout.flush();

        if (result == 0 && (! std::cout || ! std::cerr))
            return 1;

        return result;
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
