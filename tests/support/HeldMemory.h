#pragma once
// The bytes this program holds through operator new (every standard container), and the most it
// held since a mark: for tests and benchmarks of what a load holds at its peak. Linking
// HeldMemory.cpp replaces the global operator new and delete.
#include <cstddef>

namespace bltest {

size_t heldBytes();
// Starts a new peak from what is held now.
void markHeldPeak();
size_t peakHeldBytes();

} // namespace bltest
