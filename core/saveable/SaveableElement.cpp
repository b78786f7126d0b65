/*
 * Keeps live elements in a doubly linked list threaded through the elements themselves, and moves
 * their reference to or from a file. The constructor enters an element and the destructor takes it
 * out, so the list owns nothing. No lock guards the links, the count or the save generation.
 */
#include "core/saveable/SaveableElement.h"

#include <type_traits>

namespace {
uint32_t s_SaveGeneration = 0;

// Built on first use, so elements made during static initialisation find it.
// Its destructor does nothing, so elements that outlive static destruction
// still leave it.
CSaveableRegistry& Registry() {
  static CSaveableRegistry registry;
  return registry;
}
static_assert(std::is_trivially_destructible_v<CSaveableRegistry>);
}  // namespace

size_t CSaveableRegistry::count(const CSaveableElement* element) const {
  for (const CSaveableElement* at = m_pFirst; at != nullptr; at = at->m_pNextSaveable)
    if (at == element) return 1;
  return 0;
}

void CSaveableRegistry::Enter(CSaveableElement* element) {
  element->m_pPrevSaveable = nullptr;
  element->m_pNextSaveable = m_pFirst;
  if (m_pFirst != nullptr) m_pFirst->m_pPrevSaveable = element;
  m_pFirst = element;
  ++m_Count;
}

void CSaveableRegistry::Leave(CSaveableElement* element) {
  // An element without a predecessor is the head, so the registry's own pointer moves on instead.
  if (element->m_pPrevSaveable != nullptr)
    element->m_pPrevSaveable->m_pNextSaveable = element->m_pNextSaveable;
  else
    m_pFirst = element->m_pNextSaveable;
  if (element->m_pNextSaveable != nullptr)
    element->m_pNextSaveable->m_pPrevSaveable = element->m_pPrevSaveable;
  element->m_pPrevSaveable = element->m_pNextSaveable = nullptr;
  --m_Count;
}

uint32_t GetSaveGeneration() {
  return s_SaveGeneration;
}

void SetSaveGeneration(uint32_t generation) {
  s_SaveGeneration = generation;
}

const CSaveableRegistry& GetSaveableRegistry() {
  return Registry();
}

CSaveableElement::CSaveableElement() {
  Registry().Enter(this);
}

CSaveableElement::~CSaveableElement() {
  Registry().Leave(this);
}

bool CSaveableElement::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  // The generation is only stamped on the element in memory; it is not written to the file.
  if (writing) m_Generation = s_SaveGeneration;
  uint8_t header = m_Reference == 0 ? kSaveableNullReference : 0x00;
  size_t moved = writing ? std::fwrite(&header, 1, 1, file) : std::fread(&header, 1, 1, file);
  bool ok = moved == 1 && (header & 0x7F) == 0;
  // A header such as 0x85 still clears the reference, but the call returns false because its low
  // bits are set.
  if (moved == 1 && (header & kSaveableNullReference) != 0) {
    m_Reference = 0;
    return ok;
  }
  if (!ok) return false;
  // The reference word is stored little-endian whatever the host.
  uint8_t bytes[4] = {uint8_t(m_Reference), uint8_t(m_Reference >> 8), uint8_t(m_Reference >> 16),
                      uint8_t(m_Reference >> 24)};
  // Low byte first: 0x12345678 is stored as 78 56 34 12.
  if (writing) return std::fwrite(bytes, 4, 1, file) == 1;
  if (std::fread(bytes, 4, 1, file) != 1) return false;
  m_Reference =
      uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}
