// The user's preset files: what they hold, where they go, and what a file from elsewhere may not do.

#include "Harness.h"

#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace
{
const char* const kIds[] { "bypass", "ctlbyp", "thr", "below", "lowgain", "punch", "enhbyp", "enhance",
                           "enhfreq", "resbyp", "resamt", "resfreq", "resmode", "phase", "solo", "out", "ceiling" };

// Non-default values for every parameter, in real units; several are not whole numbers.
const float kSetting[] { 1, 1, -24.5f, 121, 3.7f, 23, 1, 75, 143, 1, 6.2f, 71, 1, 1, 1, -2.3f, 1 };

/** A scratch data folder that XDG_DATA_HOME points at for the test, so nothing reaches the real home. */
class UserPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (scratch.folder().isDirectory());

        if (const auto* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;

        ::setenv ("XDG_DATA_HOME", scratch.folder().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previous.empty())
            ::unsetenv ("XDG_DATA_HOME");
        else
            ::setenv ("XDG_DATA_HOME", previous.c_str(), 1);
    }

    juce::File presets() const { return scratch.folder().getChildFile ("mv-lumbra/presets"); }

    juce::File writeRaw (const juce::String& fileName, const std::string& bytes) const
    {
        presets().createDirectory();
        const auto file = presets().getChildFile (fileName);
        file.deleteFile();

        // replaceWithData deletes the file when given no bytes.
        if (bytes.empty())
            file.create();
        else
            file.replaceWithData (bytes.data(), bytes.size());

        return file;
    }

    testing_support::TestFolder scratch { "lumbra-presets" };
    std::string previous;
};

std::vector<float> rawValues (LumbraProcessor& p)
{
    std::vector<float> v;

    for (auto* id : kIds)
        v.push_back (p.apvts.getRawParameterValue (id)->load());

    return v;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

/** A bass line with a kick under it: every section of the chain has something to do. */
juce::AudioBuffer<float> testSignal()
{
    return harness::makeSignal (2, 48000, [] (int c, int i)
    {
        const auto t = i / 48000.0;
        const auto kick = std::exp (-30.0 * std::fmod (t, 0.25)) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t);
        return (float) (0.5 * kick + 0.3 * std::sin (juce::MathConstants<double>::twoPi * (c == 0 ? 82.0 : 83.0) * t)
                        + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 1234.0 * t));
    });
}

juce::AudioBuffer<float> renderFromState (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& in)
{
    LumbraProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    p.prepareToPlay (48000.0, 512);
    return harness::process (p, in, 512);
}
} // namespace

TEST_F (UserPresetFolder, EveryParameterRoundTripsExactly)
{
    LumbraProcessor source;

    for (size_t i = 0; i < std::size (kIds); ++i)
        harness::set (source, kIds[i], kSetting[i]);

    const auto file = lumbra::userPresetFile ("My Kick", lumbra::userPresetFolder());
    ASSERT_TRUE (lumbra::writeUserPreset (file, "My Kick", lumbra::currentPresetValues (source.apvts)).wasOk());
    EXPECT_EQ (file.getParentDirectory(), presets());

    lumbra::UserPreset read;
    ASSERT_TRUE (lumbra::readUserPreset (file, read).wasOk());
    EXPECT_EQ (read.name, "My Kick");
    ASSERT_EQ (read.values.size(), std::size (kIds));

    LumbraProcessor loaded;
    lumbra::applyPresetValues (loaded.apvts, read.values);
    const auto expected = rawValues (source), got = rawValues (loaded);

    for (size_t i = 0; i < std::size (kIds); ++i)
    {
        SCOPED_TRACE (kIds[i]);
        EXPECT_EQ (read.values[i].first, kIds[i]);
        EXPECT_EQ (std::memcmp (&expected[i], &got[i], sizeof (float)), 0) << expected[i] << " vs " << got[i];
    }

    // Readable as written: the real units, in the fewest digits that read back exactly.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\nthr = -24.5\n")) << text;
    EXPECT_TRUE (text.contains ("\nbelow = 121\n")) << text;
    EXPECT_TRUE (text.contains ("\nversion = 1\n")) << text;
}

TEST_F (UserPresetFolder, EveryFactoryPresetSavedAsAUserFileRendersBitIdentically)
{
    const auto in = testSignal();

    for (const auto& preset : lumbra::factoryPresets())
    {
        SCOPED_TRACE (preset.name);

        // Loaded as a host loads the factory preset, saved from the parameters as the window does.
        LumbraProcessor host;
        const auto factoryState = lumbra::factoryPresetState (preset);
        host.setStateInformation (factoryState.getData(), (int) factoryState.getSize());

        const auto file = lumbra::userPresetFile (preset.name + " copy", presets());
        ASSERT_TRUE (lumbra::writeUserPreset (file, preset.name + " copy", lumbra::currentPresetValues (host.apvts)).wasOk());

        lumbra::UserPreset read;
        ASSERT_TRUE (lumbra::readUserPreset (file, read).wasOk());

        const auto userState = lumbra::presetState (read.values);
        EXPECT_TRUE (userState == factoryState);
        EXPECT_TRUE (sameBits (renderFromState (userState, in), renderFromState (factoryState, in)));
    }
}

