#include "Options.h"

namespace lumbra
{
namespace
{
    juce::File fileArgument (const juce::String& text)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (text);
    }
} // namespace

juce::String usageText()
{
    return "usage: lumbra-render [options] [INPUT]\n"
           "Renders INPUT (WAV, AIFF or FLAC) through MV Lumbra offline, as a host's bounce does.\n"
           "Without INPUT it renders a built-in 8 s demo of 48 kHz stereo bass.\n"
           "\n"
           "  -o, --output FILE     output WAV (default: INPUT-lumbra.wav, or lumbra-demo.wav)\n"
           "  --set ID=VALUE        set a parameter in real units or by choice text,\n"
           "                        e.g. --set thr=-24 --set below=120Hz --set phase=\"Zero Latency\"\n"
           "  --state FILE          load a saved plug-in state before the --set values\n"
           "  --save-state FILE     write the plug-in state as a host stores it\n"
           "  --block N             block size in samples (default 512)\n"
           "  --compensate          drop the reported latency and render the tail\n"
           "  --float               write 32-bit float instead of 24-bit\n"
           "  --snapshot FILE.png   after rendering, write a PNG of the plug-in window\n"
           "  --scale 100|85|75     window size for --snapshot (default 100)\n"
           "  --list                list the parameters, their ranges and defaults\n"
           "  -q, --quiet           no progress bar and no report\n"
           "  -h, --help            this text\n";
}

RenderOptions parseOptions (const juce::StringArray& args)
{
    RenderOptions options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw RenderError ("option " + arg.toStdString() + " needs a value");

            return args[++i];
        };

        if (arg == "-h" || arg == "--help")
            options.showHelp = true;
        else if (arg == "--list")
            options.listParameters = true;
        else if (arg == "-q" || arg == "--quiet")
            options.quiet = true;
        else if (arg == "--compensate")
            options.compensate = true;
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
        {
            const auto text = value().trim();

            if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6 || text.getIntValue() < 1)
                throw RenderError ("block size must be a whole number from 1 to 999999, not \"" + text.toStdString() + "\"");

            options.blockSize = text.getIntValue();
        }
        else if (arg == "--set")
        {
            const auto assignment = value();

            if (! assignment.containsChar ('='))
                throw RenderError ("--set needs ID=VALUE, not \"" + assignment.toStdString() + "\"");

            options.sets.emplace_back (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                       assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg.startsWith ("-") && arg != "-")
            throw RenderError ("unknown option " + arg.toStdString() + " (see --help)");
        else if (options.input != juce::File())
            throw RenderError ("only one input file can be rendered at a time");
        else
            options.input = fileArgument (arg);
    }

    if (options.output == juce::File())
        options.output = options.input == juce::File()
                             ? fileArgument ("lumbra-demo.wav")
                             : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "-lumbra.wav");

    return options;
}
} // namespace lumbra
