// The window-size wrapper: its three sizes, the remembered size in the per-user file, following a
// content that resizes itself, and windows that still open when the file cannot be read or written.
// Every test points the application-data folder at a throwaway HOME; the real user's file is never read.

#include "mv/Palette.h"
#include "mv/ScaledEditor.h"
#include "plugin/LumbraProcessor.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A stand-in for the product editor: 676 x 910, painted in one colour. */
struct PlainContent final : public juce::AudioProcessorEditor
{
    explicit PlainContent (juce::AudioProcessor& p, int w = 676, int h = 910)
        : juce::AudioProcessorEditor (p)
    {
        setSize (w, h);
    }

    void paint (juce::Graphics& g) override { g.fillAll (mv::kBlue); }
};

/** What a pixel of one colour becomes when another is filled over it. */
juce::Colour over (juce::Colour base, juce::Colour top)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    g.fillAll (base);
    g.fillAll (top);
    return image.getPixelAt (0, 0);
}

struct ScaledEditorTest : ::testing::Test
{
    void SetUp() override
    {
        if (const auto* old = std::getenv ("HOME"))
            oldHome = old;

        // A home of this test's own: tests of this file run side by side.
        home = std::make_unique<testing_support::TestFolder> ("lumbra-scale-home");
        ASSERT_TRUE (home->folder().isDirectory());
        setenv ("HOME", home->folder().getFullPathName().toRawUTF8(), 1);

        if (const auto* config = std::getenv ("XDG_CONFIG_HOME"))
            oldConfigHome = config;

        unsetenv ("XDG_CONFIG_HOME");

        ASSERT_TRUE (mv::uiScaleFile().isAChildOf (home->folder())) << mv::uiScaleFile().getFullPathName();
    }

