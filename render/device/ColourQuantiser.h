#pragma once
// The pieces of the texture data codings that work on colours and bytes:
// colour quantisation to a palette of at most 255 colours, palette runs
// (transparent stretches that keep their neighbours' colours), run-length
// coding of the alpha plane, and the channel split and merge around JPEG.

#include <cstddef>
#include <cstdint>
#include <vector>

// Bit position of an 8-bit channel mask: 8 for 0xFF00, 16 for 0xFF0000,
// 24 for 0xFF000000, else 0.
uint32_t ChannelShift(uint32_t mask);

// Squared distance of two colours for the quantiser: blue, green and red
// squared, plus an alpha term that keeps fully transparent or opaque colours
// apart from all others.
int32_t QuantiseDistance(uint32_t a, uint32_t b);

// At most maximum colours standing for the texels (alpha below 16 is not
// counted); merges the least costly colour into its nearest one until few
// enough are left. Logs each new merge cost.
std::vector<uint32_t> QuantiseColours(const uint32_t* texels, size_t count, uint32_t maximum);

// The palette entry nearest to a colour (ties keep the lower index).
uint32_t NearestPaletteIndex(uint32_t colour, const uint32_t* palette, uint32_t count);

// Length (at most 123) of the run of texels from the first one that share
// its transparency (alpha below 16).
uint32_t TransparencyRunLength(const uint32_t* texels, size_t count);

// Appends the run codes of one level.
void PaletteRunEncode(const uint32_t* texels, size_t count, const uint32_t* palette, uint32_t paletteCount,
                      std::vector<uint8_t>& out);
// Expands run codes into at most count texels; false when a code is cut
// short or names an index beyond the palette.
bool PaletteRunDecode(const uint8_t* codes, size_t size, uint32_t* texels, size_t count,
                      const uint32_t* palette, uint32_t paletteCount);

// (value, count) byte pairs, count 1..255.
std::vector<uint8_t> RunLengthEncodeBytes(const uint8_t* bytes, size_t count);

// Alpha plane: u32 n and n bytes, raw when the pairs would not be shorter.
void WriteAlphaPlane(const uint8_t* alphas, size_t pixels, std::vector<uint8_t>& out);
// Reads the plane at data[position, end) into pixels bytes (missing bytes
// 0). Answers the plane's size in the file (4 + n), or 0 when it does not
// fit.
size_t ReadAlphaPlane(const uint8_t* data, size_t position, size_t end, std::vector<uint8_t>& alphas,
                      size_t pixels);
