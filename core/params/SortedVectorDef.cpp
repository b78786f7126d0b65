/*
 * Orders the elements of a vector value in place with a selection sort on a float inside each
 * block. Writing sorts first and then hands over to the base class, so saving a value also
 * reorders it in memory.
 */
#include "core/params/SortedVectorDef.h"

#include <vector>

CSortedVectorDef::CSortedVectorDef(CParamDef* elementType, uint32_t keyOffset, bool highestFirst)
    : CVectorParamDef(elementType), m_KeyOffset(keyOffset), m_HighestFirst(highestFirst) {}

void CSortedVectorDef::SortElements(void* value) {
  CParamDef* element = GetElementType();
  uint8_t* elements = GetElements(value);
  uint32_t count = GetCount(value);
  if (element == nullptr || elements == nullptr || count < 2) return;
  size_t size = element->GetValueSize();
  // An element too small to hold the key is left in its order.
  if (static_cast<size_t>(m_KeyOffset) + sizeof(float) > size) return;
  auto key = [&](uint32_t i) { return LoadBlock<float>(elements + i * size + m_KeyOffset); };
  std::vector<uint8_t> swap(size);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    uint32_t smallest = i;
    for (uint32_t j = i + 1; j < count; ++j) {
      // Both comparisons are strict, so an equal key found later never displaces the earlier one.
      if (m_HighestFirst ? key(j) > key(smallest) : key(j) < key(smallest)) smallest = j;
    }
    if (smallest == i) continue;
    // Blocks trade places as raw bytes, so a pointer held in an element moves along with it.
    std::memcpy(swap.data(), elements + i * size, size);
    std::memcpy(elements + i * size, elements + smallest * size, size);
    std::memcpy(elements + smallest * size, swap.data(), size);
  }
}

void CSortedVectorDef::WriteText(void* value, std::string& out, int indent) {
  SortElements(value);
  CVectorParamDef::WriteText(value, out, indent);
}
