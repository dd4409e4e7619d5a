/*
 * Routes every global new and delete through malloc and free, keeping a running total of the bytes
 * each block really occupies (its usable size, which can exceed the size asked for) and the
 * highest total reached since the last mark.
 */
#include "tests/sound/HeldMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<size_t> gHeld{0};
std::atomic<size_t> gPeak{0};

void* take(size_t size) {
    // A zero-byte request still gets a block, so each new returns its own non-null pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t held = gHeld += malloc_usable_size(p);
    size_t peak = gPeak.load();
    // Raises the peak only; a failed exchange reloads it, so a larger peak set meanwhile ends the
    // loop.
    while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
    }
    return p;
}

void give(void* p) {
    if (!p)
        return;
    gHeld -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

namespace soundtest {

size_t heldBytes() {
    return gHeld.load();
}

// Restarts the peak from what is held now, so a later peak measures growth from here.
void markHeldPeak() {
    gPeak = gHeld.load();
}

size_t peakHeldBytes() {
    return gPeak.load();
}

} // namespace soundtest

void* operator new(size_t size) {
    return take(size);
}
void* operator new[](size_t size) {
    return take(size);
}
void operator delete(void* p) noexcept {
    give(p);
}
void operator delete[](void* p) noexcept {
    give(p);
}
void operator delete(void* p, size_t) noexcept {
    give(p);
}
void operator delete[](void* p, size_t) noexcept {
    give(p);
}
