#pragma once
// Ogg Vorbis encoding through libvorbisenc, used by the stand-in music generator and by tests
// that need small Ogg files.
#include <cstddef>
#include <string>

namespace music {

// Encodes interleaved float samples (channels per frame, -1..1) as Ogg Vorbis with the VBR
// quality given (-0.1 to 1), played `times` times over. The same input always gives the same bytes.
// Throws std::runtime_error when the encoder refuses the parameters.
std::string encodeOggVorbis(const float* interleaved, size_t frames, int channels, int sampleRate,
                            float quality, const std::string& title = {}, size_t times = 1);

// Writes bytes to a file; throws std::runtime_error naming the path when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

} // namespace music
