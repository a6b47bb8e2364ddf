#include "Options.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace lumbra
{
namespace
{
    juce::File fileArgument (const juce::String& text)
    {
        if (! juce::File::isAbsolutePath (text))
        {
            // A relative path is joined to the working folder, whose name must survive the same way.
            std::vector<char> folder ((size_t) PATH_MAX + 1);

            if (::getcwd (folder.data(), folder.size()) == nullptr)
                throw RenderError ("cannot tell the working folder, so \"" + text.toStdString()
                                   + "\" cannot be found: give the full path");

            if (! keepsBytes (folder.data()))
                throw RenderError ("the working folder's name " + printableBytes (folder.data())
                                   + " is not valid UTF-8, so \"" + text.toStdString()
                                   + "\" could reach another file: give the full path");
        }

        return juce::File::getCurrentWorkingDirectory().getChildFile (text);
    }

    /** "2.5", "2.5s", "250ms" or "120000smp": seconds, milliseconds, or samples. */
    RenderTime parseTime (const juce::String& raw)
    {
        auto text = raw.trim();
        RenderTime time;
        double scale = 1.0;

        if (text.endsWithIgnoreCase ("smp"))
        {
            time.inSamples = true;
            text = text.dropLastCharacters (3).trim();
        }
        else if (text.endsWithIgnoreCase ("ms"))
        {
            scale = 0.001;
            text = text.dropLastCharacters (2).trim();
        }
        else if (text.endsWithIgnoreCase ("s"))
            text = text.dropLastCharacters (1).trim();

        // Plain decimal digits with at most one point: no sign, exponent, hexadecimal or "inf",
        // which the C library would read as numbers too.
        const auto utf8 = text.toStdString();
        const auto digits = std::count_if (utf8.begin(), utf8.end(), [] (char c) { return c >= '0' && c <= '9'; });
        const auto points = std::count (utf8.begin(), utf8.end(), '.');
        const bool decimal = digits > 0 && digits + points == (std::ptrdiff_t) utf8.size() && points <= (time.inSamples ? 0 : 1);
        const auto value = decimal ? std::strtod (utf8.c_str(), nullptr) : 0.0;

        if (! decimal || ! std::isfinite (value) || value > 1.0e12)
            throw RenderError ("time \"" + raw.toStdString() + "\" is not a time: give seconds (2.5 or 2.5s), "
                               "milliseconds (250ms) or a whole number of samples (120000smp), not negative");

        time.amount = value * scale;
        return time;
    }

    std::pair<juce::String, juce::String> parseAssignment (const juce::String& option, const juce::String& assignment)
    {
        if (! assignment.containsChar ('='))
            throw RenderError (option.toStdString() + " needs ID=VALUE, not \"" + assignment.toStdString() + "\"");

        return { assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                 assignment.fromFirstOccurrenceOf ("=", false, false).trim() };
    }

    int parseWholeNumber (const juce::String& raw, const char* what, int lowest, int highest)
    {
        const auto text = raw.trim();

        if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6 || text.getIntValue() < lowest
            || text.getIntValue() > highest)
            throw RenderError (std::string (what) + " must be a whole number from " + std::to_string (lowest) + " to "
                               + std::to_string (highest) + ", not \"" + text.toStdString() + "\"");

        return text.getIntValue();
    }
} // namespace

juce::StringArray commandLineArguments (int argc, const char* const* argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
    {
        if (! keepsBytes (argv[i]))
            throw RenderError ("argument " + std::to_string (i) + " (" + printableBytes (argv[i])
                               + ") is not valid UTF-8: as a name it would reach another file, so nothing was done");

        args.add (juce::String::fromUTF8 (argv[i]));
    }

    return args;
}

juce::int64 RenderTime::toSample (double sampleRate) const
{
    return inSamples ? (juce::int64) amount : (juce::int64) std::llround (amount * sampleRate);
}

juce::String RenderTime::describe() const
{
    return inSamples ? juce::String ((juce::int64) amount) + " samples" : juce::String (amount) + " s";
}

juce::File outputFor (const RenderOptions& options, const juce::File& input)
{
    if (options.output != juce::File())
        return options.output;

    const auto name = input == juce::File() ? juce::String ("lumbra-demo.wav") : input.getFileNameWithoutExtension() + "-lumbra.wav";

    if (options.outDir != juce::File())
        return options.outDir.getChildFile (name);

    return input == juce::File() ? fileArgument (name) : input.getSiblingFile (name);
}

