#include "mv/ScaledEditor.h"

#include "mv/Palette.h"
#include "mv/Typeface.h"

#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <system_error>

namespace mv
{
namespace
{
// The number sits at the start of the file; a larger file (a mistake, or a link to something else
// entirely) is read only this far, so opening a window never loads an arbitrary amount of data.
constexpr int kMaxFileBytes = 4096;

int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    // Saturating, so that no long run of digits can wrap around to a valid size.
    long long value = 0;

    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (value * 10 + (long long) (*p - '0'), (long long) 1000000);
        ++p;
    }

    return (int) (negative ? -value : value);
}

// Only a plain file is read: a pipe in its place would block the host's message thread until
// something writes to it, and a device may never end.
bool isPlainFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

float readScaleFrom (const juce::File& file)
{
    if (! isPlainFile (file))
        return 1.0f;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return 1.0f;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, kMaxFileBytes);
    return scaleFromText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

float nextScale (float scale)
{
    const auto steps = std::begin (ScaledEditor::scaleSteps);
    const auto count = (int) std::size (ScaledEditor::scaleSteps);

    for (int i = 0; i < count; ++i)
        if (juce::approximatelyEqual (steps[i], scale))
            return steps[(i + 1) % count];

    return 1.0f;
}

// Room between the strip's row and the size button, and around the row.
constexpr int kRowMargin = 6;
} // namespace

juce::File uiScaleFile()
{
   #if JUCE_LINUX || JUCE_BSD
    // Where settings live on a Linux desktop: $XDG_CONFIG_HOME, or ~/.config when that is unset or
    // not an absolute path.
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
    const auto config = configHome != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (configHome))
                          ? juce::File (juce::String::fromUTF8 (configHome))
                          : juce::File ("~/.config");
    return config.getChildFile ("Morvane Audio").getChildFile ("window-size.txt");
   #else
    return oldUiScaleFile();
   #endif
}

juce::File oldUiScaleFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Morvane Audio")
        .getChildFile ("window-size.txt");
}

float scaleFromText (const juce::String& text)
{
    switch (leadingInteger (text.trim()))
    {
        case 85: return 0.85f;
        case 75: return 0.75f;
        case 125: return 1.25f;
        case 150: return 1.5f;
        case 200: return 2.0f;
        default: return 1.0f;
    }
}

float readUiScale()
{
    const auto file = uiScaleFile();
    const auto old = oldUiScaleFile();

    // The size chosen before the file moved is read once: written to the new place, the old file
    // and the folders it leaves empty go.
    if (old != file && ! file.exists() && ! file.isSymbolicLink() && isPlainFile (old))
    {
        const auto scale = readScaleFrom (old);
        file.getParentDirectory().createDirectory();

        if (file.replaceWithText (juce::String (juce::roundToInt (scale * 100.0f))) && old.deleteFile())
        {
            old.getParentDirectory().deleteFile();                      // only if empty
            old.getParentDirectory().getParentDirectory().deleteFile(); // only if empty
        }

        return scale;
    }

    return readScaleFrom (file);
}

ScaledEditor::ScaledEditor (juce::AudioProcessor& owner, juce::AudioProcessorEditor* contentToOwn)
    : juce::AudioProcessorEditor (owner),
      content (contentToOwn)
{
    jassert (content != nullptr);
    useShippedTypeface(); // the size button's text
    addAndMakeVisible (*content);

    // Brought to the front only while a tip shows, so the size button stays the front child.
    tooltips.setAlwaysOnTop (false);

    sizeButton.setColour (juce::TextButton::buttonColourId, kPanel);
    sizeButton.setColour (juce::TextButton::textColourOffId, kCream.withAlpha (0.7f));
    sizeButton.setTooltip ("Window size");
    sizeButton.onClick = [this] { cycleScale(); };
    addAndMakeVisible (sizeButton);

    // Keys reach the window once anything in it was clicked, for the strip's undo and redo.
    setWantsKeyboardFocus (true);

    scale = readUiScale();
    apply();
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::apply()
{
    const juce::ScopedValueSetter<bool> busy (applying, true);

    const auto w = content->getWidth();
    const auto h = content->getHeight();
    content->setBounds (0, 0, w, h);
    content->setTransform (juce::AffineTransform (scale, 0.0f, 0.0f, 0.0f, scale, (float) stripHeightAt (scale)));

    sizeButton.setButtonText (juce::String (juce::roundToInt (scale * 100.0f)) + "%");

    const auto newSize = sizeAt (scale);
    const auto newWidth = newSize.x;
    const auto newHeight = newSize.y;

    // Only the button decides the size. Some hosts hand the old size back while their window
    // catches up with a new one, or never shrink their window (an LV2 host's X11 window, through
    // JUCE's wrapper, sets the editor to the size of the host's window); limits of exactly this
    // size keep the content and the button together whatever a host does meanwhile.
    setResizeLimits (newWidth, newHeight, newWidth, newHeight);
    setSize (newWidth, newHeight);
    layOutStrip(); // the strip's scale may change while the size does not

    sizeButton.toFront (false);
}

juce::Point<int> ScaledEditor::sizeAt (float s) const
{
    // Rounded in single precision, as the window sizes were always computed.
    return { juce::roundToInt ((float) content->getWidth() * s), juce::roundToInt ((float) content->getHeight() * s) + stripHeightAt (s) };
}

void ScaledEditor::cycleScale()
{
    scale = nextScale (scale);

    // A missing or read-only folder only means the next window starts at the old size.
    const auto file = uiScaleFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::String (juce::roundToInt (scale * 100.0f)));

    apply();
}

void ScaledEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBg);

    // The separator is the strip's last pixel row, scaled with the strip.
    const auto k = stripScaleAt (scale);
    g.setColour (kCream.withAlpha (0.06f));
    g.fillRect (0.0f, (float) stripHeight * k - k, (float) getWidth(), k);
}

void ScaledEditor::resized()
{
    layOutStrip();
}

void ScaledEditor::layOutStrip()
{
    // The strip's parts keep their 100 % geometry and are scaled as one, so above 100 % they grow
    // with the window and are painted at that size.
    const auto k = stripScaleAt (scale);
    const auto transform = juce::approximatelyEqual (k, 1.0f) ? juce::AffineTransform() : juce::AffineTransform::scale (k);
    const auto width = juce::roundToInt ((float) getWidth() / k);

    sizeButton.setTransform (transform);
    sizeButton.setBounds (width - 50, 4, 44, 18);

    if (stripRow != nullptr)
    {
        stripRow->setTransform (transform);
        stripRow->setBounds (kRowMargin, 4, juce::jmax (0, width - 50 - 2 * kRowMargin), 18);
    }
}

void ScaledEditor::setStripRow (std::unique_ptr<juce::Component> row)
{
    if (stripRow != nullptr)
        removeChildComponent (stripRow.get());

    stripRow = std::move (row);

    if (stripRow != nullptr)
        addAndMakeVisible (*stripRow);

    layOutStrip();
    sizeButton.toFront (false);
}

bool ScaledEditor::keyPressed (const juce::KeyPress& key)
{
    return stripRow != nullptr && stripRow->keyPressed (key);
}

void ScaledEditor::setScaleFactor (float newScale)
{
    // The framework's own handling scales the whole window by a transform the plug-in wrappers
    // measure the host's window by; the content's scale sits inside it, so both multiply.
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor (newScale);
}

void ScaledEditor::childBoundsChanged (juce::Component* child)
{
    if (child == content.get() && ! applying)
        apply();
}
} // namespace mv
