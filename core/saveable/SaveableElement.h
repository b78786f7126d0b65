#pragma once
// The base of everything that writes itself to, or reads itself from, a saved
// state or a cache file. Every live element is listed in one process-wide
// registry; the base part is a one-byte header and, unless the reference is
// null, the 4-byte reference word that derived classes resolve after a load.

#include <cstdint>
#include <cstdio>
#include <unordered_set>

class CSaveableElement {
 public:
  CSaveableElement();
  virtual ~CSaveableElement();
  CSaveableElement(const CSaveableElement&) = delete;
  CSaveableElement& operator=(const CSaveableElement&) = delete;

  // Header 0x80: null reference, nothing follows; 0x00: the reference word
  // follows; anything else is refused (false).
  virtual bool Serialize(std::FILE* file, bool writing);
  virtual uint32_t Query2() { return 0; }
  virtual uint32_t Query3() { return 0; }
  // Resolves references after a load; nothing in the base.
  virtual void PostLoad() {}
  virtual void Operation5() {}

  uint32_t GetGeneration() const { return m_Generation; }
  uint32_t GetReference() const { return m_Reference; }
  void SetReference(uint32_t reference) { m_Reference = reference; }

 protected:
  uint32_t m_Generation = 0;
  uint32_t m_Reference = 0;
};

inline constexpr uint8_t kSaveableNullReference = 0x80;

// The process-wide save generation (0 at program start).
uint32_t GetSaveGeneration();
void SetSaveGeneration(uint32_t generation);
// Every live element, by address.
const std::unordered_set<CSaveableElement*>& GetSaveableRegistry();
