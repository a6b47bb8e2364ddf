#include "Snapshot.h"

namespace lumbra
{
juce::Image renderComponent (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    file.getParentDirectory().createDirectory();

    // Written next to the target and moved into place, so a failure never leaves half a picture.
    juce::TemporaryFile temp (file);

    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return false;

        out.flush();

        if (! out.getStatus().wasOk())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
} // namespace lumbra
