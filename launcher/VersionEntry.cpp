/*
 * Turns the bytes of a version file into a list of entries, or into an empty list when a check
 * fails. ReadVersionFile checks the header, unpacks the bzip2 body and compares its CRC-32 before
 * ParseVersionEntries cuts it into records. Each name must pass IsConfinedEntryName, because names
 * become paths below the install folder. One bad record rejects the whole list.
 */
#include "launcher/VersionEntry.h"

#include <bzlib.h>

#include <cstring>
#include <vector>

#include "core/files/Crc32.h"
#include "platform/debug/Debug.h"

namespace {

uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Log(const char* text) {
  plat::debug::OutputDebugString(text);
}

}  // namespace

// Walks the name element by element, splitting at either separator: 'data\a.txt' gives 'data' and
// 'a.txt' and passes, while 'data\..\x' fails at its second element.
bool IsConfinedEntryName(const std::string& name, bool folder) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.find(':') != std::string::npos) return false;
  size_t from = 0;
  while (true) {
    const size_t sep = name.find_first_of("\\/", from);
    const std::string element = name.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
    // For the folder 'data\' the second round starts at 5 with nothing left. This test must come
    // before the next one, which would refuse the empty element.
    if (folder && element.empty() && sep == std::string::npos && from > 0) return true;
    if (element.empty() || element == "." || element == "..") return false;
    if (sep == std::string::npos) return true;
    from = sep + 1;
  }
}

bool ParseVersionEntries(const uint8_t* body, std::vector<std::unique_ptr<CVersionEntry>>& entries,
                         int32_t count, uint32_t rawSize) {
  entries.clear();
  size_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A count larger than the records present ends here, either with no bytes left to search or
    // with no NUL among them.
    const void* nul = at < rawSize ? std::memchr(body + at, 0, rawSize - at) : nullptr;
    if (nul == nullptr) {
      Log("Version file: entries run past the body\n");
      entries.clear();
      return false;
    }
    const size_t nameEnd = static_cast<const uint8_t*>(nul) - body;
    // nameEnd is below rawSize, so the subtraction cannot wrap. Size and CRC-32 need 4 bytes each
    // after the NUL.
    if (rawSize - nameEnd - 1 < 8) {
      Log("Version file: entries run past the body\n");
      entries.clear();
      return false;
    }
    auto entry = std::make_unique<CVersionEntry>();
    entry->SetName(reinterpret_cast<const char*>(body + at));
    entry->m_Size = static_cast<int32_t>(ReadLE32(body + nameEnd + 1));
    entry->m_Crc = ReadLE32(body + nameEnd + 5);
    // A 3-character name at offset 0 has its NUL at 3, its size at 4 to 7 and its CRC-32 at 8 to
    // 11; the next record starts at 12.
    at = nameEnd + 9;
    // Needs m_Size already set, since IsFolder reads its sign.
    if (!IsConfinedEntryName(entry->m_Name, entry->IsFolder())) {
      Log(("Version file: refused the entry name '" + entry->m_Name + "'\n").c_str());
      entries.clear();
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadVersionFile(const uint8_t* bytes, size_t size,
                     std::vector<std::unique_ptr<CVersionEntry>>& entries) {
  entries.clear();
  if (bytes == nullptr || size < 16 || ReadLE32(bytes) != kVersionMagic) {
    Log("Version file: no version header\n");
    return false;
  }
  const int32_t count = static_cast<int32_t>(ReadLE32(bytes + 4));
  const uint32_t rawSize = ReadLE32(bytes + 8);
  const uint32_t crc = ReadLE32(bytes + 12);
  if (rawSize > kMaxVersionBody) {
    Log("Version file: body too large\n");
    return false;
  }
  // The body grows as the stream delivers it, up to its declared size, so a
  // few bytes that claim a large body cost no more than they hold.
  std::vector<uint8_t> body;
  body.resize(rawSize < 65536 ? rawSize : 65536);

  bz_stream stream;
  // Null allocator pointers make bzip2 use its default malloc and free.
  std::memset(&stream, 0, sizeof(stream));
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes + 16));
  stream.avail_in = static_cast<unsigned>(size - 16 > 0xFFFFFFFFu ? 0xFFFFFFFFu : size - 16);
  uint32_t filled = 0;
  while (filled < rawSize) {
    // Doubles the buffer, with the last step cut to the declared size: 200000 bytes grow as 65536,
    // 131072, 200000. resize may move the data, so next_out is set again each round.
    if (filled == body.size()) body.resize(body.size() * 2 < rawSize ? body.size() * 2 : rawSize);
    stream.next_out = reinterpret_cast<char*>(body.data() + filled);
    stream.avail_out = static_cast<unsigned>(body.size() - filled);
    const unsigned inBefore = stream.avail_in, outBefore = stream.avail_out;
    const int status = BZ2_bzDecompress(&stream);
    filled += outBefore - stream.avail_out;
    // The normal end of the stream also leaves the loop here; the filled count below tells a
    // complete body from a short one.
    if (status != BZ_OK) break;
    // Input used up with room left over, or no progress: the stream ended
    // early. (With the room filled, more may wait inside the decompressor.)
    if (stream.avail_in == 0 && stream.avail_out > 0) break;
    if (stream.avail_in == inBefore && stream.avail_out == outBefore) break;
  }
  BZ2_bzDecompressEnd(&stream);
  if (filled != rawSize) {
    Log("Version file: the body ends before its size\n");
    return false;
  }
  // The loop may stop with the body full before bzip2 has reported the end of its stream, so this
  // CRC is the check on the content.
  if (Crc32Update(0, body.data(), static_cast<int32_t>(rawSize)) != crc) {
    Log("Version file: the body fails its CRC\n");
    return false;
  }
  return ParseVersionEntries(body.data(), entries, count, rawSize);
}
