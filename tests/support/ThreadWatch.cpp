#include "ThreadWatch.h"

#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool watched = false;
thread_local int allocationCount = 0;
thread_local int lockCount = 0;

inline void noteAllocation()
{
    if (watched)
        ++allocationCount;
}
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void free (void* p) { __libc_free (p); }

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = (Lock) dlvsym (RTLD_NEXT, "pthread_mutex_lock", "GLIBC_2.2.5");

    if (watched)
        ++lockCount;

    return real (mutex);
}
}

namespace thread_watch
{
Watch::Watch()
{
    allocationCount = lockCount = 0;
    watched = true;
}

Watch::~Watch() { watched = false; }

int allocations() { return allocationCount; }
int locks() { return lockCount; }
} // namespace thread_watch
