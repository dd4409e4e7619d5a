// Numbers written as text in ASCII files, read exactly as strtod and strtoll read them (C locale),
// with the common plain forms taken on a fast path.
#pragma once

#include <cstdint>

namespace fbx::recordio {

// Reads a real from the start of [s, e) like strtod; false when strtod would convert nothing.
bool readReal(const char* s, const char* e, double& out);

// Reads a base-10 integer from the start of [s, e) like strtoll (saturating, 0 when nothing converts).
int64_t readInteger(const char* s, const char* e);

} // namespace fbx::recordio
