/*
 * Synthesises stereo test signals from specs, together with the list of notes or hits they
 * contain. Each generator sizes and clears a buffer, mixes its voices into it on top of one
 * another and scales the peak at the very end, since the sum of overlapping voices is not known
 * earlier. Voices are lambdas that keep their own phase, noise and filter state and are given the
 * time since their start. Random parts run from fixed seeds, so the same spec gives the same
 * samples.
 */
#include "Generators.h"

namespace lumbra::refsignals
{
using namespace voices;

namespace
{
// Without a peak the signal keeps the level its voices add up to.
void finish (juce::AudioBuffer<float>& b, const std::optional<double>& peakDb)
{
    if (peakDb.has_value())
        normalisePeak (b, *peakDb);
}
} // namespace

Made makeKicks (const KickPatternSpec& spec)
{
    constexpr double first = 0.1;
    const auto hits = spec.velocities.size();
    Made made;
    // Lead-in, one spacing per hit and 0.1 s at the end: eight hits 0.5 s apart give 4.2 s.
    made.audio.setSize (2, samplesFor (first + (double) hits * spec.spacing + 0.1));
    made.audio.clear();
    const auto seconds = made.audio.getNumSamples() / sampleRate;

    auto seed = spec.seed;

    for (size_t k = 0; k < hits; ++k)
    {
        const Event hit { first + (double) k * spec.spacing, spec.spacing, spec.tone.endHz };
        made.events.push_back (hit);
        // The voice lasts two spacings although the event records one, so a long body rings on
        // under the next hit. Each hit takes its own seed, so noise in the kicks is not repeated.
        addVoice (made.audio, hit.start, 2.0 * spec.spacing, Kick (spec.velocities[k], spec.tone, seed++));
    }

    addVoice (made.audio, 0.0, seconds, [r = Rumble (7), level = spec.rumble] (double t) mutable { return level * r (t); });
    finish (made.audio, spec.peakDb);
    return made;
}

Made makeSubLine (const SubLineSpec& spec)
{
    Made made;
    made.audio.setSize (2, samplesFor (spec.seconds));
    made.audio.clear();

    for (const auto& note : spec.notes)
    {
        // tanh (drive x) / tanh (drive) keeps the peak at amp exactly.
        constexpr double release = 0.03;
        made.events.push_back (note.event);

        addVoice (made.audio, note.event.start, note.event.length + release,
                  [note, drive = spec.drive, phase = 0.0] (double t) mutable
                  {
                      // Runs from 0 to 1 across the glide and stays at either end outside it. A
                      // glide length of 0 keeps the starting pitch and avoids the division.
                      const auto glide = note.glideSeconds > 0.0 ? juce::jlimit (0.0, 1.0, (t - note.glideStart) / note.glideSeconds) : 0.0;
                      // The glide is even in musical intervals, not in hertz: halfway from 55 to
                      // 27.5 Hz it is at 38.9 Hz. Both pitches have to be above 0.
                      const auto hz = note.event.hz * std::pow (note.glideToHz / note.event.hz, glide);
                      // Phase is summed sample by sample because the pitch moves; a sine of pitch
                      // times t would jump during a glide. The voice therefore has to be called
                      // once per sample, in order.
                      phase += twoPi * hz / sampleRate;

                      auto env = juce::jmin (1.0, t / 0.002);

                      if (note.decay > 0.0)
                          env *= std::exp (-t / note.decay);

                      // The fade starts when the note's length is over and takes the extra time
                      // given to the voice; 15 ms in, it is at half.
                      if (t > note.event.length)
                          env *= juce::jmax (0.0, 1.0 - (t - note.event.length) / release);

                      // The drive must not be 0, which would divide 0 by 0.
                      return note.amp * env * std::tanh (drive * std::sin (phase)) / std::tanh (drive);
                  });
    }

    finish (made.audio, spec.peakDb);
    return made;
}

Made makePluckedBass (const PluckedBassSpec& spec)
{
    const auto eighth = 60.0 / spec.bpm / 2.0;
    Made made;
    made.audio.setSize (2, samplesFor (spec.seconds));
    made.audio.clear();

    // One generator supplies both the picking strength and the seed of each note's noise. Another
    // draw inside the loop would change every note after it.
    Prng picking (spec.seed);

    for (size_t n = 0; n < spec.line.size(); ++n)
    {
        // The gate shortens the sounding length but not the grid: starts stay one eighth apart,
        // 0.3125 s at 96 bpm.
        const Event note { 0.1 + (double) n * eighth, spec.gate * eighth, midiToHz (spec.line[n]) };
        made.events.push_back (note);
        auto velocity = picking.between (spec.quietest, spec.loudest);

        if (spec.pickingInDb)
            velocity = juce::Decibels::decibelsToGain (velocity);

        addVoice (made.audio, note.start, note.length + 0.02,
                  [note, velocity, pluckAt = spec.pluckAt, pluck = spec.pluck,
                   noise = Prng (picking.next()), tone = OnePole (spec.toneHz)] (double t) mutable
                  {
                      // Partials falling off as 1/k, the higher ones dying faster; plucking at
                      // 1/m of the string leaves out every m-th.
                      double string = 0.0;

                      // At most 24 partials, and none at 6 kHz or above. Notes below 250 Hz get
                      // all 24, since 24 x 250 = 6000; higher ones get fewer.
                      for (int k = 1; k <= 24 && k * note.hz < 6000.0; ++k)
                          string += std::abs (std::sin (pi * k * pluckAt)) / std::pow (k, 1.1)
                                    * std::exp (-t * (1.2 + 0.35 * std::pow (k, 1.3)))
                                    * std::sin (twoPi * k * note.hz * t);

                      const auto pick = pluck * noise.bipolar() * std::exp (-t / 0.004);
                      auto env = juce::jmin (1.0, t / 0.001);

                      if (t > note.length)
                          env *= juce::jmax (0.0, 1.0 - (t - note.length) / 0.02);

                      return velocity * env * tone.lowPass (string + pick);
                  });
    }

    finish (made.audio, spec.peakDb);
    return made;
}

Made makeSynthBass (const SynthBassSpec& spec)
{
    Made made;
    made.audio.setSize (2, samplesFor (spec.seconds));
    made.audio.clear();

    double at = 0.1;

    for (const auto& step : spec.line)
    {
        // A rest adds no event but still moves the time on below, so the notes after it keep their
        // place.
        if (step.note >= 0)
            made.events.push_back ({ at, step.steps * spec.stepSeconds * spec.gate, midiToHz (step.note) });

        at += step.steps * spec.stepSeconds;
    }

    for (const auto& note : made.events)
    {
        // Decided once per note by its start, so a note never changes wave while it sounds.
        const auto square = note.start >= spec.squareFrom;

        addVoice (made.audio, note.start, note.length + 0.02,
                  [note, square, spec, osc = BlepOscillator(), filter = SweptLowPass(), phase = 0.0] (double t) mutable
                  {
                      auto env = juce::jmin (1.0, t / 0.003) * (0.8 + 0.2 * std::exp (-t / 0.05));

                      if (t > note.length)
                          env *= juce::jmax (0.0, 1.0 - (t - note.length) / 0.02);

                      double wave;

                      if (spec.wave == SynthBassSpec::Wave::fm)
                      {
                          // The phase is not wrapped, because the modulator multiplies it: with a
                          // ratio of 1.5, a wrap by one turn would shift the modulator by half a
                          // turn and click.
                          phase += twoPi * note.hz / sampleRate;
                          // The index falls from its full value to 35% of it, from 2.5 to 0.875,
                          // so the sound starts bright and mellows.
                          const auto index = spec.fmIndex * (0.35 + 0.65 * std::exp (-t / 0.15));
                          wave = std::sin (phase + index * std::sin (spec.fmRatio * phase));
                      }
                      else
                      {
                          wave = osc.next (note.hz, square);
                      }

                      const auto cutoff = spec.cutoffHz + spec.cutoffSweepHz * std::exp (-t / spec.sweepSeconds);
                      return env * filter.process (wave, cutoff, spec.q);
                  });
    }

    finish (made.audio, spec.peakDb);
    return made;
}

Made makeMix (const MixSpec& spec)
{
    constexpr double beat = 0.5; // 120 bpm
    Made made;
    made.audio.setSize (2, samplesFor (6.0));
    made.audio.clear();
    auto& out = made.audio;

    // One counter feeds all noise sources in turn, so adding or removing a voice changes the noise
    // of those that follow.
    std::uint64_t seed = spec.seed;

    for (int b = 0; b < 12; ++b)
    {
        // Only kicks are recorded as events; the other instruments are heard in the mix but not
        // listed.
        made.events.push_back ({ b * beat, beat, spec.kickTone.endHz });
        addVoice (out, b * beat, 0.9, Kick (spec.kick, spec.kickTone, seed++));
    }

    // Snare on two and four: a 190 Hz shell tone and a burst of bright noise.
    for (int b = 1; b < 12; b += 2)
        addVoice (out, b * beat, 0.4, [level = spec.snare, noise = Prng (seed++), bright = OnePole (1500.0)] (double t) mutable
                  { return level * (0.35 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.05)
                                    + 0.45 * bright.highPass (noise.bipolar()) * std::exp (-t / 0.09)); });

