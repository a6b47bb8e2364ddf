// Changes made by a host to the built VST3 and LV2 make no click of their own: the same probe as
// the in-process glide tests, through the wrappers, with the host's parameter calls.

#include "HostFixture.h"
#include "../support/ClickProbe.h"

#include <gtest/gtest.h>

using hosting::Format;

namespace
{
class HostGlides : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostGlides, ChangesMadeByTheHostDoNotClick)
{
    struct Case
    {
        const char* name;
        int index;            // host order
        const char *from, *to;
        double limitDb;
    };

    // Threshold -24 dB, enhance 60 %, resonance 6 dB around each change.
    const Case cases[] { { "Low Gain 0 -> +12 dB", 4, "0", "12", -80 },
                         { "Bypass on", 0, "Active", "Bypass", -80 },
                         { "Phase Linear -> Zero Latency", 13, "Linear", "Zero Latency", -60 } };
    constexpr int blockSize = 512;
    auto render = [&] (const Case& c, bool change)
    {
        const auto in = click_probe::sine();
        auto plugin = hosting::load (GetParam(), click_probe::rate, blockSize);

        if (plugin == nullptr)
            return in;

        plugin->setRateAndBufferSizeDetails (click_probe::rate, blockSize);
        plugin->prepareToPlay (click_probe::rate, blockSize);

        hosting::setParameter (*plugin, GetParam(), 2, "-24");
        hosting::setParameter (*plugin, GetParam(), 7, "60");
        hosting::setParameter (*plugin, GetParam(), 10, "6");
        hosting::setParameter (*plugin, GetParam(), c.index, c.from);
        hosting::settle (*plugin);

        const auto changeBlock = click_probe::changeAt / blockSize * blockSize;
        const auto out = hosting::processInBlocks (*plugin, in, blockSize, [&] (int pos)
        {
            if (change && pos == changeBlock)
                hosting::setParameter (*plugin, GetParam(), c.index, c.to);

            return false;
        });

        plugin->releaseResources();
        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto changeBlock = click_probe::changeAt / blockSize * blockSize;
        const auto changed = render (c, true);
        const auto unchanged = render (c, false);

        // The change reached the plug-in: after it the output is another one.
        float difference = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = changeBlock; i < changed.getNumSamples(); ++i)
                difference = juce::jmax (difference, std::abs (changed.getSample (ch, i) - unchanged.getSample (ch, i)));

        EXPECT_GT (difference, 0.05f);
        EXPECT_LE (click_probe::clickDb (changed, changeBlock), c.limitDb);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostGlides, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
