// A host that calls the built MV Lumbra.clap out of turn or hands it nonsense: each case is refused
// or ignored, nothing is written outside the buffers, and the plug-in goes on working. The address
// sanitizer phase (scripts/sanitize.sh) runs these against an instrumented plug-in.

#include "ClapHost.h"

#include "../support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>

using clap_test::EventList;
using clap_test::Instance;

namespace
{
// A level far above the test signals here, which peak at 0.5 or below. It is a whole number that a
// float holds exactly, so guardsIntact can compare with != and needs no tolerance.
constexpr float guard = 12345.0f;

/** A block's output in a buffer with guard samples after it, to see any write past the end. */
struct GuardedOutput
{
    // In both initialisers and in the body, frames means the parameter. That matters for buffer,
    // which is declared first and so built before the member frames has a value.
    explicit GuardedOutput (int channels, int frames) : buffer (channels, frames + 64), frames (frames)
    {
        // The clear has to come before the guards are written, or it would wipe them. It also
        // gives the block a known content of zeros, so a refused call can be recognised by a
        // magnitude of exactly 0.
        buffer.clear();

        for (int c = 0; c < channels; ++c)
            for (int i = frames; i < frames + 64; ++i)
                buffer.setSample (c, i, guard);
    }

    // Looks only at the 64 samples after the block in each channel. The block itself may hold
    // anything, so one call at the end of a test covers all the blocks rendered into the same
    // buffer.
    bool guardsIntact() const
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = frames; i < frames + 64; ++i)
                if (buffer.getSample (c, i) != guard)
                    return false;

        return true;
    }

    juce::AudioBuffer<float> buffer;
    int frames;
};

// The length is passed separately because a GuardedOutput's buffer is longer than its block. NaN
// and both infinities fail the check.
bool allFinite (const juce::AudioBuffer<float>& b, int n)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}
} // namespace

