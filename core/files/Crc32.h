#pragma once
// CRC-32 over the polynomial 0x04C11DB7, most significant bit first, without
// reflection and without initial or final inversion. A sum over several
// pieces continues by passing the previous result as the next start value.

#include <cstdint>

void Crc32BuildTable();
// Table entry for a byte value (the table is built on first use).
uint32_t Crc32TableEntry(uint8_t index);
uint32_t Crc32Update(uint32_t start, const void* data, int32_t length);
// What Crc32Update(start, data, length) gives, from the data's own CRC (from
// 0) and its length alone: a sum kept for bytes read earlier continues
// without reading them again.
uint32_t Crc32Continue(uint32_t start, uint32_t dataCrc, uint64_t length);
// CRC (from 0) of one file, or of every file matching a wildcard pattern in
// case-insensitive name order; 0 when nothing can be read.
uint32_t Crc32OfFiles(const char* pathOrPattern, uint32_t chunkSize);