TEST_F (UserPresetFolder, AFileFromALaterVersionLoadsWhatItKnows)
{
    const auto file = writeRaw ("later.lumbrapreset", "# written by a later version\n"
                                                      "format = mv-lumbra-preset\n"
                                                      "version = 3\n"
                                                      "name = From The Future\n"
                                                      "[section of a kind this version has none of]\n"
                                                      "thr = -20\n"
                                                      "drive = 4.5\n"
                                                      "colour = deep blue\n"
                                                      "below = 999\n"); // beyond the range: clamped

    lumbra::UserPreset read;
    const auto result = lumbra::readUserPreset (file, read);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (read.name, "From The Future");

    LumbraProcessor p;
    harness::set (p, { { "punch", 10.0f }, { "out", 5.0f } }); // not in the file: back to their defaults
    lumbra::applyPresetValues (p.apvts, read.values);

    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("thr")->load(), -20.0f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("below")->load(), 300.0f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("punch")->load(), 60.0f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("out")->load(), 0.0f);
}

TEST_F (UserPresetFolder, AFileThatIsNotAPresetGivesOneMessageAndChangesNothing)
{
    const std::string head = "format = mv-lumbra-preset\nversion = 1\nname = Bad\n";
    const std::string good = head + "thr = -10\nbelow = 100\n";

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };

    const Case cases[] {
        { "empty", "", "is empty" },
        { "cut off after its format line", "format = mv-lumbra-preset\n", "ends before its version" },
        { "cut off in a value", head + "thr = -1e", "value that is not a number" },
        { "cut off in a key", head + "thr = -10\nbel", "is not \"key = value\"" },
        { "a saved state", "<?xml version=\"1.0\"?><MVLumbra><PARAM id=\"thr\" value=\"-10\"/></MVLumbra>", "is not an MV Lumbra preset" },
        { "JSON", "{\"format\": \"mv-lumbra-preset\", \"thr\": -10}", "is not an MV Lumbra preset" },
        { "another product's preset", "format = other-preset\nversion = 1\nname = x\n", "is not an MV Lumbra preset" },
        { "a picture", std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "is not text" },
        { "not UTF-8", head + "name = B\xe4ss\n", "is not text" },
        { "a zero byte", head + std::string ("thr = -1\0\n", 10), "is not text" },
        { "huge", head + std::string (70 * 1024, '#'), "more than any preset" },
        { "NaN", head + "thr = nan\n", "value that is not a number: \"nan\"" },
        { "infinity", head + "thr = inf\n", "value that is not a number" },
        { "a number beyond a float", head + "thr = 1e999\n", "value that is not a number" },
        { "hexadecimal", head + "thr = 0x10\n", "value that is not a number" },
        { "a value twice", good + "thr = -20\n", "gives thr a second time" },
        { "no name", "format = mv-lumbra-preset\nversion = 1\nthr = -10\n", "has no name" },
        { "a name of control characters", "format = mv-lumbra-preset\nversion = 1\nname = \x01\x02\nthr = -1\n", "has no name" },
        { "no version", "format = mv-lumbra-preset\nname = x\n", "has no version" },
        { "version zero", "format = mv-lumbra-preset\nversion = 0\nname = x\n", "has no version" },
        { "a version that is not a number", "format = mv-lumbra-preset\nversion = two\nname = x\n", "has no version" },
        { "a key of this version's file in capitals", head + "THR = -10\n", "line 4 is not \"key = value\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeRaw ("bad.lumbrapreset", c.bytes);

        lumbra::UserPreset read;
        read.name = "untouched";
        const auto result = lumbra::readUserPreset (file, read);

        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n'));
        EXPECT_EQ (read.name, "untouched");
        EXPECT_TRUE (read.values.empty());

        // A folder of presets lists the good ones only.
        EXPECT_TRUE (lumbra::userPresets (presets()).empty());
    }

    // The same file, good, reads.
    lumbra::UserPreset read;
    EXPECT_TRUE (lumbra::readUserPreset (writeRaw ("good.lumbrapreset", good), read).wasOk());
    EXPECT_EQ (read.values.size(), 2u);
}