TEST (ClapWrongHost, AudioBeforeActivationOrAfterDeactivationIsRefusedUntouched)
{
    Instance p;
    ASSERT_TRUE (p.valid());
    const auto in = signals::sine (2, 256, 100.0, 48000.0, 0.5f);
    GuardedOutput out (2, 256);

    // The output still holds the constructor's zeros, so the magnitude check that follows would
    // show the 0.5 sine if it were copied through despite the error.
    EXPECT_EQ (p.processOnce (in, out.buffer, 256), CLAP_PROCESS_ERROR);
    EXPECT_EQ (out.buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_FALSE (p.plugin->start_processing (p.plugin));
    EXPECT_EQ (p.plugin->process (p.plugin, nullptr), CLAP_PROCESS_ERROR);
    // These three calls return nothing. What is checked is that they do no harm when the plug-in
    // was never activated, and that the activation after them still succeeds.
    p.plugin->reset (p.plugin);
    p.plugin->deactivate (p.plugin);
    p.plugin->stop_processing (p.plugin);

    ASSERT_TRUE (p.activate (48000.0, 256));
    EXPECT_EQ (p.processOnce (in, out.buffer, 256), CLAP_PROCESS_CONTINUE);
    p.deactivate();
    p.plugin->deactivate (p.plugin); // twice
    // Clears only the 256 samples of the block, which may hold audio from the accepted call. A
    // plain clear() would also erase the guards that the last line of the test reads.
    out.buffer.clear (0, 256);
    EXPECT_EQ (p.processOnce (in, out.buffer, 256), CLAP_PROCESS_ERROR);
    EXPECT_EQ (out.buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (out.guardsIntact());
}

TEST (ClapWrongHost, ASecondActivationIsRefusedAndTheFirstKeepsRunning)
{
    Instance p;
    ASSERT_TRUE (p.activate (48000.0, 128));
    // Goes straight to the plug-in's own function with another rate and a larger block size, so
    // that taking over either value could show in the checks below.
    EXPECT_FALSE (p.plugin->activate (p.plugin, 96000.0, 1, 4096));
    EXPECT_EQ (p.latency()->get (p.plugin), 2047u); // still prepared for 48 kHz

    // Still prepared for 128-sample blocks: a longer block is run in pieces the processor takes.
    const auto in = signals::sine (2, 1000, 100.0, 48000.0, 0.5f);
    // 1000 is no multiple of 128: seven full pieces make 896 samples and leave 104, so a short
    // last piece is exercised too.
    GuardedOutput out (2, 1000);
    EXPECT_EQ (p.processOnce (in, out.buffer, 1000), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (out.guardsIntact());
    EXPECT_TRUE (allFinite (out.buffer, 1000));

    // Rates and sizes nothing can run at are refused.
    Instance q;
    EXPECT_FALSE (q.plugin->activate (q.plugin, 0.0, 1, 512));
    // NaN compares false with everything, so a test such as rate <= 0 alone would let it through.
    EXPECT_FALSE (q.plugin->activate (q.plugin, std::nan (""), 1, 512));
    EXPECT_FALSE (q.plugin->activate (q.plugin, 48000.0, 1, 0));
    // The three refusals must leave the instance inactive, otherwise this valid activation would
    // be turned down as a second one.
    EXPECT_TRUE (q.activate (48000.0, 512));
}

TEST (ClapWrongHost, EventsOutOfRangeUnknownOrMalformedAreIgnoredOrClamped)
{
    const uint32_t block = 256;
    const auto input = signals::sine (2, (int) block * 6, 80.0, 48000.0, 0.4f);
    // run works in place, so this copy becomes the output of an undisturbed instance, and input
    // stays unprocessed for the runs that follow.
    auto reference = input;
    {
        Instance p;
        ASSERT_TRUE (p.activate (48000.0, block));
        p.run (reference, block);
    }

    Instance p;
    ASSERT_TRUE (p.activate (48000.0, block));
    const auto out = p.idOf ("Output");
    EventList junk;
    junk.value (0, 0xdeadbeef, 1.0);                 // no such parameter
    junk.value (0, out, std::nan (""));              // no number
    junk.value (0, out, std::numeric_limits<double>::infinity());
    clap_event_param_value_t shortEvent {};
    // The size field claims 8 bytes, less than the event header alone takes, although the whole
    // struct is handed over. The -6 behind it must not be used.
    shortEvent.header = { 8, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 }; // shorter than its kind
    shortEvent.param_id = out;
    shortEvent.value = -6.0;
    junk.raw (&shortEvent, sizeof (shortEvent));
    // Size, type and value are those of a proper parameter event. Only the space ID differs, so
    // the event has to be turned down by its space before its type means anything.
    clap_event_param_value_t foreign = shortEvent;
    foreign.header = { sizeof (foreign), 0, 77, CLAP_EVENT_PARAM_VALUE, 0 }; // another event space
    junk.raw (&foreign, sizeof (foreign));
    // A bare header with no note data behind it: code that read it as a full note event would run
    // past its end.
    clap_event_header_t note { sizeof (clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
    junk.raw (&note, sizeof (note));

    auto audio = input;
    p.run (audio, block, { { 1, junk } });
    EXPECT_EQ (juce::AudioBuffer<float> (audio).getMagnitude (0, audio.getNumSamples()),
               juce::AudioBuffer<float> (reference).getMagnitude (0, audio.getNumSamples()));

    // Equal peaks could still hide different samples, so the bytes are compared as well. This
    // relies on two instances giving identical output for identical input.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (c), reference.getReadPointer (c), sizeof (float) * (size_t) audio.getNumSamples()), 0);

    // Infinity was dropped and not clamped to the top of the range, and neither -6 got through.
    EXPECT_EQ (p.value (out), 0.0);

    // An offset past the block's end takes effect at its end: this block as it was, the next one
    // changes from its first sample. Events out of order count from where the block has got to.
    Instance q;
    ASSERT_TRUE (q.activate (48000.0, block));
    EventList late;
    // The events go into block 2, samples 512 to 767. This offset is cut to 256, the block's end,
    // and so is the next one, 768. The third asks for sample 5, but the block has already got to
    // its end and does not go back. All three are therefore first heard at sample 768.
    late.value (UINT32_MAX, q.idOf ("Output"), -6.0);
    late.value (block * 3, q.idOf ("Low Gain"), 6.0);
    late.value (5, q.idOf ("Threshold"), -30.0);
    auto lateAudio = input;
    q.run (lateAudio, block, { { 2, late } });

    // Stays -1 if the two outputs never differ, so events that were lost fail the comparison with
    // 768.
    int first = -1;

    for (int i = 0; i < lateAudio.getNumSamples() && first < 0; ++i)
        if (lateAudio.getSample (0, i) != reference.getSample (0, i))
            first = i;

    EXPECT_EQ (first, 3 * (int) block);
    EXPECT_EQ (q.value (q.idOf ("Output")), -6.0);
    EXPECT_EQ (q.value (q.idOf ("Threshold")), -30.0);
}

TEST (ClapWrongHost, BuffersAndListsThatAreMissingOrOddAreHandled)
{
    // One instance runs all the cases in turn without being activated again, so a case that upset
    // it would show in those after it. The refused case comes last, and the empty block after the
    // loop shows that processing still goes on.
    Instance p;
    ASSERT_TRUE (p.activate (48000.0, 256));
    const auto in = signals::sine (2, 256, 100.0, 48000.0, 0.5f);

    struct Case
    {
        const char* name;
        int inChannels, outChannels;
        bool nullInputs, nullEvents, nullChannel;
        clap_process_status expected;
    };

    const Case cases[] {
        { "mono in, stereo out", 1, 2, false, false, false, CLAP_PROCESS_CONTINUE },
        { "stereo in, mono out", 2, 1, false, false, false, CLAP_PROCESS_CONTINUE },
        { "six channels out", 2, 6, false, false, false, CLAP_PROCESS_CONTINUE },
        { "no input port", 2, 2, true, false, false, CLAP_PROCESS_CONTINUE },
        { "no event lists", 2, 2, false, true, false, CLAP_PROCESS_CONTINUE },
        { "an output channel missing", 2, 2, false, false, true, CLAP_PROCESS_ERROR },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> input (c.inChannels, 256);

        for (int ch = 0; ch < c.inChannels; ++ch)
            input.copyFrom (ch, 0, in, ch % 2, 0, 256);

        GuardedOutput out (c.outChannels, 256);
        // In the six-channel case this lands in channel 5, so the plug-in must write zeros there
        // itself; leaving the channel alone would fail the magnitude check below.
        out.buffer.setSample (c.outChannels - 1, 10, 99.0f); // anything beyond the pair ends up silent

        clap_audio_buffer_t inPort {}, outPort {};
        inPort.data32 = const_cast<float**> (input.getArrayOfWritePointers());
        inPort.channel_count = (uint32_t) c.inChannels;
        // A copy of the channel pointers, so that setting one to null leaves the buffer's own
        // pointers whole for the guard and finite checks.
        std::vector<float*> outChannels (out.buffer.getArrayOfWritePointers(), out.buffer.getArrayOfWritePointers() + c.outChannels);

        if (c.nullChannel)
            outChannels[1] = nullptr;

        outPort.data32 = outChannels.data();
        outPort.channel_count = (uint32_t) c.outChannels;

        clap_process_t block {};
        block.frames_count = 256;
        block.audio_inputs = c.nullInputs ? nullptr : &inPort;
        // The count drops to 0 together with the pointer, which describes a host with no input
        // port and not one with a broken port.
        block.audio_inputs_count = c.nullInputs ? 0 : 1;
        block.audio_outputs = &outPort;
        block.audio_outputs_count = 1;
        EventList none;
        const auto events = none.input();
        block.in_events = c.nullEvents ? nullptr : &events;
        block.out_events = nullptr;

        EXPECT_EQ (p.plugin->process (p.plugin, &block), c.expected);
        EXPECT_TRUE (out.guardsIntact());
        EXPECT_TRUE (allFinite (out.buffer, 256));

        if (c.outChannels > 2)
            EXPECT_EQ (out.buffer.getMagnitude (c.outChannels - 1, 0, 256), 0.0f);
    }

    // No audio at all, or no frames: the events still count.
    clap_process_t empty {};
    EventList e;
    // In a block of 0 frames, offset 0 is already the end, so a loop that only handles events
    // before frames_count would miss this one.
    e.value (0, p.idOf ("Output"), -3.0);
    const auto events = e.input();
    empty.in_events = &events;
    EXPECT_EQ (p.plugin->process (p.plugin, &empty), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (p.value (p.idOf ("Output")), -3.0);
}

TEST (ClapWrongHost, StatesThatAreEmptyForeignOrBrokenLeaveTheSettings)
{
    Instance p;
    const auto thr = p.idOf ("Threshold");
    p.flushValue (thr, -20.0);
    const auto good = p.save();
    ASSERT_FALSE (good.empty());

    // Carries the same parameter ID, thr, with -50 under another root element. The threshold
    // staying at -20 shows that a matching ID alone is not enough.
    const std::string foreignXml = "<?xml version=\"1.0\"?><OtherPlugin><PARAM id=\"thr\" value=\"-50\"/></OtherPlugin>";
    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (foreignXml), foreignBlock);
    auto* f = static_cast<const unsigned char*> (foreignBlock.getData());

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool accepted; // what load answers
    };

    // The start of the block survives, so its stored length promises more than the bytes that
    // follow.
    auto truncated = good;
    truncated.resize (good.size() / 2);
    auto wrongMagic = good;
    wrongMagic[0] = 'X';
    std::vector<unsigned char> noise (5000);

    // Computed from the index, so the bytes are the same on every run; for example, i = 1 gives
    // 187.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (unsigned char) ((i * 2654435761u) >> 13);

    const Case cases[] {
        { "empty", {}, false },
        { "another plug-in's", { f, f + foreignBlock.getSize() }, true },
        { "cut in half", truncated, true },
        { "wrong magic", wrongMagic, true },
        { "noise", noise, true },
        { "one byte", { 'V' }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The answer tells whether bytes were read, not whether settings were found in them: only
        // the empty stream is refused, while foreign and damaged bytes are accepted and change
        // nothing.
        EXPECT_EQ (p.load (c.bytes), c.accepted);
        EXPECT_EQ (p.value (thr), -20.0);
        // Compares the whole saved state, so a change to a setting other than the threshold would
        // show too.
        EXPECT_EQ (p.save(), good);
    }

    // A stream that fails, or claims more than it was asked for, is refused.
    const clap_istream_t failing { nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; } };
    // Returns size + 10, so a reader that took the count at its word would move past the end of
    // its own buffer.
    const clap_istream_t lying { nullptr, [] (const clap_istream_t*, void*, uint64_t size) -> int64_t { return (int64_t) size + 10; } };
    EXPECT_FALSE (p.state()->load (p.plugin, &failing));
    EXPECT_FALSE (p.state()->load (p.plugin, &lying));
    EXPECT_FALSE (p.state()->load (p.plugin, nullptr));
    // Accepts no bytes and reports no error. A save that kept retrying until everything was
    // written would never return.
    const clap_ostream_t full { nullptr, [] (const clap_ostream_t*, const void*, uint64_t) -> int64_t { return 0; } };
    EXPECT_FALSE (p.state()->save (p.plugin, &full));
    EXPECT_EQ (p.value (thr), -20.0);

    // Unknown extensions and ids are answered with nothing.
    EXPECT_EQ (p.plugin->get_extension (p.plugin, "clap.note-ports"), nullptr);
    EXPECT_EQ (p.plugin->get_extension (p.plugin, nullptr), nullptr);
}

TEST (ClapWrongHost, DeinitWhileAnInstanceLivesLeavesItWorking)
{
    const auto& library = clap_test::Library::get();
    ASSERT_NE (library.entry, nullptr);

    {
        Instance p (true);
        p.flushValue (p.idOf ("Phase"), 1.0); // no latency: the first block already sounds
        ASSERT_TRUE (p.activate (48000.0, 256));
        // The instance is used, and then destroyed at the end of this scope, while the library is
        // deinitialised. The scope has to close before init is called again, or its destruction
        // would no longer be part of the test.
        library.entry->deinit();

        const auto in = signals::sine (2, 256, 100.0, 48000.0, 0.5f);
        GuardedOutput out (2, 256);
        EXPECT_EQ (p.processOnce (in, out.buffer, 256), CLAP_PROCESS_CONTINUE);
        // Anything above 0 shows that the block was really processed, not just answered with the
        // right status over silence.
        EXPECT_GT (out.buffer.getMagnitude (0, 256), 0.0f);
        char text[32] {};
        EXPECT_TRUE (p.params()->value_to_text (p.plugin, p.idOf ("Phase"), 1.0, text, sizeof (text)));
        EXPECT_STREQ (text, "Zero Latency");
    }

    // The host starts over: instances come as before.
    ASSERT_TRUE (library.entry->init (""));
    Instance q;
    EXPECT_TRUE (q.valid());
}
