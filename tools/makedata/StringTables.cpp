// The string files "data/ui/*.eng": written by hand in UTF-8 under data-src/
// and copied into the data folder, then turned here into the UTF-16LE text
// with a byte-order mark that the game's string table reads. A file that
// already starts with the mark was converted by an earlier run and stays.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vnmake {

namespace {

// UTF-8 to UTF-16 units; a malformed sequence becomes U+FFFD.
std::u16string DecodeUtf8(const std::vector<uint8_t>& bytes) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07u;
    }
    if (length > 1) {
      bool valid = i + length <= bytes.size();
      for (size_t k = 1; valid && k < length; ++k) {
        valid = (bytes[i + k] & 0xC0) == 0x80;
        code = (code << 6) | (bytes[i + k] & 0x3Fu);
      }
      if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD, length = 1;
    }
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
  }
  return out;
}

}  // namespace

bool ConvertStringTables(const std::string& dataFolder) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "ui";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return true;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".eng") continue;
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(entry.path(), std::ios::binary);
      if (!in) return false;
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) continue;
    // A UTF-8 byte-order mark is dropped; the UTF-16 one replaces it.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
      bytes.erase(bytes.begin(), bytes.begin() + 3);
    const std::u16string text = u'\xFEFF' + DecodeUtf8(bytes);
    std::vector<char> out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
      out.push_back(char(unit & 0xFF));
      out.push_back(char(unit >> 8));
    }
    std::ofstream file(entry.path(), std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    if (!file) return false;
  }
  return !error;
}

}  // namespace vnmake
