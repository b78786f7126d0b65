#pragma once
// What the resource table asks of the sound code's sound files: a CWaveFile
// loaded from a whole ".wav" file in memory (CSoundFile::Load with the bytes
// and their size), a COggFile that opens its file itself (Load with the path
// and 0), and their deletion. The table keeps the object whatever Load
// reported.
//
// Stand-in until sound files exist: a sound keeps the name it was loaded from
// and its size.

#include <cstdint>

class CWaveFile;
class COggFile;

CWaveFile* CreateWaveFile(const char* fileName, const uint8_t* bytes, uint32_t size);
void DeleteWaveFile(CWaveFile* sound);
COggFile* CreateOggFile(const char* fileName);
void DeleteOggFile(COggFile* sound);

// The file a sound was loaded from (for diagnostics and tests).
const char* GetWaveFileName(const CWaveFile* sound);
const char* GetOggFileName(const COggFile* sound);
