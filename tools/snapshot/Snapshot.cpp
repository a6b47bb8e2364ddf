#include "Snapshot.h"

#include "../common/OutputFile.h"

namespace lumbra
{
juce::Image renderComponent (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

bool writePng (const juce::Image& image, juce::OutputStream& stream)
{
    juce::PNGImageFormat png;
    return image.isValid() && png.writeImageToStream (image, stream);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    try
    {
        OutputFile output (file, "picture", true);

        if (! writePng (image, *output.createStream()))
            return false;

        output.finish();
        OutputFile::commit ({ &output });
        return true;
    }
    catch (const OutputFileError&)
    {
        return false;
    }
}
} // namespace lumbra