juce::String usageText()
{
    return "Usage: lumbra-render [options] [--] [INPUT...]\n"
           "Renders INPUT (WAV, AIFF or FLAC) through MV Lumbra offline, as a host's bounce does.\n"
           "Without INPUT it renders a built-in 8 s demo of 48 kHz stereo bass. Several inputs render\n"
           "in parallel, each through a processor of its own.\n"
           "\n"
           "  -o, --output FILE     output WAV (default: INPUT-lumbra.wav, or lumbra-demo.wav)\n"
           "  --out-dir DIR         write each output into DIR as INPUT-lumbra.wav\n"
           "  -j, --jobs N          renders at once with several inputs (default: one per core)\n"
           "  --preset NAME|FILE    start from a preset: a factory preset or one of your own by its\n"
           "                        name (see --list-presets), or a preset file\n"
           "  --state FILE          start from a saved plug-in state instead\n"
           "  --set ID=VALUE        set a parameter in real units or by choice text, after the\n"
           "                        preset or state, e.g. --set thr=-24 --set below=120Hz\n"
           "                        --set phase=\"Zero Latency\"; a switch also takes on/off\n"
           "  --at TIME ID=VALUE    change a parameter at TIME of the input as heard in the output:\n"
           "                        seconds (2.5, 2.5s), milliseconds (250ms) or\n"
           "                        samples (120000smp); read at the block holding TIME. Repeatable\n"
           "  --save-state FILE     write the plug-in state (before any --at change) as a host stores it\n"
           "  --block N             block size in samples (default 512)\n"
           "  --compensate          line the output up with the input, as a host's compensated\n"
           "                        bounce does: the default\n"
           "  --no-compensate       write the raw stream instead, the latency at its start\n"
           "  --float               write 32-bit float instead of 24-bit\n"
           "  --snapshot FILE.png   after rendering, write a PNG of the plug-in window\n"
           "  --scale 100|85|75     window size for --snapshot (default 100)\n"
           "  --plot FILE.png       write a picture of what the render did: spectra of input and\n"
           "                        output, gain reduction and low-band level over time\n"
           "  --report json FILE    write the whole report as JSON (several inputs: one array)\n"
           "  --list                list the parameters, their ranges and defaults (with --preset,\n"
           "                        --state or --set, also the value each has there)\n"
           "  --list-presets        list the factory presets, then your own\n"
           "  -q, --quiet           no progress bar and no report\n"
           "  -h, --help            this text\n"
           "  --version             print the version and exit\n"
           "  --                    the end of the options: every word after it is an input\n";
}

RenderOptions parseOptions (const juce::StringArray& args)
{
    RenderOptions options;

    bool optionsEnded = false; // after "--" every word is an input, even one starting with '-'

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (optionsEnded)
        {
            options.inputs.push_back (fileArgument (arg));
            continue;
        }

        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw RenderError ("option " + arg.toStdString() + " needs a value");

            return args[++i];
        };

        if (arg == "--")
            optionsEnded = true;
        else if (arg == "-h" || arg == "--help")
            options.showHelp = true;
        else if (arg == "--version")
            options.showVersion = true;
        else if (arg == "--list")
            options.listParameters = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--preset")
        {
            options.preset = value().trim();

            if (options.preset.isEmpty())
                throw RenderError ("--preset needs a preset's name (see --list-presets)");
        }
        else if (arg == "--out-dir")
            options.outDir = fileArgument (value());
        else if (arg == "-j" || arg == "--jobs")
            options.jobs = parseWholeNumber (value(), "the number of jobs", 1, 256);
        else if (arg == "--plot")
        {
            const auto name = value();

            if (! name.endsWithIgnoreCase (".png"))
                throw RenderError ("--plot writes a PNG picture: give a name ending in .png, not \"" + name.toStdString() + "\"");

            options.plot = fileArgument (name);
        }
        else if (arg == "--report")
        {
            const auto kind = value();

            if (kind != "json")
                throw RenderError ("--report takes the kind and a file: --report json FILE");

            options.reportJson = fileArgument (value());
        }
        else if (arg == "--at")
        {
            const auto time = parseTime (value());
            const auto [id, text] = parseAssignment (arg, value());
            options.automation.push_back ({ time, id, text });
        }
        else if (arg == "-q" || arg == "--quiet")
            options.quiet = true;
        else if (arg == "--compensate")
            options.compensate = true;
        else if (arg == "--no-compensate")
            options.compensate = false;
        else if (arg == "--float")
            options.floatOutput = true;
        else if (arg == "-o" || arg == "--output")
            options.output = fileArgument (value());
        else if (arg == "--state")
            options.stateFile = fileArgument (value());
        else if (arg == "--save-state")
            options.saveStateFile = fileArgument (value());
        else if (arg == "--snapshot")
            options.snapshot = fileArgument (value());
        else if (arg == "--scale")
        {
            const auto text = value().trim().trimCharactersAtEnd ("%");

            if (text != "100" && text != "85" && text != "75")
                throw RenderError ("window scale must be 100, 85 or 75, not \"" + text.toStdString() + "\"");

            options.scalePercent = text.getIntValue();
        }
        else if (arg == "--block")
            options.blockSize = parseWholeNumber (value(), "block size", 1, 999999);
        else if (arg == "--set")
            options.sets.push_back (parseAssignment (arg, value()));
        else if (arg.startsWith ("-") && arg != "-")
            throw RenderError ("unknown option " + arg.toStdString() + " (see --help)");
        else
            options.inputs.push_back (fileArgument (arg));
    }

    if (options.preset.isNotEmpty() && options.stateFile != juce::File())
        throw RenderError ("--preset and --state both give the starting point: use one of them");

    if (options.isBatch())
    {
        if (options.output != juce::File())
            throw RenderError ("-o names one output: with several inputs use --out-dir");

        for (const auto* single : { &options.saveStateFile, &options.snapshot, &options.plot })
            if (*single != juce::File())
                throw RenderError ("--save-state, --snapshot and --plot belong to a single input");
    }

    return options;
}
} // namespace lumbra
