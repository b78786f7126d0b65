#pragma once
// A double-ended queue over one reused block of storage: pushing and popping
// at either end moves two indexes, and the block only grows (doubling) when
// the queue reaches a length it never had before. Navigation keeps its route
// points in these so that following a route allocates nothing per tick.

#include <cstddef>
#include <vector>

template <typename T>
class CRingQueue {
 public:
  bool empty() const { return m_Count == 0; }
  size_t size() const { return m_Count; }
  size_t capacity() const { return m_Items.size(); }
  void clear() { m_Head = m_Count = 0; }

  T& front() { return m_Items[m_Head]; }
  T& back() { return (*this)[m_Count - 1]; }
  // The item i places behind the front.
  T& operator[](size_t i) { return m_Items[Wrap(m_Head + i)]; }
  const T& operator[](size_t i) const { return m_Items[Wrap(m_Head + i)]; }

  void push_back(const T& item) {
    Reserve(m_Count + 1);
    m_Items[Wrap(m_Head + m_Count)] = item;
    ++m_Count;
  }
  void push_front(const T& item) {
    Reserve(m_Count + 1);
    m_Head = m_Head == 0 ? m_Items.size() - 1 : m_Head - 1;
    m_Items[m_Head] = item;
    ++m_Count;
  }
  void pop_front() {
    m_Head = Wrap(m_Head + 1);
    --m_Count;
  }
  void pop_back() { --m_Count; }

  // Room for at least count items; the items keep their order.
  void Reserve(size_t count) {
    if (count <= m_Items.size()) return;
    size_t grown = m_Items.empty() ? 8 : m_Items.size() * 2;
    while (grown < count) grown *= 2;
    std::vector<T> items(grown);
    for (size_t i = 0; i < m_Count; ++i) items[i] = (*this)[i];
    m_Items.swap(items);
    m_Head = 0;
  }

 private:
  size_t Wrap(size_t i) const { return i >= m_Items.size() ? i - m_Items.size() : i; }

  std::vector<T> m_Items;
  size_t m_Head = 0;
  size_t m_Count = 0;
};
