#include "mv/ScaledEditor.h"

#include "mv/Palette.h"
#include "mv/Typeface.h"

#include <cstdlib>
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
    if (scale > 0.9f)
        return 0.85f;

    if (scale > 0.8f)
        return 0.75f;

    return 1.0f;
}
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
    content->setTransform (juce::AffineTransform (scale, 0.0f, 0.0f, 0.0f, scale, (float) stripHeight));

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

    sizeButton.toFront (false);
}

juce::Point<int> ScaledEditor::sizeAt (float s) const
{
    // Rounded in single precision, as the window sizes were always computed.
    return { juce::roundToInt ((float) content->getWidth() * s), juce::roundToInt ((float) content->getHeight() * s) + stripHeight };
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
    g.setColour (kCream.withAlpha (0.06f));
    g.fillRect (0, stripHeight - 1, getWidth(), 1);
}

void ScaledEditor::resized()
{
    sizeButton.setBounds (getWidth() - 50, 4, 44, 18);
}

void ScaledEditor::childBoundsChanged (juce::Component* child)
{
    if (child == content.get() && ! applying)
        apply();
}
} // namespace mv