TEST_F (UserPresetFolder, TypedNamesNeverLeaveTheFolder)
{
    struct Case
    {
        const char* typed;
        const char* fileName;
    };

    const Case cases[] {
        { "Tight Kick, mine", "Tight Kick, mine.lumbrapreset" },
        { "../../.bashrc", "_._.__.bashrc.lumbrapreset" },
        { "..", "preset.lumbrapreset" },
        { "a..b", "a._b.lumbrapreset" },
        { "/etc/passwd", "_etc_passwd.lumbrapreset" },
        { "a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.lumbrapreset" },
        { ".hidden", "_hidden.lumbrapreset" },
        { "tab\there\nnewline", "tab here newline.lumbrapreset" },
        { "   ", "preset.lumbrapreset" },
        { "Ünterbass ♫", "Ünterbass ♫.lumbrapreset" },
        { "trailing dots...", "trailing dots.lumbrapreset" },
    };

    const auto folder = presets();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto file = lumbra::userPresetFile (juce::String::fromUTF8 (c.typed), folder);
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), juce::String::fromUTF8 (c.fileName));
        EXPECT_FALSE (file.getFileName().contains ("..") || file.getFileName().startsWithChar ('.'));
    }

    // A long name is cut to 64 characters; the name inside the file is what the user typed, cleaned.
    EXPECT_EQ (lumbra::cleanPresetName (juce::String::repeatedString ("x", 200)).length(), 64);
    EXPECT_EQ (lumbra::cleanPresetName ("  Two\nLines\x7f "), "Two Lines");
}

TEST_F (UserPresetFolder, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const auto file = lumbra::userPresetFile ("Keep", presets());
    ASSERT_TRUE (lumbra::writeUserPreset (file, "Keep", { { "thr", -10.0f } }).wasOk());
    const auto before = file.loadFileAsString();

    // The file system refuses more than a few bytes, as a full disk would.
    rlimit old {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tight), 0);

    const auto result = lumbra::writeUserPreset (file, "Keep", { { "thr", -30.0f }, { "below", 200.0f } });

    ::setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("could not be written")) << result.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (presets().getNumberOfChildFiles (juce::File::findFiles), 1);

    // And a write that succeeds replaces it.
    ASSERT_TRUE (lumbra::writeUserPreset (file, "Keep", { { "thr", -30.0f } }).wasOk());
    EXPECT_TRUE (file.loadFileAsString().contains ("thr = -30"));
    EXPECT_EQ (presets().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (UserPresetFolder, TheFolderFollowsXdgDataHome)
{
    EXPECT_EQ (lumbra::userPresetFolder(), presets());

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (const char* unusable : { "", "relative/path" })
    {
        SCOPED_TRACE (unusable);
        ::setenv ("XDG_DATA_HOME", unusable, 1);
        EXPECT_EQ (lumbra::userPresetFolder(), home.getChildFile (".local/share/mv-lumbra/presets"));
    }

    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (lumbra::userPresetFolder(), home.getChildFile (".local/share/mv-lumbra/presets"));
}

TEST_F (UserPresetFolder, ListedByNameAndFoundByNameOrPath)
{
    for (const auto* name : { "zeta", "Alpha", "beta" })
        ASSERT_TRUE (lumbra::writeUserPreset (lumbra::userPresetFile (name, presets()), name, { { "thr", -1.0f } }).wasOk());

    writeRaw ("broken.lumbrapreset", "format = mv-lumbra-preset\n");
    writeRaw ("notes.txt", "format = mv-lumbra-preset\nversion = 1\nname = not a preset file name\n");

    juce::StringArray names;

    for (const auto& preset : lumbra::userPresets (presets()))
        names.add (preset.name);

    EXPECT_EQ (names.joinIntoString (","), "Alpha,beta,zeta");

    lumbra::UserPreset found;
    EXPECT_TRUE (lumbra::findUserPreset ("BETA", presets(), found).wasOk());
    EXPECT_EQ (found.name, "beta");

    const auto elsewhere = scratch.folder().getChildFile ("shared by a friend.lumbrapreset");
    ASSERT_TRUE (lumbra::writeUserPreset (elsewhere, "Friend's", { { "thr", -2.0f } }).wasOk());
    EXPECT_TRUE (lumbra::findUserPreset (elsewhere.getFullPathName(), presets(), found).wasOk());
    EXPECT_EQ (found.name, "Friend's");

    EXPECT_TRUE (lumbra::findUserPreset ("gamma", presets(), found).failed());
    EXPECT_TRUE (lumbra::findUserPreset (scratch.folder().getChildFile ("none.lumbrapreset").getFullPathName(), presets(), found)
                     .getErrorMessage()
                     .contains ("does not exist"));
}
