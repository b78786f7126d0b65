/*
 * Maps a whole file through File and owns the view until Unmap, a new Map or destruction releases
 * it, with a move handing over pointer and size together.
 */
#include "platform/fs/FileMapping.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "platform/fs/FileSystem.h"

namespace plat::fs {

FileMapping::~FileMapping() {
  Unmap();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)), m_Size(std::exchange(other.m_Size, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    Unmap();
    // The source is left empty, so its destructor does not unmap the view a second time.
    m_Data = std::exchange(other.m_Data, nullptr);
    m_Size = std::exchange(other.m_Size, 0);
  }
  return *this;
}

bool FileMapping::Map(std::string_view path) {
  Unmap();
  File file;
  if (!file.Open(path, Access::Read, Disposition::OpenExisting)) return false;
  const int64_t size = file.Size();
  // An empty file cannot be mapped.
  if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return false;
  // A private mapping may be writable although the descriptor is read-only, because written pages
  // become copies.
  void* view = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, file.Descriptor(), 0);
  if (view == MAP_FAILED) return false;
  // The view keeps the file's pages; the descriptor closes with the file.
  m_Data = static_cast<uint8_t*>(view);
  m_Size = static_cast<size_t>(size);
  return true;
}

void FileMapping::Unmap() {
  if (m_Data != nullptr) munmap(m_Data, m_Size);
  // Clearing both members makes a repeated Unmap do nothing.
  m_Data = nullptr;
  m_Size = 0;
}

}  // namespace plat::fs
