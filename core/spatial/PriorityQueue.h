#pragma once
// An intrusive binary min-heap: each element keeps its own place in the heap,
// so a changed key is repositioned without a search and a caller can ask
// whether an element is queued. The elements rank themselves.

#include <cstddef>
#include <cstdint>
#include <vector>

class CQueueableObject {
 public:
  virtual ~CQueueableObject() = default;
  // True when this element ranks strictly before other (nearer the top).
  virtual bool Compare(const CQueueableObject& other) const = 0;

  bool IsQueued() const { return m_HeapIndex >= 0; }

  int32_t m_HeapIndex = -1;
};

class CPriorityQueue {
 public:
  // Forgets every element; the storage is kept for the next search.
  void Clear();
  void Push(CQueueableObject* element);
  CQueueableObject* Pop();
  CQueueableObject* Top() const { return m_Heap.empty() ? nullptr : m_Heap[0]; }
  // After a key change of a queued element.
  void Reposition(CQueueableObject* element);

  size_t Size() const { return m_Heap.size(); }
  bool Empty() const { return m_Heap.empty(); }
  size_t Capacity() const { return m_Heap.capacity(); }
  CQueueableObject* At(size_t i) const { return m_Heap[i]; }

 private:
  bool Holds(const CQueueableObject* element) const;
  void Place(CQueueableObject* element, size_t i) {
    m_Heap[i] = element;
    element->m_HeapIndex = int32_t(i);
  }
  void SiftUp(CQueueableObject* element);
  void SiftDown(CQueueableObject* element);

  std::vector<CQueueableObject*> m_Heap;
};
