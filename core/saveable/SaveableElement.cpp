#include "core/saveable/SaveableElement.h"

namespace {
uint32_t s_SaveGeneration = 0;

// Built on first use, so elements made during static initialisation find it.
std::unordered_set<CSaveableElement*>& Registry() {
  static std::unordered_set<CSaveableElement*> registry(100);
  return registry;
}
}  // namespace

uint32_t GetSaveGeneration() {
  return s_SaveGeneration;
}

void SetSaveGeneration(uint32_t generation) {
  s_SaveGeneration = generation;
}

const std::unordered_set<CSaveableElement*>& GetSaveableRegistry() {
  return Registry();
}

CSaveableElement::CSaveableElement() {
  Registry().insert(this);
}

CSaveableElement::~CSaveableElement() {
  Registry().erase(this);
}

bool CSaveableElement::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  if (writing) m_Generation = s_SaveGeneration;
  uint8_t header = m_Reference == 0 ? kSaveableNullReference : 0x00;
  size_t moved = writing ? std::fwrite(&header, 1, 1, file) : std::fread(&header, 1, 1, file);
  bool ok = moved == 1 && (header & 0x7F) == 0;
  if (moved == 1 && (header & kSaveableNullReference) != 0) {
    m_Reference = 0;
    return ok;
  }
  if (!ok) return false;
  // The reference word is stored little-endian whatever the host.
  uint8_t bytes[4] = {uint8_t(m_Reference), uint8_t(m_Reference >> 8), uint8_t(m_Reference >> 16),
                      uint8_t(m_Reference >> 24)};
  if (writing) return std::fwrite(bytes, 4, 1, file) == 1;
  if (std::fread(bytes, 4, 1, file) != 1) return false;
  m_Reference =
      uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}
