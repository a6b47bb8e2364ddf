#pragma once

// Counts the allocations and mutex locks a thread makes while it is watched. A program that links
// ThreadWatch.cpp replaces the C allocator and pthread_mutex_lock for its whole process with
// versions that forward to the C library and count calls made on a watched thread; operator new,
// JUCE's HeapBlock, FFTW and code in a loaded plug-in all end in them. Sanitizers bring their own
// allocator, so such a program is left out of sanitizer builds.

namespace thread_watch
{
/** Watches the calling thread from construction to destruction, counting from zero. */
struct Watch
{
    Watch();
    ~Watch();
    Watch (const Watch&) = delete;
    Watch& operator= (const Watch&) = delete;
};

/** What the calling thread counted since its last Watch began. */
int allocations();
int locks();
} // namespace thread_watch