    // Closed hats on the eighths, left of centre.
    for (int e = 0; e < 24; ++e)
    {
        const auto first = samplesFor (e * beat / 2.0);
        Prng noise (seed++);
        OnePole body (7000.0);

        // Hats are written directly instead of through addVoice because the channels differ in
        // level, with the right at 0.6 of the left. The bound keeps a hit inside the buffer.
        for (int i = first; i < juce::jmin (out.getNumSamples(), first + samplesFor (0.08)); ++i)
        {
            const auto v = (float) (spec.hats * body.highPass (noise.bipolar()) * std::exp (-(i - first) / sampleRate / 0.02));
            out.addSample (0, i, v);
            out.addSample (1, i, 0.6f * v);
        }
    }

    // Bass in eighths, a root per half bar: E, C, D.
    const int roots[] { 28, 28, 24, 24, 26, 26 };

    for (int e = 0; e < 24; ++e)
    {
        // Four eighths share a root and the last of them jumps an octave: e = 7 takes roots[1],
        // 28, and plays 40.
        const auto hz = midiToHz (roots[e / 4] + (e % 4 == 3 ? 12 : 0));
        // The voice fades out between 0.22 and 0.24 s, inside the 0.25 s eighth, so bass notes do
        // not overlap.
        addVoice (out, e * beat / 2.0, 0.24, [hz, spec, osc = BlepOscillator(), filter = SweptLowPass()] (double t) mutable
                  { return spec.bass * juce::jmin (1.0, t / 0.004) * juce::jmax (0.0, 1.0 - juce::jmax (0.0, t - 0.22) / 0.02)
                           * filter.process (osc.next (hz, false), spec.bassCutoffHz, 0.8); });
    }

