#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace lumbra
{
using Design = std::array<float, 6>;        // b0, b1, b2, a0, a1, a2, as the framework's designers give them
using PreciseDesign = std::array<double, 6>; // the same, designed in double precision

/** One second-order section of the bass band's filters. Given a single-precision design it runs
    exactly the framework's processSample for a second-order filter, operation for operation in the
    same order (the build turns off fused multiply-adds, so no compiler merges two of them), with
    its state kept here; given a double-precision design it runs the same transposed direct form II
    with double coefficients and state. A design of either kind is written in place, so a section
    that moves allocates nothing. */
class Section : public juce::dsp::IIR::Filter<float>
{
public:
    using Single = juce::dsp::IIR::Filter<float>;

    /** Clears the state of both forms; the coefficients stay. */
    void reset() noexcept
    {
        z1 = z2 = 0.0f;
        s1 = s2 = 0.0;
    }

    float processSample (float x) noexcept
    {
        if (precise)
            return (float) step ((double) x);

        const auto* c = coefficients->getRawCoefficients();
        const auto y = x * c[0] + z1;
        z1 = x * c[1] - y * c[3] + z2;
        z2 = x * c[2] - y * c[4];
        return y;
    }

    /** Runs the section over a block in place, each sample as processSample does it, with the
        state in registers. */
    void process (float* data, int numSamples) noexcept
    {
        if (precise)
        {
            for (int i = 0; i < numSamples; ++i)
                data[i] = (float) step ((double) data[i]);

            return;
        }

        const auto* c = coefficients->getRawCoefficients();
        const auto c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
        auto v1 = z1, v2 = z2;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];
            const auto y = x * c0 + v1;
            v1 = x * c1 - y * c3 + v2;
            v2 = x * c2 - y * c4;
            data[i] = y;
        }

        z1 = v1;
        z2 = v2;
    }

    /** A single-precision design, normalised exactly as a new coefficient set made from it would be.
        A section that ran in double precision carries its state over, so the signal goes on. */
    void setDesign (const Design& design) noexcept
    {
        *coefficients = design;

        if (precise)
        {
            z1 = (float) s1;
            z2 = (float) s2;
        }

        precise = false;
    }

    /** A double-precision design. The coefficient set gets its rounding, for readers of the design. */
    void setDesign (const PreciseDesign& design) noexcept
    {
        const auto a0 = design[3];
        b0 = design[0] / a0;
        b1 = design[1] / a0;
        b2 = design[2] / a0;
        a1 = design[4] / a0;
        a2 = design[5] / a0;
        *coefficients = Design { (float) design[0], (float) design[1], (float) design[2],
                                 (float) design[3], (float) design[4], (float) design[5] };

        if (! precise)
        {
            s1 = z1;
            s2 = z2;
        }

        precise = true;
    }

    bool isDoublePrecision() const noexcept { return precise; }

    /** The single-precision state, for running the section elsewhere and handing it back. */
    std::array<float, 2> singleState() const noexcept { return { z1, z2 }; }
    void setSingleState (std::array<float, 2> values) noexcept
    {
        z1 = values[0];
        z2 = values[1];
    }

