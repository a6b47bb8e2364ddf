#pragma once

namespace lumbra
{
/** Whether the processor this runs on has AVX; false on other processor families. For choosing,
    once as the library loads, the passes built for AVX in files of their own. */
inline bool processorHasAvx() noexcept
{
   #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
   #else
    return false;
   #endif
}
} // namespace lumbra
