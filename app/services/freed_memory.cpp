/*
 * Trims glibc's heap on request; without glibc it does nothing.
 */
#include "app/services/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvane::app {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // 0 asks for no extra padding at the heap's top.
    malloc_trim(0);
#endif
}

} // namespace tarvane::app
