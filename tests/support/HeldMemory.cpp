/*
 * Replaces the global operator new and delete so that each block adds its usable size to a running
 * total when allocated and subtracts it when freed. The peak rises whenever the total passes it,
 * and markHeldPeak restarts the peak from the current total.
 */
#include "tests/support/HeldMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<size_t> gHeld{0};
std::atomic<size_t> gPeak{0};

void* counted(void* p) {
    if (!p)
        throw std::bad_alloc();
    const size_t held = gHeld += malloc_usable_size(p);
    size_t peak = gPeak.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once another thread has
    // already raised the peak to at least this total.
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

namespace bltest {

size_t heldBytes() {
    return gHeld.load();
}

void markHeldPeak() {
    gPeak = gHeld.load();
}

size_t peakHeldBytes() {
    return gPeak.load();
}

} // namespace bltest

void* operator new(size_t size) {
    return counted(std::malloc(size ? size : 1));
}
void* operator new[](size_t size) {
    return counted(std::malloc(size ? size : 1));
}
void* operator new(size_t size, std::align_val_t align) {
    const size_t a = size_t(align);
    // aligned_alloc is given a size rounded up to a multiple of the alignment: 10 bytes at
    // alignment 16 become (10 + 15) / 16 * 16 = 16.
    return counted(std::aligned_alloc(a, (size + a - 1) / a * a));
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
void operator delete(void* p, std::align_val_t) noexcept {
    give(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    give(p);
}
