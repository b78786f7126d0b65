#pragma once
// A whole file mapped into memory as a private copy-on-write view: the file
// is opened read-only, and writes into the view (in-place conversions of the
// data) reach neither the file nor other views of it. The path goes through
// the same resolver as every other open.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat::fs {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;

  // False (and nothing held) for a missing, unreadable or empty file.
  bool Map(std::string_view path);
  void Unmap();
  uint8_t* Data() const { return m_Data; }
  size_t Size() const { return m_Size; }

 private:
  uint8_t* m_Data = nullptr;
  size_t m_Size = 0;
};

}  // namespace plat::fs
