// The renderer's audio-file reader fed whatever the fuzzer makes: every format the reader's library
// recognises by its bytes is opened, and whatever opens is read to its end, as a render would.

#include "FuzzTarget.h"
#include "MemoryFile.h"

#include "render/AudioInput.h"

#include <cstddef>
#include <cstdint>

namespace
{
using lumbra::fuzz::require;

// The renderer's block size.
constexpr int blockSize = 512;

// A header may promise hours that a few bytes hold (a FLAC frame of one repeated value decodes to
// 65535 samples from a handful of bytes): reading stops here, five seconds at 48 kHz, so no input
// takes more than milliseconds.
constexpr juce::int64 maxFrames = 1 << 18;

/** Reads the input block by block from the start, as the renderer does, up to maxFrames; returns the
    frames it held. A read that fails midway is refused as the renderer refuses it. */
juce::int64 readAll (lumbra::RenderInput& input, lumbra::Levels& levels, bool& endedEarly)
{
    juce::AudioBuffer<float> block (input.numChannels(), blockSize);
    const auto length = juce::jmin (input.declaredLength(), maxFrames);
    juce::int64 pos = 0;

    while (pos < length)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) blockSize, length - pos);
        block.clear();
        const int held = input.read (block, pos, wanted);

        // The renderer writes `held` samples of the block onward: more than it asked for would be
        // read from beyond what the file gave.
        require (held >= 0 && held <= wanted, "a read returns no more frames than were asked for");
        levels.add (block, 0, held);
        pos += held;

        if (held < wanted)
        {
            endedEarly = true;
            break;
        }
    }

    return pos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static lumbra::fuzz::MemoryFile file;
    const auto path = file.hold (data, size);

    std::unique_ptr<lumbra::RenderInput> input;

    try
    {
        input = lumbra::openInput (path);
    }
    catch (const lumbra::RenderError&)
    {
        return 0;
    }

    require (input != nullptr, "an input that is not refused is opened");
    require (input->numChannels() == 1 || input->numChannels() == 2, "an opened input is mono or stereo");
    require (input->sampleRate() >= 8000.0 && input->sampleRate() <= 768000.0, "an opened input's rate is one we render at");
    require (input->declaredLength() >= 0, "an opened input declares no negative length");

    lumbra::Levels levels;
    bool endedEarly = false;
    juce::int64 held = 0;

    try
    {
        held = readAll (*input, levels, endedEarly);
    }
    catch (const lumbra::RenderError&)
    {
        return 0;
    }

    require (levels.samples == held * input->numChannels(), "every frame read was measured, in every channel");

    const auto warnings = lumbra::inputWarnings (*input, levels, path);

    // A file that held less than its header promised earns the warning that says so, and any
    // warning is a line of text a report can print.
    require (! endedEarly || warnings.size() > 0, "an input that ends before its declared length is warned about");

    for (const auto& warning : warnings)
        require (warning.isNotEmpty(), "a warning says something");

    require (lumbra::describeInput (path, input->sampleRate(), input->numChannels(), held).isNotEmpty(),
             "an opened input can be described");
    return 0;
}