    void TearDown() override
    {
        if (oldHome.isNotEmpty())
            setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        if (oldConfigHome.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", oldConfigHome.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        home.reset();
    }

    std::unique_ptr<mv::ScaledEditor> openWindow()
    {
        return std::make_unique<mv::ScaledEditor> (processor, new PlainContent (processor));
    }

    void writeFile (const char* bytes)
    {
        ASSERT_TRUE (mv::uiScaleFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (mv::uiScaleFile().replaceWithData (bytes, std::strlen (bytes)));
    }

    static void click (mv::ScaledEditor& window)
    {
        window.sizeButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::String oldHome, oldConfigHome;
    std::unique_ptr<testing_support::TestFolder> home;
    LumbraProcessor processor;
};
} // namespace

TEST_F (ScaledEditorTest, FileLivesInTheUsersConfigFolderAndIsNotCreatedByAsking)
{
    const auto homeFolder = home->folder().getFullPathName();

    struct Case
    {
        const char* configHome; // nullptr: unset
        juce::String expected;
    };

    // A relative XDG_CONFIG_HOME is invalid and ignored, as the desktop's rules say.
    const Case cases[] {
        { nullptr, homeFolder + "/.config/Morvane Audio/window-size.txt" },
        { "", homeFolder + "/.config/Morvane Audio/window-size.txt" },
        { "relative/config", homeFolder + "/.config/Morvane Audio/window-size.txt" },
        { "/elsewhere/conf", "/elsewhere/conf/Morvane Audio/window-size.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.configHome == nullptr ? "unset" : c.configHome);

        if (c.configHome == nullptr)
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", c.configHome, 1);

        EXPECT_EQ (mv::uiScaleFile().getFullPathName(), c.expected);
    }

    unsetenv ("XDG_CONFIG_HOME");
    const auto file = mv::uiScaleFile();
    EXPECT_FALSE (file.getParentDirectory().exists());

    auto window = openWindow();
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_FALSE (home->folder().getChildFile (".config").exists());
}

TEST_F (ScaledEditorTest, TheSizeRememberedInTheOldPlaceIsReadOnceAndMoved)
{
    const auto file = mv::uiScaleFile();
    const auto old = mv::oldUiScaleFile();
    EXPECT_EQ (old.getFullPathName(), home->folder().getFullPathName() + "/.config/Application Support/Morvane Audio/window-size.txt");

    const auto writeOld = [&old] (const char* text)
    {
        ASSERT_TRUE (old.getParentDirectory().createDirectory());
        ASSERT_TRUE (old.replaceWithText (text));
    };

    // Moved: the new file holds the size, the old file and its emptied folders are gone.
    writeOld (" 85\n");
    EXPECT_EQ (openWindow()->scale, 0.85f);
    EXPECT_EQ (file.loadFileAsString(), "85");
    EXPECT_FALSE (old.exists());
    EXPECT_FALSE (old.getParentDirectory().getParentDirectory().exists());

    // Read once: with the new file there, an old file is not read again.
    writeOld ("75");
    EXPECT_EQ (openWindow()->scale, 0.85f);
    EXPECT_EQ (old.loadFileAsString(), "75");
    ASSERT_TRUE (file.deleteFile());

    // A folder holding something else stays; only the old file goes.
    const auto neighbour = old.getSiblingFile ("other-product.txt");
    ASSERT_TRUE (neighbour.replaceWithText ("keep"));
    EXPECT_EQ (openWindow()->scale, 0.75f);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (neighbour.existsAsFile());

    // Where the new file cannot be written, the old one still gives the size and is kept.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getParentDirectory().deleteRecursively());
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("in the way"));
    writeOld ("75");
    EXPECT_EQ (openWindow()->scale, 0.75f);
    EXPECT_EQ (old.loadFileAsString(), "75");
}

TEST_F (ScaledEditorTest, WindowSizeForEachScale)
{
    struct Case
    {
        const char* file;
        float scale;
        int w, h;
        const char* button;
        juce::Rectangle<float> buttonInWindow;
        float strip; // the strip's height, where the content starts
    };

    // 574.6 rounds to 575 and 773.5 to the even 774; 682.5 rounds to the even 682. Above 100 % the
    // strip grows too: 32.5 rounds to the even 32 at 125 %, and 1137.5 to the even 1138.
    const Case cases[] {
        { "100", 1.0f, 676, 936, "100%", { 626, 4, 44, 18 }, 26 },
        { "85", 0.85f, 575, 800, "85%", { 525, 4, 44, 18 }, 26 },
        { "75", 0.75f, 507, 708, "75%", { 457, 4, 44, 18 }, 26 },
        { "125", 1.25f, 845, 1138 + 32, "125%", { 626 * 1.25f, 5, 55, 22.5f }, 32 },
        { "150", 1.5f, 1014, 1365 + 39, "150%", { 939, 6, 66, 27 }, 39 },
        { "200", 2.0f, 1352, 1820 + 52, "200%", { 1252, 8, 88, 36 }, 52 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        writeFile (c.file);
        auto window = openWindow();

        EXPECT_EQ (window->scale, c.scale);
        EXPECT_EQ (window->getWidth(), c.w);
        EXPECT_EQ (window->getHeight(), c.h);
        EXPECT_EQ (juce::Point<int> (c.w, c.h), window->sizeAt (c.scale));
        EXPECT_EQ (window->sizeButton.getButtonText(), c.button);
        EXPECT_EQ (window->sizeButton.getBounds().toFloat().transformedBy (window->sizeButton.getTransform()), c.buttonInWindow);

        if (c.scale <= 1.0f)
            EXPECT_EQ (window->sizeButton.getBounds(), juce::Rectangle<int> (c.w - 50, 4, 44, 18));

        // The content keeps its own size and is scaled about its corner into the area below the strip.
        EXPECT_EQ (window->content->getBounds(), juce::Rectangle<int> (0, 0, 676, 910));
        EXPECT_EQ (window->content->getTransform(), juce::AffineTransform (c.scale, 0, 0, 0, c.scale, c.strip));
        EXPECT_FALSE (window->isResizable());
    }
}

TEST_F (ScaledEditorTest, FileContentIsReadLikeAtoi)
{
    const std::pair<const char*, float> cases[] {
        { "85", 0.85f },
        { " 75\n", 0.75f },
        { "\t85 \r\n", 0.85f },
        { "85%", 0.85f },
        { "85.9", 0.85f },
        { "+85", 0.85f },
        { "075", 0.75f },
        { "\xef\xbb\xbf" "75", 0.75f }, // a byte-order mark from a text editor
        { "0.85", 1.0f },
        { "90", 1.0f },
        { "100", 1.0f },
        { "-85", 1.0f },
        { "8 5", 1.0f },
        { "abc", 1.0f },
        { "", 1.0f },
        { "4294967381", 1.0f }, // 2^32 + 85 must not wrap around to 85
        { "85000000000000000000085", 1.0f },
        { "125", 1.25f },
        { "150\n", 1.5f },
        { "0200", 2.0f },
        { "200%", 2.0f },
        { "1.5", 1.0f },
        { "250", 1.0f },
        { "-200", 1.0f },
    };

    for (auto [text, scale] : cases)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (text).quoted());
        writeFile (text);
        EXPECT_EQ (openWindow()->scale, scale);
    }
}

TEST_F (ScaledEditorTest, MissingOrUnreadableFileOpensAtFullSize)
{
    auto window = openWindow();
    EXPECT_EQ (window->scale, 1.0f);
    EXPECT_EQ (window->getHeight(), 936);

    // A folder where the file should be.
    ASSERT_TRUE (mv::uiScaleFile().createDirectory());
    EXPECT_EQ (openWindow()->scale, 1.0f);
}

TEST_F (ScaledEditorTest, OnlyTheStartOfAHugeFileIsRead)
{
    writeFile (("75" + juce::String::repeatedString ("x", 1 << 20)).toRawUTF8());
    EXPECT_EQ (openWindow()->scale, 0.75f);
}

TEST_F (ScaledEditorTest, SomethingOtherThanAFileNeverStallsTheWindow)
{
    // The window opens on the host's message thread: a pipe with no writer or an endless device in
    // the file's place must not stop it, and neither counts as a remembered size.
    const auto file = mv::uiScaleFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
    EXPECT_EQ (openWindow()->scale, 1.0f);
    ASSERT_TRUE (file.deleteFile());

    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // Should the window wait for a writer, this one comes after a while and offers "85".
    std::atomic<bool> opened { false };
    std::thread rescuer ([&]
    {
        for (int i = 0; i < 40 && ! opened; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        if (! opened)
            if (const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            {
                [[maybe_unused]] const auto written = write (fd, "85", 2);
                close (fd);
            }
    });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto scale = openWindow()->scale;
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    opened = true;
    rescuer.join();

    EXPECT_EQ (scale, 1.0f);
    EXPECT_LT (elapsed, 1000.0);

    // The next click replaces the pipe with a real file.
    auto window = openWindow();
    click (*window);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), "85");
}

TEST_F (ScaledEditorTest, ClicksCycleTheSizeAndWriteTheFile)
{
    auto window = openWindow();
    const auto file = mv::uiScaleFile();
    ASSERT_FALSE (file.getParentDirectory().exists());

    // One size smaller per click; the smallest is followed by the largest.
    const std::tuple<const char*, int, int, const char*> steps[] {
        { "85", 575, 800, "85%" },
        { "75", 507, 708, "75%" },
        { "200", 1352, 1872, "200%" },
        { "150", 1014, 1404, "150%" },
        { "125", 845, 1170, "125%" },
        { "100", 676, 936, "100%" },
    };

    for (auto [written, w, h, button] : steps)
    {
        SCOPED_TRACE (written);
        click (*window);

        // Exactly the digits: no sign, no "%", no line break, no byte-order mark.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), written);
        EXPECT_EQ (bytes.getSize(), std::strlen (written));

        EXPECT_EQ (window->getWidth(), w);
        EXPECT_EQ (window->getHeight(), h);
        EXPECT_EQ (window->sizeButton.getButtonText(), button);
    }

    EXPECT_EQ (window->scale, 1.0f);
}

TEST_F (ScaledEditorTest, EachWindowKeepsItsOwnScaleAndTheLastClickDecidesTheNext)
{
    auto first = openWindow();
    auto second = openWindow();

    click (*first);  // 85
    click (*second); // 85
    click (*second); // 75

    EXPECT_EQ (first->scale, 0.85f);
    EXPECT_EQ (second->scale, 0.75f);
    EXPECT_EQ (openWindow()->scale, 0.75f);

    // A window never reads the file again once open.
    writeFile ("100");
    EXPECT_EQ (first->scale, 0.85f);
}

TEST_F (ScaledEditorTest, UnwritableFolderStillChangesTheSize)
{
    // A plain file where the maker's folder should be: neither the folder nor the file can be made.
    const auto folder = mv::uiScaleFile().getParentDirectory();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    auto window = openWindow();
    click (*window);

    EXPECT_EQ (window->scale, 0.85f);
    EXPECT_EQ (window->getHeight(), 800);
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (openWindow()->scale, 1.0f);
}

TEST_F (ScaledEditorTest, FollowsAContentThatResizesItself)
{
    writeFile ("85");
    auto window = openWindow();

    window->content->setSize (600, 800);
    EXPECT_EQ (window->getWidth(), 510);
    EXPECT_EQ (window->getHeight(), 680 + 26);
    EXPECT_EQ (window->content->getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (window->content->getTransform(), juce::AffineTransform (0.85f, 0, 0, 0, 0.85f, 26));

    // Moving the content is undone: it always sits at the corner of the area below the strip.
    window->content->setTopLeftPosition (30, 40);
    EXPECT_EQ (window->content->getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (window->getWidth(), 510);
}

TEST_F (ScaledEditorTest, AHostHandingBackAnotherSizeCannotUndoTheChosenOne)
{
    // JUCE's LV2 wrapper sets the editor to its host window's size with setBoundsConstrained, and a
    // host window that lags behind, or never shrinks, hands the old size back after each click.
    struct Case { const char* file; int w, h; };
    const Case cases[] { { "100", 676, 936 }, { "85", 575, 800 }, { "75", 507, 708 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        writeFile (c.file);
        auto window = openWindow();

        for (auto offered : { juce::Rectangle<int> (0, 0, 676, 936), juce::Rectangle<int> (0, 0, 575, 800),
                              juce::Rectangle<int> (0, 0, 507, 708), juce::Rectangle<int> (0, 0, 900, 400) })
        {
            window->setBoundsConstrained (offered);
            EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h)) << offered.toString();
            EXPECT_EQ (window->sizeButton.getBounds(), juce::Rectangle<int> (c.w - 50, 4, 44, 18));
        }

        // Still no resize corner and nothing a host may offer the user to drag.
        EXPECT_FALSE (window->isResizable());
    }

    // The limits follow each click: the new size is the only one accepted.
    writeFile ("100");
    auto window = openWindow();
    click (*window);
    window->setBoundsConstrained ({ 0, 0, 676, 936 });
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 575, 800));
    click (*window);
    click (*window);
    window->setBoundsConstrained ({ 0, 0, 575, 800 });
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 1352, 1872));

    for (int i = 0; i < 3; ++i)
        click (*window);

    window->setBoundsConstrained ({ 0, 0, 1352, 1872 });
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 676, 936));
}

