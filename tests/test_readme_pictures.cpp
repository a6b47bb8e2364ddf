// The pictures the README shows are what its own commands render today, pixel for pixel: each
// command line that writes a docs/ picture runs as written (in a scratch folder, with build/
// meaning this build), and a picture that no longer matches fails here instead of going stale.
// `bash scripts/update-pictures.sh` renders them all again into docs/.

#include <juce_graphics/juce_graphics.h>

#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const juce::File sourceDir { LUMBRA_SOURCE_DIR };

/** One command line of the README: its environment assignments and its words, as a shell reads them. */
struct Command
{
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> words;
    juce::String text; // as the README gives it, for messages

    bool names (const std::string& word) const
    {
        return std::find (words.begin(), words.end(), word) != words.end();
    }
};

/** Splits a command line into words: blanks separate, quotes group, a backslash escapes the next
    character, and a word starting with # begins a comment. */
std::vector<std::string> shellWords (const juce::String& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    const auto text = line.toStdString();

    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto ch = text[i];

        if (quote != 0)
        {
            if (ch == quote)
                quote = 0;
            else if (ch == '\\' && quote == '"' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                word += text[++i];
            else
                word += ch;

            continue;
        }

        if (ch == ' ' || ch == '\t')
        {
            if (inWord)
                words.push_back (word);

            word.clear();
            inWord = false;
        }
        else if (ch == '#' && ! inWord)
        {
            break;
        }
        else
        {
            inWord = true;

            if (ch == '"' || ch == '\'')
                quote = ch;
            else if (ch == '\\' && i + 1 < text.size())
                word += text[++i];
            else
                word += ch;
        }
    }

    if (inWord)
        words.push_back (word);

    return words;
}

bool isAssignment (const std::string& word)
{
    const auto equals = word.find ('=');

    if (equals == std::string::npos || equals == 0)
        return false;

    for (size_t i = 0; i < equals; ++i)
        if (! (std::isupper ((unsigned char) word[i]) || word[i] == '_' || (i > 0 && std::isdigit ((unsigned char) word[i]))))
            return false;

    return true;
}

/** Every indented command line of the README that runs one of the built programs, with its
    continuation lines joined. */
std::vector<Command> readmeCommands (const juce::StringArray& lines)
{
    std::vector<Command> commands;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (! lines[i].startsWith ("    "))
            continue;

        auto text = lines[i].trim();

        while (text.endsWithChar ('\\') && i + 1 < lines.size())
            text = text.dropLastCharacters (1).trimEnd() + " " + lines[++i].trim();

        Command c;
        c.text = text;
        auto words = shellWords (text);
        size_t first = 0;

        for (; first < words.size() && isAssignment (words[first]); ++first)
        {
            const auto equals = words[first].find ('=');
            c.environment.emplace_back (words[first].substr (0, equals), words[first].substr (equals + 1));
        }

        if (first < words.size() && words[first].rfind ("build/", 0) == 0)
        {
            c.words.assign (words.begin() + (long) first, words.end());
            commands.push_back (c);
        }
    }

    return commands;
}

/** Every docs/NAME.png the README names, shown as a picture or named in the text. */
std::set<std::string> readmePictures (const juce::String& readme)
{
    std::set<std::string> pictures;

    for (int at = readme.indexOf ("docs/"); at >= 0; at = readme.indexOf (at + 1, "docs/"))
    {
        int end = at + 5;

        while (end < readme.length() && (juce::CharacterFunctions::isLetterOrDigit (readme[end]) || readme[end] == '-'
                                         || readme[end] == '_' || readme[end] == '.'))
            ++end;

        const auto path = readme.substring (at, end).trimCharactersAtEnd (".");

        if (path.endsWith (".png"))
            pictures.insert (path.toStdString());
    }

    return pictures;
}

struct Outcome
{
    int status = -1;
    std::string output;
};

/** Runs a README command in `folder`, its build/ programs taken from this build, and waits for it. */
Outcome run (const Command& c, const juce::File& folder)
{
    std::vector<std::string> words = c.words, environment;
    words[0] = std::string (LUMBRA_BUILD_DIR) + words[0].substr (std::string ("build").size());

    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto overridden = std::any_of (c.environment.begin(), c.environment.end(),
                                             [&] (const auto& a) { return entry.rfind (a.first + "=", 0) == 0; });

        if (! overridden)
            environment.push_back (entry);
    }

    for (const auto& [name, value] : c.environment)
        environment.push_back (name + "=" + value);

    std::vector<char*> argv, envp;

    for (auto& w : words)
        argv.push_back (w.data());

    for (auto& e : environment)
        envp.push_back (e.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    const auto directory = folder.getFullPathName().toStdString();
    int fds[2] = { -1, -1 };

    if (::pipe (fds) != 0)
        return {};

    // Only async-signal-safe calls between fork and exec: the test process has threads.
    const auto pid = ::fork();

    if (pid == 0)
    {
        ::dup2 (fds[1], STDOUT_FILENO);
        ::dup2 (fds[1], STDERR_FILENO);
        ::close (fds[0]);
        ::close (fds[1]);

        if (::chdir (directory.c_str()) == 0)
            ::execve (argv[0], argv.data(), envp.data());

        ::_exit (127);
    }

    ::close (fds[1]);
    Outcome outcome;

    for (char buffer[4096];;)
    {
        const auto got = ::read (fds[0], buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        outcome.output.append (buffer, (size_t) got);
    }

    ::close (fds[0]);
    int status = 0;

    if (pid > 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status))
        outcome.status = WEXITSTATUS (status);

    return outcome;
}