    // Pads: a triad per bar, two detuned saws a note, one slightly to each side.
    const int chords[][3] { { 52, 55, 59 }, { 48, 52, 55 }, { 50, 54, 57 } };

    for (int bar = 0; bar < 3; ++bar)
    {
        for (auto note : chords[bar])
        {
            const auto first = samplesFor (bar * 4 * beat);
            BlepOscillator left, right;
            OnePole l1 (1200.0), l2 (1200.0), r1 (1200.0), r2 (1200.0);
            const auto hz = midiToHz (note);

            for (int i = first; i < juce::jmin (out.getNumSamples(), first + samplesFor (4 * beat)); ++i)
            {
                const auto t = (i - first) / sampleRate;
                // Fades in over 150 ms and out over the last 50 ms, reaching 0 as the bar ends, so
                // chord changes do not click.
                const auto env = juce::jmin (1.0, t / 0.15) * juce::jmin (1.0, (4 * beat - t) / 0.05);
                // Left runs 0.3% sharp and right 0.3% flat, about 5 cents each. Two one-pole
                // filters in series make the slope twice as steep, and each channel needs its own
                // pair.
                out.addSample (0, i, (float) (spec.pads * env * l2.lowPass (l1.lowPass (left.next (hz * 1.003, false)))));
                out.addSample (1, i, (float) (spec.pads * env * r2.lowPass (r1.lowPass (right.next (hz * 0.997, false)))));
            }
        }
    }

    addVoice (out, 0.0, 6.0, [r = Rumble (seed++), level = spec.rumble] (double t) mutable { return level * r (t); });

    // The bus of a finished mix: driven into a soft clipper; the harder, the louder it is delivered.
    normalisePeak (out, spec.busDriveDb);

    // Clipping works on the finished sum, so a loud kick also pushes down whatever sounds with it.
    // The drive just above decides how far into the curve the peaks reach.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, std::tanh (out.getSample (c, i)));

    // The clipper's edges otherwise leave peaks between samples that no delivered master has.
    if (spec.busLowPassHz > 0.0)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Fresh filters for each channel, so the end of the left does not leak into the start
            // of the right.
            OnePole a (spec.busLowPassHz), b (spec.busLowPassHz);

            for (int i = 0; i < out.getNumSamples(); ++i)
                out.setSample (c, i, (float) b.lowPass (a.lowPass (out.getSample (c, i))));
        }
    }

    // Clipping and low-passing have both changed the peak, so it can be set only now.
    finish (out, spec.peakDb);
    return made;
}
} // namespace lumbra::refsignals
