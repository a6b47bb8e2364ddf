// The built VST3 and LV2, hosted as a DAW would, give the same samples as lumbra-render with the
// same settings (or factory preset) and block size: the plug-in formats add nothing to and take
// nothing from the sound.

#include "HostFixture.h"

#include <gtest/gtest.h>

using hosting::Format;

namespace
{
struct Setting
{
    int index; // host order
    const char* id;
    const char* value;
};

struct ParityCase
{
    const char* name;
    std::vector<Setting> settings;
    const char* preset = nullptr; // a factory preset, loaded as each host loads it, before the settings
};

const ParityCase kCases[] {
    { "defaults", {} },
    { "every section, Linear", { { 2, "thr", "-24" }, { 7, "enhance", "100" }, { 10, "resamt", "6" },
                                 { 12, "resmode", "Tight" }, { 4, "lowgain", "3" } } },
    { "every section, Zero Latency", { { 2, "thr", "-30" }, { 7, "enhance", "70" }, { 10, "resamt", "4" },
                                       { 4, "lowgain", "-2" }, { 3, "below", "150" }, { 13, "phase", "Zero Latency" } } },
    { "solo, punch 0, output -6", { { 14, "solo", "Solo Low" }, { 5, "punch", "0" }, { 2, "thr", "-20" }, { 15, "out", "-6" } } },
    { "factory preset Dub Weight", {}, "Dub Weight" },
    { "factory preset Live Zero Latency, threshold moved", { { 2, "thr", "-28" } }, "Live Zero Latency" },
};

/** Loads a factory preset the way each host finds it: an LV2 host lists the bundle's presets as
    programs, a VST3 host reads the .vstpreset file. */
bool loadFactoryPreset (juce::AudioPluginInstance& plugin, Format format, const juce::String& name)
{
    if (format == Format::lv2)
    {
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
        {
            if (plugin.getProgramName (i) == name)
            {
                plugin.setCurrentProgram (i);
                return true;
            }
        }

        return false;
    }

    juce::MemoryBlock data;
    return juce::File (LUMBRA_VST3_PRESETS_PATH).getChildFile (name + ".vstpreset").loadFileAsData (data)
           && hosting::loadVstPreset (plugin, data);
}

juce::AudioBuffer<float> testSignal()
{
    // Three seconds of a bass line with a little noise, loud enough to be compressed.
    const auto rate = 48000.0;
    juce::AudioBuffer<float> b (2, 3 * 48000);
    juce::Random random (99);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        const auto bass = 0.6 * std::sin (juce::MathConstants<double>::twoPi * (i < 72000 ? 55.0 : 73.4) * t);

        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) bass * (c == 0 ? 1.0f : 0.8f) + 0.1f * (random.nextFloat() - 0.5f));
    }

    return b;
}

class Parity : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (Parity, HostedPluginMatchesTheOfflineRenderer)
{
    const testing_support::TestFolder scratch ("lumbra-parity");
    const auto& dir = scratch.folder();
    ASSERT_TRUE (dir.isDirectory());
    const auto input = dir.getChildFile ("in.wav");
    const auto signal = testSignal();
    ASSERT_TRUE (testing_support::writeWav (input, signal, 48000.0));
    const int blockSize = 512;

    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto output = dir.getChildFile ("out.wav");
        // the raw stream, as the hosted plug-in gives it
        juce::StringArray args { input.getFullPathName(), "-o", output.getFullPathName(), "--float", "-q",
                                 "--block", juce::String (blockSize), "--no-compensate" };

        for (const auto& s : c.settings)
            args.addArray ({ "--set", juce::String (s.id) + "=" + s.value });

        if (c.preset != nullptr)
            args.addArray ({ "--preset", c.preset });

        const auto run = testing_support::runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = testing_support::readAudio (output);
        ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());

        auto plugin = hosting::load (GetParam(), 48000.0, blockSize);
        ASSERT_NE (plugin, nullptr);

        if (c.preset != nullptr)
        {
            hosting::settle (*plugin);
            ASSERT_TRUE (loadFactoryPreset (*plugin, GetParam(), c.preset));
            hosting::settle (*plugin);
        }

        for (const auto& s : c.settings)
            hosting::setParameter (*plugin, GetParam(), s.index, s.value);

        // Let the wrapper deliver the settings, then start from a fresh prepare as the renderer does.
        hosting::settle (*plugin);
        plugin->prepareToPlay (48000.0, blockSize);

        // Whole blocks, the input's end padded with silence, as the renderer feeds them: the
        // "Linear" convolver rounds a whole partition in one call differently (by about 1e-7)
        // from one brought in pieces, so only the same blocks promise the same bits.
        juce::AudioBuffer<float> padded (2, (signal.getNumSamples() + blockSize - 1) / blockSize * blockSize);
        padded.clear();

        for (int ch = 0; ch < 2; ++ch)
            padded.copyFrom (ch, 0, signal, ch, 0, signal.getNumSamples());

        const auto hosted = hosting::processInBlocks (*plugin, padded, blockSize);
        plugin->releaseResources();

        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (hosted.getSample (ch, i) - rendered.getSample (ch, i)));

        EXPECT_LE (worst, 1e-6f);
        // Something audible came out: the comparison is not between two silences.
        EXPECT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Parity, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