TEST_F (ScaledEditorTest, TooltipsShowInsideTheWindowAtEverySize)
{
    // A tooltip needs a tooltip window to show it; one inside the window works wherever a host
    // embeds it, and in the Standalone.
    for (auto* file : { "100", "85", "75" })
    {
        SCOPED_TRACE (file);
        writeFile (file);
        auto window = openWindow();

        juce::TooltipWindow* tips = nullptr;

        for (auto* child : window->getChildren())
            if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
                tips = t;

        ASSERT_NE (tips, nullptr);
        EXPECT_FALSE (tips->isVisible());

        // Pointing at the size button shows its tip beside it, in front of everything, inside the window.
        const auto at = window->sizeButton.getBounds().getCentre();
        tips->displayTip (window->localPointToGlobal (at), window->sizeButton.getTooltip());
        EXPECT_TRUE (tips->isVisible());
        EXPECT_EQ (tips->getParentComponent(), window.get());
        EXPECT_EQ (window->getChildComponent (window->getNumChildComponents() - 1), tips);
        EXPECT_TRUE (window->getLocalBounds().contains (tips->getBounds())) << tips->getBounds().toString();
        EXPECT_GT (tips->getWidth(), 40); // room for the text

        const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        EXPECT_NE (picture.getPixelAt (tips->getBounds().getCentreX(), tips->getY() + 1), mv::kBg);

        tips->hideTip();
        EXPECT_FALSE (tips->isVisible());
    }
}