/** Pixels that differ between two pictures of the same size. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;

    return count;
}

class ReadmePictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch = std::make_unique<testing_support::TestFolder> ("lumbra-readme-pictures");
        folder = scratch->folder();
        ASSERT_TRUE (folder.isDirectory());
        ASSERT_TRUE (folder.getChildFile ("docs").createDirectory());
    }

    void TearDown() override { scratch.reset(); }

    std::unique_ptr<testing_support::TestFolder> scratch;
    juce::File folder;
};
} // namespace

TEST (ReadmeCommands, AreReadAsAShellReadsThem)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> words;
    };

    const Case cases[] {
        { R"(build/tools/lumbra-render -o a.wav --set thr=-24)", { "build/tools/lumbra-render", "-o", "a.wav", "--set", "thr=-24" } },
        { R"(build/x --preset "Small Speaker Lift" --plot docs/p.png)", { "build/x", "--preset", "Small Speaker Lift", "--plot", "docs/p.png" } },
        { R"(build/x --write refs        # refs/kick.wav, 808.wav)", { "build/x", "--write", "refs" } },
        { R"(build/x --preset \"Whole Mix Glue\" a#b)", { "build/x", "--preset", "\"Whole", "Mix", "Glue\"", "a#b" } },
        { R"(MV_NEON= build/x 'a b' "c \"d\"")", { "MV_NEON=", "build/x", "a b", "c \"d\"" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (shellWords (c.line), c.words);
    }

    const juce::StringArray readme { "text with build/tools/x in it", "    build/tools/a -o x.wav \\", "        --scale 85",
                                     "    MV_NEON= build/tools/b --snapshot docs/w.png", "    bash scripts/run.sh",
                                     "    cd build && cpack -G DEB" };
    const auto commands = readmeCommands (readme);
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_EQ (commands[0].words, (std::vector<std::string> { "build/tools/a", "-o", "x.wav", "--scale", "85" }));
    ASSERT_EQ (commands[1].environment.size(), 1u);
    EXPECT_EQ (commands[1].environment[0], (std::pair<std::string, std::string> { "MV_NEON", "" }));
    EXPECT_TRUE (commands[1].names ("docs/w.png"));
}

TEST_F (ReadmePictures, EveryPictureIsWhatItsCommandRenders)
{
    const auto readme = sourceDir.getChildFile ("README.md").loadFileAsString();
    juce::StringArray lines;
    lines.addLines (readme);

    const auto commands = readmeCommands (lines);
    const auto pictures = readmePictures (readme);

    // The pictures the README shows, and nothing in docs/ that it does not name.
    for (const auto* name : { "docs/window.png", "docs/window-neon-85.png", "docs/plot.png" })
        EXPECT_EQ (pictures.count (name), 1u) << name;

    for (const auto& entry : juce::RangedDirectoryIterator (sourceDir.getChildFile ("docs"), false, "*.png"))
        EXPECT_EQ (pictures.count ("docs/" + entry.getFile().getFileName().toStdString()), 1u)
            << entry.getFile().getFileName() << " is in docs/ but the README does not name it";

    // Which command writes each picture; each command runs once, after the commands that write
    // the folders it reads (the reference signals for a preset's plot).
    std::map<std::string, const Command*> writerOf;
    std::vector<const Command*> toRun;

    for (const auto& picture : pictures)
    {
        const auto writer = std::find_if (commands.begin(), commands.end(), [&] (const Command& c) { return c.names (picture); });
        ASSERT_NE (writer, commands.end()) << "no command line in the README writes " << picture;
        writerOf[picture] = &*writer;

        for (const auto& word : writer->words)
        {
            const auto slash = word.find ('/');

            if (word.empty() || word[0] == '-' || slash == std::string::npos || word.rfind ("build/", 0) == 0 || word.rfind ("docs/", 0) == 0)
                continue;

            const auto readsFrom = word.substr (0, slash);
            const auto maker = std::find_if (commands.begin(), commands.end(),
                                             [&] (const Command& c) { return c.names ("--write") && c.names (readsFrom); });
            ASSERT_NE (maker, commands.end()) << picture << " reads " << word << ", which no README command writes";

            if (std::find (toRun.begin(), toRun.end(), &*maker) == toRun.end())
                toRun.insert (toRun.begin(), &*maker);
        }

        if (std::find (toRun.begin(), toRun.end(), &*writer) == toRun.end())
            toRun.push_back (&*writer);
    }

    for (const auto* c : toRun)
    {
        const auto outcome = run (*c, folder);
        ASSERT_EQ (outcome.status, 0) << c->text << "\n" << outcome.output;
    }

    const auto updating = std::getenv ("LUMBRA_UPDATE_PICTURES") != nullptr;

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture + ", made by: " + writerOf[picture]->text.toStdString());
        const auto rendered = folder.getChildFile (picture);
        const auto committed = sourceDir.getChildFile (picture);
        ASSERT_TRUE (rendered.existsAsFile());

        if (updating)
        {
            ASSERT_TRUE (rendered.copyFileTo (committed));
            std::cout << "[ UPDATED  ] " << picture << "\n";
            continue;
        }

        const auto fresh = juce::ImageFileFormat::loadFrom (rendered);
        const auto kept = juce::ImageFileFormat::loadFrom (committed);
        ASSERT_TRUE (fresh.isValid());
        ASSERT_TRUE (kept.isValid()) << committed.getFullPathName() << " is missing or unreadable";
        ASSERT_EQ (fresh.getBounds(), kept.getBounds());
        EXPECT_EQ (differingPixels (fresh, kept), 0)
            << "the picture is stale; `bash scripts/update-pictures.sh` renders every README picture again";
    }
}
