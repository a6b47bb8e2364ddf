#pragma once

// Runs the built lumbra-render as a user would, and reads back what it wrote.

#include "Signals.h"
#include "TestFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
struct RenderRun
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

/** Runs a command line to its end (two minutes at most), its output and errors together. */
inline RenderRun runCommand (const juce::StringArray& command)
{
    juce::ChildProcess child;
    RenderRun run;

    if (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (120000);
        run.exitCode = (int) child.getExitCode();
    }

    return run;
}

inline RenderRun runRender (const juce::StringArray& args)
{
    juce::StringArray command { LUMBRA_RENDER_PATH };
    command.addArray (args);
    return runCommand (command);
}

inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

/** Writes the audio as a new file of the format, at `bits` per sample (32 in a WAV: float). */
inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                        juce::AudioFormat& format, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                             (unsigned int) audio.getNumChannels(), bits, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32)
{
    juce::WavAudioFormat wav;
    return writeAudio (file, audio, sampleRate, wav, bits);
}

/** A render started in the background, so a test can interrupt it or limit what it may write. */
struct BackgroundRender
{
    pid_t pid = -1;

    struct End
    {
        bool exited = false;   // else killed by a signal
        int exitCode = -1;
        int signal = 0;
        juce::String output;
        long maxResidentKb = 0; // the most memory the renderer held at once
    };

    /** Starts the renderer. With a file-size limit (bytes) every file it writes stops growing there and
        the write fails, as on a full disk: SIGXFSZ is ignored, so the write returns an error. With a
        temporary folder, that is where it keeps its own scratch files (TMPDIR). */
    BackgroundRender (const juce::StringArray& args, juce::int64 fileSizeLimit = -1, const juce::File& tempFolder = {})
        : BackgroundRender (bytesOf (args), fileSizeLimit, tempFolder)
    {
    }

    /** The same with the arguments as raw bytes, which need not be valid UTF-8, run from
        `workingFolder` (a path in raw bytes too) when one is given. */
    BackgroundRender (const std::vector<std::string>& args, juce::int64 fileSizeLimit = -1,
                      const juce::File& tempFolder = {}, const std::string& workingFolder = {})
    {
        std::vector<std::string> words { LUMBRA_RENDER_PATH }, environment;
        words.insert (words.end(), args.begin(), args.end());

        for (auto** e = environ; *e != nullptr; ++e)
            if (tempFolder == juce::File() || std::strncmp (*e, "TMPDIR=", 7) != 0)
                environment.emplace_back (*e);

        if (tempFolder != juce::File())
            environment.push_back ("TMPDIR=" + tempFolder.getFullPathName().toStdString());

        std::vector<char*> argv, envp;

        for (auto& w : words)
            argv.push_back (w.data());

        for (auto& e : environment)
            envp.push_back (e.data());

        argv.push_back (nullptr);
        envp.push_back (nullptr);

        // A pipe, not a file, for what it prints: the file-size limit does not apply to pipes.
        int fds[2] = { -1, -1 };

        if (::pipe (fds) != 0)
            return;

        // Only async-signal-safe calls between fork and exec: the test process has threads.
        pid = ::fork();

        if (pid == 0)
        {
            ::dup2 (fds[1], STDOUT_FILENO);
            ::dup2 (fds[1], STDERR_FILENO);
            ::close (fds[0]);
            ::close (fds[1]);

            if (fileSizeLimit >= 0)
            {
                const rlimit limit { (rlim_t) fileSizeLimit, (rlim_t) fileSizeLimit };
                ::setrlimit (RLIMIT_FSIZE, &limit);
                ::signal (SIGXFSZ, SIG_IGN);
            }

            if (! workingFolder.empty() && ::chdir (workingFolder.c_str()) != 0)
                ::_exit (126);

            sigset_t none;
            sigemptyset (&none);
            ::sigprocmask (SIG_SETMASK, &none, nullptr);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }

        ::close (fds[1]);
        output = fds[0];
    }

    ~BackgroundRender()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        if (output >= 0)
            ::close (output);
    }

    /** Stops listening, as a reader at the end of a pipe that quits does: whatever the renderer
        prints from now on meets a closed pipe. */
    void closeOutput()
    {
        if (output >= 0)
            ::close (output);

        output = -1;
    }

    bool hasEnded()
    {
        int status = 0;

        if (pid <= 0 || ::wait4 (pid, &status, WNOHANG, &usage) != pid)
            return false;

        ended = status;
        pid = -1;
        return true;
    }

    End wait()
    {
        End end;

        // until the renderer closes its end: it ended, or was killed
        for (char buffer[4096];;)
        {
            const auto got = output >= 0 ? ::read (output, buffer, sizeof (buffer)) : 0;

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            end.output += juce::String::fromUTF8 (buffer, (int) got);
        }

        if (pid > 0)
        {
            int status = 0;
            ::wait4 (pid, &status, 0, &usage);
            ended = status;
            pid = -1;
        }

        end.maxResidentKb = usage.ru_maxrss;

        end.exited = WIFEXITED (ended);
        end.exitCode = end.exited ? WEXITSTATUS (ended) : -1;
        end.signal = WIFSIGNALED (ended) ? WTERMSIG (ended) : 0;
        return end;
    }

private:
    static std::vector<std::string> bytesOf (const juce::StringArray& args)
    {
        std::vector<std::string> bytes;

        for (const auto& a : args)
            bytes.push_back (a.toStdString());

        return bytes;
    }

    int ended = 0;
    rusage usage {};
    int output = -1; // the read end of the pipe

    JUCE_DECLARE_NON_COPYABLE (BackgroundRender)
};

/** A short test tone: a 60 Hz bass sine at -6 dBFS and a little noise, at most -32 dBFS. */
inline juce::AudioBuffer<float> testTone (int channels, double seconds, double rate = 44100.0)
{
    const auto n = (int) (seconds * rate);
    auto audio = signals::sine (channels, n, 60.0, rate, 0.5f);
    const auto hiss = signals::noise (channels, n, 0.025f, 1);

    for (int ch = 0; ch < channels; ++ch)
        audio.addFrom (ch, 0, hiss, ch, 0, n);

    return audio;
}

/** A fresh folder per test, for the renderer's inputs and outputs. */
class RenderFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testFolder = std::make_unique<TestFolder> ("lumbra-render-test");
        dir = testFolder->folder();
        ASSERT_TRUE (dir.isDirectory());
    }

    void TearDown() override { testFolder.reset(); }

    juce::File file (const char* name) const { return dir.getChildFile (name); }

    juce::File makeInput (const char* name = "in.wav", int channels = 2, double seconds = 0.5)
    {
        auto f = file (name);
        EXPECT_TRUE (writeWav (f, testTone (channels, seconds), 44100.0));
        return f;
    }

    /** Names in the folder, sorted: what a test expects to find there and nothing else. */
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    std::unique_ptr<TestFolder> testFolder;
    juce::File dir;
};
} // namespace testing_support