TEST_F (ScaledEditorTest, StripButtonAndScaledContentOnThePicture)
{
    writeFile ("75");
    auto window = openWindow();

    // The button is in front of the content and drawn by the default look with our colours.
    EXPECT_EQ (window->getChildComponent (window->getNumChildComponents() - 1), &window->sizeButton);
    EXPECT_EQ (window->sizeButton.getTooltip(), "Window size");
    EXPECT_EQ (window->sizeButton.findColour (juce::TextButton::buttonColourId), mv::kPanel);
    EXPECT_EQ (window->sizeButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xb2f7ecd2u);
    EXPECT_EQ (&window->sizeButton.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 507);
    ASSERT_EQ (image.getHeight(), 708);

    const auto line = over (mv::kBg, mv::kCream.withAlpha (0.06f));
    ASSERT_NE (line, mv::kBg);
    EXPECT_EQ (image.getPixelAt (10, 10), mv::kBg);
    EXPECT_EQ (image.getPixelAt (10, 25), line);
    EXPECT_EQ (image.getPixelAt (300, 25), line);

    // The content's 676 x 910 become 507 x 682.5 from y = 26, filling the window to its last pixel.
    EXPECT_EQ (image.getPixelAt (0, 26), mv::kBlue);
    EXPECT_EQ (image.getPixelAt (506, 26), mv::kBlue);
    EXPECT_EQ (image.getPixelAt (506, 707), mv::kBlue);

    // The button's face sits on the strip's right end.
    EXPECT_NE (image.getPixelAt (507 - 28, 13), mv::kBg);
    EXPECT_EQ (image.getPixelAt (507 - 60, 13), mv::kBg);
}

