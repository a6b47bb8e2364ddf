#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry points libFuzzer calls: once before the first input (optional), then once per input.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace lumbra::fuzz
{
/** Ends the run when a promise of the code under test does not hold for this input. The fuzzer
    treats the abort like a sanitizer's report: it saves the input and names it as a finding. */
inline void require (bool holds, const char* promise)
{
    if (holds)
        return;

    std::fprintf (stderr, "==lumbra-fuzz== broken promise: %s\n", promise);
    std::abort();
}
} // namespace lumbra::fuzz
