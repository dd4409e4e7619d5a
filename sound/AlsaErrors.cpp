/*
 * Drops libasound's error messages by installing a handler that ignores them.
 */
#include "sound/AlsaErrors.h"

#include <alsa/asoundlib.h>

namespace sound {

namespace {
void ignore(const char*, int, const char*, int, const char*, ...) {}
} // namespace

void silenceAlsaDiagnostics() {
    snd_lib_error_set_handler(ignore);
}

} // namespace sound
