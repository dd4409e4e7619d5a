#pragma once

namespace sound {

// Keeps libasound's own diagnostics off standard error. Without a sound card it writes a line for
// each step of its configuration that fails while SDL looks for a device; the library's one
// warning about the missing device says what matters.
void silenceAlsaDiagnostics();

} // namespace sound
