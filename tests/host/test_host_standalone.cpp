// The built Standalone as a user starts it: from a terminal without a display, asking for help, and
// with a display and a JACK server.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <spawn.h>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Run
{
    int exitCode;
    juce::String output; // stdout and stderr
};

Run runStandalone (const juce::StringArray& environment, const juce::StringArray& args)
{
    juce::StringArray command { "env" };
    command.addArray (environment);
    command.add (LUMBRA_STANDALONE_PATH);
    command.addArray (args);

    juce::ChildProcess process;

    if (! process.start (command))
        return { -1, "could not start " + command.joinIntoString (" ") };

    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000))
    {
        process.kill();
        return { -1, output + "\n(timed out)" };
    }

    return { (int) process.getExitCode(), output };
}
} // namespace

TEST (Standalone, WithoutADisplayItSaysSoInOneLineAndFails)
{
    struct Case
    {
        const char* what;
        juce::StringArray environment, args;
        int exitCode;
        juce::String output; // the whole output, or its start where it ends in "..."
    };

    const Case cases[] {
        { "DISPLAY unset", { "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY" }, {}, 1,
          "mv-lumbra: no display to open the window on (DISPLAY is not set); start it in a desktop session, or render files offline with lumbra-render\n" },
        { "DISPLAY empty", { "DISPLAY=" }, {}, 1,
          "mv-lumbra: no display to open the window on (DISPLAY is not set); start it in a desktop session, or render files offline with lumbra-render\n" },
        { "a display nobody serves", { "DISPLAY=:4711" }, {}, 1,
          "mv-lumbra: no display to open the window on (the display \":4711\" cannot be reached); start it in a desktop session, or render files offline with lumbra-render\n" },
        { "--help needs no display", { "-u", "DISPLAY" }, { "--help" }, 0, "Usage: mv-lumbra [--help] [--version]\n..." },
        { "-h", { "-u", "DISPLAY" }, { "-h" }, 0, "Usage: mv-lumbra [--help] [--version]\n..." },
        { "--version", { "-u", "DISPLAY" }, { "--version" }, 0, "mv-lumbra (MV Lumbra) " LUMBRA_VERSION "\n" },
        { "an unknown option", { "-u", "DISPLAY" }, { "--jack" }, 2, "mv-lumbra: unknown option '--jack'; see mv-lumbra --help\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runStandalone (c.environment, c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;

        if (c.output.endsWith ("..."))
            EXPECT_TRUE (run.output.startsWith (c.output.dropLastCharacters (3))) << run.output;
        else
            EXPECT_EQ (run.output, c.output);
    }

    // The help says how to pick JACK.
    const auto help = runStandalone ({ "-u", "DISPLAY" }, { "--help" });
    EXPECT_TRUE (help.output.contains ("offers ALSA and JACK")) << help.output;
}

namespace
{
/** A program started in the background and ended by its own process ID when this goes: asked to
    stop first, so a JACK server takes its shared memory with it, killed only if it does not. */
struct Background
{
    explicit Background (const juce::StringArray& command)
    {
        std::vector<std::string> words;

        for (const auto& word : command)
            words.push_back (word.toStdString());

        std::vector<char*> argv;

        for (auto& word : words)
            argv.push_back (word.data());

        argv.push_back (nullptr);
        started = posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }

    ~Background()
    {
        if (! started)
            return;

        kill (pid, SIGTERM);

        for (int i = 0; i < 50; ++i)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                return;

            juce::Thread::sleep (100);
        }

        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    pid_t pid = -1;
    bool started = false;
};

/** What jack_lsp lists of a server's ports and their connections; empty while it is not up. */
juce::String jackPorts (const juce::String& server)
{
    juce::ChildProcess lsp;

    if (! lsp.start (juce::StringArray { "jack_lsp", "-s", server, "-c" }, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = lsp.readAllProcessOutput();
    lsp.waitForProcessToFinish (10000);
    return lsp.getExitCode() == 0 ? output : juce::String();
}

juce::String waitForPorts (const juce::String& server, const juce::String& wanted, int seconds)
{
    juce::String ports;

    for (int i = 0; i < seconds * 5; ++i)
    {
        ports = jackPorts (server);

        if (ports.contains (wanted))
            break;

        juce::Thread::sleep (200);
    }

    return ports;
}

bool onPath (const char* program)
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "which", program }, 0) && which.waitForProcessToFinish (5000) && which.getExitCode() == 0;
}
} // namespace

TEST (Standalone, PlaysThroughAJackServerWhenJackIsPicked)
{
    for (const auto* program : { "jackd", "jack_lsp", "Xvfb" })
        if (! onPath (program))
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs jackd2 and xvfb)";

    // A server and a display of this test's own, named after its process, so nothing else running
    // on the machine is touched.
    const auto id = juce::String (getpid());
    const auto server = "lumbra-test-" + id;
    auto displayNumber = 100 + getpid() % 800;

    while (juce::File ("/tmp/.X" + juce::String (displayNumber) + "-lock").exists())
        ++displayNumber;

    const auto display = ":" + juce::String (displayNumber);

    Background jackd ({ "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512" });
    ASSERT_TRUE (jackd.started);
    ASSERT_TRUE (waitForPorts (server, "system:playback_1", 10).contains ("system:playback_1")) << "the dummy JACK server did not start";

    Background xvfb ({ "Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24" });
    ASSERT_TRUE (xvfb.started);
    juce::Thread::sleep (1000);

    // JACK picked in the window's audio settings, as the settings file keeps it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumbra-standalone-" + id);
    home.deleteRecursively();
    ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    ASSERT_TRUE (home.getChildFile (".config/MV Lumbra.settings")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                                       "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>\n"
                                       "  </VALUE>\n</PROPERTIES>\n"));

    {
        Background standalone ({ "env", "HOME=" + home.getFullPathName(), "DISPLAY=" + display, "JACK_DEFAULT_SERVER=" + server,
                                 LUMBRA_STANDALONE_PATH });
        ASSERT_TRUE (standalone.started);

        const auto ports = waitForPorts (server, "MV Lumbra:out_2", 20);
        EXPECT_TRUE (ports.contains ("MV Lumbra:in_1")) << ports;
        EXPECT_TRUE (ports.contains ("MV Lumbra:in_2")) << ports;
        EXPECT_TRUE (ports.contains ("MV Lumbra:out_1")) << ports;
        EXPECT_TRUE (ports.contains ("MV Lumbra:out_2")) << ports;

        // Its outputs reach the server's playback ports.
        const auto out1 = ports.fromFirstOccurrenceOf ("\nMV Lumbra:out_1\n", false, false).upToFirstOccurrenceOf ("MV Lumbra:", false, false);
        EXPECT_TRUE (out1.contains ("system:playback_1")) << ports;
    }

    home.deleteRecursively();
}