private:
    friend class SectionLanes;
    friend class SectionPair;

    double step (double x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    float z1 = 0.0f, z2 = 0.0f; // single-precision state
    bool precise = false;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

using Filter = Section;
using FilterPair = std::array<Filter, 2>; // left, right
using CoefficientsPtr = juce::dsp::IIR::Coefficients<float>::Ptr;

/** Gives a filter a second-order coefficient set of its own (pass-through) and clears its state.
    Designs are then written into that set, so a filter that moves allocates nothing. */
inline void ownSecondOrder (Filter& filter)
{
    filter.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    filter.setDesign (Design { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
    filter.reset();
}

/** Writes a design into the filter's own coefficient set; the filter's state carries on. */
inline void setDesign (Filter& filter, const Design& design) noexcept { filter.setDesign (design); }
inline void setDesign (Filter& filter, const PreciseDesign& design) noexcept { filter.setDesign (design); }

/** Runs a filter over a block in place. */
inline void runFilter (Filter& filter, float* data, int numSamples) noexcept { filter.process (data, numSamples); }

/** A filter and the signal it runs over, in place. */
struct FilterRun
{
    Filter& filter;
    float* data;
};

/** Runs several filters over a block, a short chunk at a time, in the order given: a cascade on
    one signal is listed in signal order, and the other channel's cascade interleaved with it. A
    filter's recursion leaves the processor waiting between samples; running independent ones
    chunk by chunk lets it work on them together. Each filter's arithmetic is unchanged. */
inline void runFilters (std::initializer_list<FilterRun> runs, int numSamples) noexcept
{
    constexpr int chunk = 32;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto num = juce::jmin (chunk, numSamples - start);

        for (const auto& r : runs)
            runFilter (r.filter, r.data + start, num);
    }
}

/** Four sections side by side, one in each lane of a 128-bit register (SSE on x86, NEON on ARM).
    Every lane does exactly the single-precision arithmetic of Section::processSample, in the same
    order, so its output is bit for bit its section's own. The sections' coefficients and states
    are loaded when the lanes are made and the states written back when they go; a lane without a
    section holds zeros and stays silent. */
class SectionLanes
{
public:
    using Vec = float __attribute__ ((vector_size (16)));
    using Mask = std::int32_t __attribute__ ((vector_size (16)));

    explicit SectionLanes (std::array<Section*, 4> lanes) noexcept : sections (lanes)
    {
        for (int k = 0; k < 4; ++k)
        {
            if (sections[(size_t) k] == nullptr)
                continue;

            const auto& section = *sections[(size_t) k];
            const auto* c = section.coefficients->getRawCoefficients();
            b0[k] = c[0];
            b1[k] = c[1];
            b2[k] = c[2];
            a1[k] = c[3];
            a2[k] = c[4];
            z1[k] = section.z1;
            z2[k] = section.z2;
        }
    }

    ~SectionLanes()
    {
        for (int k = 0; k < 4; ++k)
        {
            if (sections[(size_t) k] != nullptr)
            {
                sections[(size_t) k]->z1 = z1[k];
                sections[(size_t) k]->z2 = z2[k];
            }
        }
    }

    /** One sample in every lane. */
    Vec step (Vec x) noexcept
    {
        const auto y = x * b0 + z1;
        z1 = x * b1 - y * a1 + z2;
        z2 = x * b2 - y * a2;
        return y;
    }

    /** One sample in the active lanes; the others keep their state. */
    Vec step (Vec x, Mask active) noexcept
    {
        const auto y = x * b0 + z1;
        z1 = select (active, x * b1 - y * a1 + z2, z1);
        z2 = select (active, x * b2 - y * a2, z2);
        return y;
    }

private:
    static Vec select (Mask m, Vec a, Vec b) noexcept { return (Vec) (((Mask) a & m) | ((Mask) b & ~m)); }

    std::array<Section*, 4> sections;
    Vec b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, z1 {}, z2 {};

    JUCE_DECLARE_NON_COPYABLE (SectionLanes)
};

/** Two double-precision sections side by side, one in each lane of a 128-bit register (SSE2 on
    x86, NEON on ARM): the same section of the left and the right channel. Every lane does exactly
    the arithmetic of Section::processSample in double precision, in the same order, so its output
    is bit for bit its section's own. States are loaded when the pair is made and written back when
    it goes; a lane without a section holds zeros and stays silent. */
class SectionPair
{
public:
    using Vec = double __attribute__ ((vector_size (16)));

    explicit SectionPair (std::array<Section*, 2> lanes) noexcept : sections (lanes)
    {
        for (int k = 0; k < 2; ++k)
        {
            if (const auto* section = sections[(size_t) k])
            {
                b0[k] = section->b0;
                b1[k] = section->b1;
                b2[k] = section->b2;
                a1[k] = section->a1;
                a2[k] = section->a2;
                z1[k] = section->s1;
                z2[k] = section->s2;
            }
        }
    }

    ~SectionPair()
    {
        for (int k = 0; k < 2; ++k)
        {
            if (auto* section = sections[(size_t) k])
            {
                section->s1 = z1[k];
                section->s2 = z2[k];
            }
        }
    }

    Vec step (Vec x) noexcept
    {
        const auto y = x * b0 + z1;
        z1 = x * b1 - y * a1 + z2;
        z2 = x * b2 - y * a2;
        return y;
    }

    /** Both lanes' outputs as the next sections take them: in single precision, as a block passes
        from one section run on its own to the next. */
    static Vec handOn (Vec y) noexcept
    {
        using Floats = float __attribute__ ((vector_size (8)));
        auto rounded = __builtin_convertvector (y, Floats);

        // The round trip through single precision is the point: this keeps the compiler from
        // folding it away (GCC 12 did, inlined between two steps). On x86 the barrier holds a full
        // 128-bit register, the only size clang gives an SSE register for.
       #if defined(__x86_64__) || defined(__i386__)
        using Floats4 = float __attribute__ ((vector_size (16)));
        auto held = __builtin_shufflevector (rounded, rounded, 0, 1, 0, 1);
        static_assert (sizeof (held) == sizeof (Floats4));
        asm ("" : "+x"(held));
        rounded = __builtin_shufflevector (held, held, 0, 1);
       #elif defined(__aarch64__)
        asm ("" : "+w"(rounded));
       #endif

        return __builtin_convertvector (rounded, Vec);
    }

private:
    std::array<Section*, 2> sections;
    Vec b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, z1 {}, z2 {};

    JUCE_DECLARE_NON_COPYABLE (SectionPair)
};

/** Runs a network of sections in the lanes of two registers, one per channel, where a lane may
    take its input from another lane's output of the step before: the second section of a cascade
    then works on the sample before the one the first is on, and the whole network costs about one
    section's recursion per sample. The Network gives how many samples each lane is behind the
    input (`delays`, the last of them `skew`), builds a step's inputs from the previous outputs and
    the new input sample (`feed`) and writes the finished samples (`emit`). At the ends of a block
    the lanes that have no sample yet, or no more, keep their state, so a run leaves every section
    exactly where running it on its own would. */
template <typename Network>
void runPipelined (SectionLanes& left, SectionLanes& right, Network& network, const float* inL, const float* inR,
                   int numSamples) noexcept
{
    using Vec = SectionLanes::Vec;
    using Mask = SectionLanes::Mask;
    constexpr int skew = Network::skew;
    const Mask delays = Network::delays();
    Vec yL {}, yR {};

    const auto edgeStep = [&] (int t)
    {
        const auto inside = t < numSamples;
        const Mask position = t - delays;
        const Mask active = (position >= 0) & (position < numSamples);
        yL = left.step (Network::feed (yL, inside ? inL[t] : 0.0f), active);
        yR = right.step (Network::feed (yR, inside ? inR[t] : 0.0f), active);
        network.template emit<true> (yL, yR, t, numSamples);
    };

    int t = 0;

    for (; t < juce::jmin (skew, numSamples); ++t)
        edgeStep (t);

    for (; t < numSamples; ++t)
    {
        yL = left.step (Network::feed (yL, inL[t]));
        yR = right.step (Network::feed (yR, inR[t]));
        network.template emit<false> (yL, yR, t, numSamples);
    }

    for (; t < numSamples + skew; ++t)
        edgeStep (t);
}

/** A cascade of `stages` sections per channel in the lanes, in place. */
template <int stages>
struct CascadeNetwork
{
    static constexpr int skew = stages - 1;
    static SectionLanes::Mask delays() noexcept { return SectionLanes::Mask { 0, 1, 2, 3 }; }

    static SectionLanes::Vec feed (SectionLanes::Vec y, float x) noexcept
    {
        return __builtin_shufflevector (y, SectionLanes::Vec { x, 0.0f, 0.0f, 0.0f }, 4, 0, 1, 2);
    }

    template <bool atEdge>
    void emit (SectionLanes::Vec yL, SectionLanes::Vec yR, int t, int numSamples) noexcept
    {
        if (atEdge && (t < skew || t - skew >= numSamples))
            return;

        left[t - skew] = yL[skew];
        right[t - skew] = yR[skew];
    }

    float* left;
    float* right;
};

/** How many of the sections run in double precision. */
inline size_t countDoublePrecision (std::initializer_list<std::reference_wrapper<Filter>> filters) noexcept
{
    size_t count = 0;

    for (auto& f : filters)
        count += f.get().isDoublePrecision() ? 1u : 0u;

    return count;
}

/** Runs a cascade of sections on each channel, in signal order, in place: three or four sections
    a channel run in the lanes, one register per channel; other lengths and double-precision
    sections run one after another. */
inline void runCascades (std::initializer_list<std::reference_wrapper<Filter>> left,
                         std::initializer_list<std::reference_wrapper<Filter>> right,
                         float* dataL, float* dataR, int numSamples) noexcept
{
    jassert (left.size() == right.size());
    const auto stages = (int) left.size();
    if (countDoublePrecision (left) + countDoublePrecision (right) != 0 || stages < 3 || stages > 4)
    {
        for (size_t k = 0; k < left.size(); ++k)
            runFilters ({ { left.begin()[k], dataL }, { right.begin()[k], dataR } }, numSamples);

        return;
    }

    std::array<Section*, 4> l {}, r {};

    for (size_t k = 0; k < left.size(); ++k)
    {
        l[k] = &left.begin()[k].get();
        r[k] = &right.begin()[k].get();
    }

    SectionLanes lanesL (l), lanesR (r);

    if (stages == 3)
    {
        CascadeNetwork<3> network { dataL, dataR };
        runPipelined (lanesL, lanesR, network, dataL, dataR, numSamples);
    }
    else
    {
        CascadeNetwork<4> network { dataL, dataR };
        runPipelined (lanesL, lanesR, network, dataL, dataR, numSamples);
    }
}

/** One or two double-precision filters, each on a signal of its own in place, side by side in
    the lanes of one register. */
inline void runPairSideBySide (std::initializer_list<FilterRun> runs, int numSamples) noexcept
{
    jassert (runs.size() >= 1 && runs.size() <= 2);
    const auto& first = runs.begin()[0];
    const auto* second = runs.size() > 1 ? &runs.begin()[1] : nullptr;
    SectionPair pair ({ &first.filter, second != nullptr ? &second->filter : nullptr });

    if (second == nullptr)
    {
        for (int t = 0; t < numSamples; ++t)
            first.data[t] = (float) pair.step (SectionPair::Vec { first.data[t], 0.0 })[0];

        return;
    }

    for (int t = 0; t < numSamples; ++t)
    {
        const auto y = pair.step (SectionPair::Vec { first.data[t], second->data[t] });
        first.data[t] = (float) y[0];
        second->data[t] = (float) y[1];
    }
}

/** Up to four filters, each on a signal of its own in place, side by side in the lanes of one
    register: single-precision ones four to a register, double-precision ones two. Filters that mix
    precisions, and more than two in double precision, run one after another. */
inline void runSideBySide (std::initializer_list<FilterRun> runs, int numSamples) noexcept
{
    jassert (runs.size() <= 4);
    size_t precise = 0;

    for (const auto& r : runs)
        precise += r.filter.isDoublePrecision() ? 1u : 0u;

    if (precise != 0 && precise == runs.size() && precise <= 2)
    {
        runPairSideBySide (runs, numSamples);
        return;
    }

    if (precise != 0 || runs.size() > 4)
    {
        runFilters (runs, numSamples);
        return;
    }

    std::array<Section*, 4> sections {};
    std::array<float*, 4> data {};
    size_t used = 0;

    for (const auto& r : runs)
    {
        sections[used] = &r.filter;
        data[used++] = r.data;
    }

    SectionLanes lanes (sections);

    const auto run = [&] (auto numLanes)
    {
        constexpr int n = decltype (numLanes)::value;

        for (int t = 0; t < numSamples; ++t)
        {
            SectionLanes::Vec x {};

            for (int k = 0; k < n; ++k)
                x[k] = data[(size_t) k][t];

            const auto y = lanes.step (x);

            for (int k = 0; k < n; ++k)
                data[(size_t) k][t] = y[k];
        }
    };

    switch (used)
    {
        case 1: run (std::integral_constant<int, 1>()); break;
        case 2: run (std::integral_constant<int, 2>()); break;
        case 3: run (std::integral_constant<int, 3>()); break;
        case 4: run (std::integral_constant<int, 4>()); break;
        default: break;
    }
}

/** Frequency knobs move in 1 Hz steps; half a hertz of slack keeps automation noise from
    redesigning filters (and the kernel) on every block. */
inline bool movedBeyondHalfHertz (float now, float designed) { return std::abs (now - designed) > 0.5f; }

/** Fraction of the previous value a one-pole smoother keeps per sample for a time constant. */
inline float smoothingCoefficient (float seconds, float rate) { return std::exp (-1.0f / (seconds * rate)); }

/** The framework's conversion with its -100 dB floor, so a fully closed gain is exactly 0. 0 dB,
    the compressor at rest, is exactly 1 without the power function. */
inline float dbToGain (float db) { return db == 0.0f ? 1.0f : juce::Decibels::decibelsToGain (db); }
} // namespace lumbra
