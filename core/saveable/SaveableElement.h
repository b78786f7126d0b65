#pragma once
// The base of everything that writes itself to, or reads itself from, a saved
// state or a cache file. Every live element is listed in one process-wide
// registry; the base part is a one-byte header and, unless the reference is
// null, the 4-byte reference word that derived classes resolve after a load.

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

 private:
  friend class CSaveableRegistry;
  // The registry's links: levels make and drop elements by the ten thousand
  // (cached light entries, patches, decorations), and a list threaded
  // through them enters and leaves without asking the heap.
  CSaveableElement* m_pPrevSaveable = nullptr;
  CSaveableElement* m_pNextSaveable = nullptr;
};

inline constexpr uint8_t kSaveableNullReference = 0x80;

// The process-wide save generation (0 at program start).
uint32_t GetSaveGeneration();
void SetSaveGeneration(uint32_t generation);
// Every live element, each once.
class CSaveableRegistry {
 public:
  size_t size() const { return m_Count; }
  // 1 when the element is listed, else 0 (a walk of the list).
  size_t count(const CSaveableElement* element) const;

 private:
  friend class CSaveableElement;
  void Enter(CSaveableElement* element);
  void Leave(CSaveableElement* element);
  CSaveableElement* m_pFirst = nullptr;
  size_t m_Count = 0;
};
const CSaveableRegistry& GetSaveableRegistry();