namespace
{
/** A stand-in for a product's strip row: a cyan bar that records the keys it is offered and takes Ctrl+Z. */
struct RecordingRow final : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (mv::kCyan); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key.getTextDescription());
        return key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0);
    }

    juce::StringArray keys;
};

juce::Image snapshot (juce::Component& c, juce::Rectangle<int> area, float scale = 1.0f)
{
    return c.createComponentSnapshot (area, true, scale);
}

/** The number of pixels that differ between two images of one size. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}
} // namespace

TEST_F (ScaledEditorTest, StripRowSitsLeftOfTheButtonAtTheStripsScaleAndTakesTheKeys)
{
    struct Case
    {
        const char* file;
        juce::Rectangle<float> rowInWindow;
    };

    // 6 px from the left edge and from the button, 4 px from the top, 18 px high, all at the
    // strip's scale: 1 up to 100 %, the window's scale above.
    const Case cases[] {
        { "75", { 6, 4, 507 - 62, 18 } },
        { "100", { 6, 4, 676 - 62, 18 } },
        { "150", { 9, 6, (676 - 62) * 1.5f, 27 } },
        { "200", { 12, 8, (676 - 62) * 2.0f, 36 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        writeFile (c.file);
        auto window = openWindow();
        auto* row = new RecordingRow();
        window->setStripRow (std::unique_ptr<juce::Component> (row));

        EXPECT_EQ (row->getParentComponent(), window.get());
        EXPECT_EQ (row->getBounds().toFloat().transformedBy (row->getTransform()), c.rowInWindow);
        EXPECT_EQ (window->getChildComponent (window->getNumChildComponents() - 1), &window->sizeButton);

        // The window's size is the same with a row as without.
        EXPECT_EQ (juce::Point<int> (window->getWidth(), window->getHeight()), window->sizeAt (window->scale));

        // The window passes its keys to the row; what the row leaves goes on to the host.
        EXPECT_TRUE (window->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_FALSE (window->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_EQ (row->keys.size(), 2);
        EXPECT_TRUE (window->getWantsKeyboardFocus());

        // Painted: the row's colour inside its place, the strip's background beside it.
        const auto image = snapshot (*window, window->getLocalBounds());
        const auto inside = c.rowInWindow.getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y), mv::kCyan);
        EXPECT_EQ (image.getPixelAt (2, inside.y), mv::kBg);
    }

    // Without a row the keys go to the host untouched.
    auto window = openWindow();
    EXPECT_FALSE (window->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
}

TEST_F (ScaledEditorTest, AboveFullSizeTheStripIsPaintedAtTheScaleNotEnlarged)
{
    // The strip at 150 % and 200 % is exactly the 100 % strip drawn at that density: text and lines
    // come out sharp, as they would from a picture made at that size, never as an enlarged image.
    writeFile ("100");
    auto small = openWindow();
    small->setStripRow (std::make_unique<RecordingRow>());

    for (auto [file, k] : { std::pair<const char*, float> { "150", 1.5f }, { "200", 2.0f } })
    {
        SCOPED_TRACE (file);
        writeFile (file);
        auto large = openWindow();
        large->setStripRow (std::make_unique<RecordingRow>());

        const auto strip = juce::Rectangle<int> (0, 0, large->getWidth(), mv::ScaledEditor::stripHeightAt (k));
        small->sizeButton.setButtonText (large->sizeButton.getButtonText()); // the one intended difference
        const auto reference = snapshot (*small, { 0, 0, 676, 26 }, k);
        const auto picture = snapshot (*large, strip);
        ASSERT_EQ (picture.getBounds(), reference.getBounds());
        EXPECT_EQ (differingPixels (picture, reference), 0);

        // The separator is the strip's last k pixel rows.
        const auto line = over (mv::kBg, mv::kCream.withAlpha (0.06f));
        EXPECT_EQ (picture.getPixelAt (3, strip.getBottom() - 1), line);
        EXPECT_EQ (picture.getPixelAt (3, strip.getBottom() - (int) k), line);
        EXPECT_EQ (picture.getPixelAt (3, strip.getBottom() - (int) std::ceil (k) - 1), mv::kBg);
    }
}

TEST_F (ScaledEditorTest, FollowsTheHostsContentScaleOnTopOfTheChosenSize)
{
    // A plug-in wrapper passes the host's content scale (VST3's content-scale interface, LV2's
    // ui:scaleFactor) to setScaleFactor and sizes the host's window by the editor's area in its own
    // component; it then holds the window at both scales, painted at their product.
    struct Case
    {
        const char* file;
        float host;
        int w, h; // the host's window
    };

    const Case cases[] { { "100", 2.0f, 1352, 1872 }, { "75", 2.0f, 1014, 1416 }, { "200", 1.5f, 2028, 2808 },
                         { "100", 1.0f, 676, 936 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " at host scale " + juce::String (c.host));
        writeFile (c.file);
        auto window = openWindow();
        const auto ownSize = window->getLocalBounds();

        juce::Component hostWindow;
        hostWindow.addAndMakeVisible (*window);
        window->setScaleFactor (c.host);

        EXPECT_EQ (window->hostScale, c.host);
        EXPECT_EQ (window->getTransform(), juce::AffineTransform::scale (c.host));
        EXPECT_EQ (window->getLocalBounds(), ownSize); // the chosen size is kept
        EXPECT_EQ (hostWindow.getLocalArea (window.get(), window->getLocalBounds()), juce::Rectangle<int> (0, 0, c.w, c.h));

        // The host's window shows the editor painted at the host's scale, pixel for pixel.
        hostWindow.setSize (c.w, c.h);
        const auto inHost = snapshot (hostWindow, { 0, 0, c.w, 120 });
        window->setTransform ({});
        const auto direct = snapshot (*window, { 0, 0, ownSize.getWidth(), juce::roundToInt (120 / c.host) }, c.host);
        ASSERT_EQ (direct.getWidth(), inHost.getWidth());
        EXPECT_EQ (differingPixels (direct.getClippedImage ({ 0, 0, c.w, 110 }), inHost.getClippedImage ({ 0, 0, c.w, 110 })), 0);

        // A click on the size button still changes the size the host scale is applied to.
        window->setScaleFactor (c.host);
        click (*window);
        EXPECT_EQ (window->getTransform(), juce::AffineTransform::scale (c.host));
        EXPECT_EQ (hostWindow.getLocalArea (window.get(), window->getLocalBounds()).getWidth(),
                   juce::roundToInt ((float) window->getWidth() * c.host));
        hostWindow.removeChildComponent (window.get());
    }
}
