/*
 * Keeps elements in a binary heap laid out in an array, where slot i has its parent at (i - 1) / 2
 * and its children at 2i + 1 and 2i + 2. Push appends and sifts up, Pop moves the last element to
 * the root and sifts it down, and Reposition picks one of the two directions. Moves between slots
 * go through Place, which keeps slot and m_HeapIndex in step. The heap holds bare pointers, so an
 * element must stay alive while it is queued.
 */
#include "core/spatial/PriorityQueue.h"

#include "core/diag/DebugLog.h"

// The slot itself is compared too, since an index in range may belong to another queue.
bool CPriorityQueue::Holds(const CQueueableObject* element) const {
  return element && element->m_HeapIndex >= 0 && size_t(element->m_HeapIndex) < m_Heap.size() &&
         m_Heap[size_t(element->m_HeapIndex)] == element;
}

void CPriorityQueue::Clear() {
  for (CQueueableObject* e : m_Heap) e->m_HeapIndex = -1;
  m_Heap.clear();
}

void CPriorityQueue::Push(CQueueableObject* element) {
  if (!element) return;
  // Queued twice, an element would leave a stale entry behind when it pops.
  if (Holds(element)) {
    Reposition(element);
    return;
  }
  if (m_Heap.size() == m_Heap.capacity()) m_Heap.reserve(m_Heap.empty() ? 1 : m_Heap.capacity() * 2);
  element->m_HeapIndex = int32_t(m_Heap.size());
  m_Heap.push_back(element);
  SiftUp(element);
}

CQueueableObject* CPriorityQueue::Pop() {
  if (m_Heap.empty()) return nullptr;
  CQueueableObject* top = m_Heap[0];
  top->m_HeapIndex = -1;
  // Here the last element is top itself; placing it would write to a slot already gone and mark it
  // queued again.
  if (m_Heap.size() == 1) {
    m_Heap.clear();
    return top;
  }
  CQueueableObject* last = m_Heap.back();
  m_Heap.pop_back();
  Place(last, 0);
  SiftDown(last);
  return top;
}

void CPriorityQueue::Reposition(CQueueableObject* element) {
  if (!Holds(element)) {
    DebugPrintf("CPriorityQueue: reposition of an element that is not queued here, ignored\n");
    return;
  }
  const size_t i = size_t(element->m_HeapIndex);
  if (i != 0 && !m_Heap[(i - 1) / 2]->Compare(*element))
    SiftUp(element);
  else
    SiftDown(element);
}

void CPriorityQueue::SiftUp(CQueueableObject* element) {
  while (element->m_HeapIndex != 0) {
    const size_t i = size_t(element->m_HeapIndex);
    const size_t pi = (i - 1) / 2;
    CQueueableObject* parent = m_Heap[pi];
    // Compare is strict, so a tie swaps as well: an element rises above parents of equal rank.
    if (parent->Compare(*element)) return;
    Place(parent, i);
    Place(element, pi);
  }
}

void CPriorityQueue::SiftDown(CQueueableObject* element) {
  const size_t n = m_Heap.size();
  for (;;) {
    const size_t i = size_t(element->m_HeapIndex);
    CQueueableObject* left = 2 * i + 1 < n ? m_Heap[2 * i + 1] : nullptr;
    CQueueableObject* right = 2 * i + 2 < n ? m_Heap[2 * i + 2] : nullptr;
    CQueueableObject* swapWith;
    if (!right) {
      if (!left || element->Compare(*left)) return;
      swapWith = left;
    } else {
      const bool stays = element->Compare(*left) && element->Compare(*right);
      if (stays) return;
      swapWith = left->Compare(*right) ? left : right;
    }
    // Read before the first Place, which overwrites this index.
    const size_t j = size_t(swapWith->m_HeapIndex);
    Place(swapWith, i);
    Place(element, j);
  }
}
