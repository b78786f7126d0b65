#pragma once
// Ogg Vorbis encoding of 16-bit samples in memory, for the demo data's music
// and the tests' streams. The serial number is given, so that the same
// samples always give the same bytes.

#include <cstdint>
#include <vector>

// Interleaved samples, frames x channels of them; quality -0.1 .. 1. Empty
// when the encoder refuses the format.
std::vector<uint8_t> EncodeVorbis(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                                  float quality, int serial);
