#pragma once
// A vector type that puts its elements in ascending order of a 32-bit float
// key before it writes them; the order stays in the value.

#include "core/params/VectorParamDef.h"

class CSortedVectorDef : public CVectorParamDef {
 public:
  // keyOffset: byte offset of the float key inside each element block (with
  // 8-byte pointers it depends on the members before the key, so the maker
  // of the element type passes it, e.g. from CMultiParamDef::GetMemberOffset).
  // highestFirst: descending order instead (of equal keys still the first
  // found is taken first).
  CSortedVectorDef(CParamDef* elementType, uint32_t keyOffset, bool highestFirst = false);

  void WriteText(void* value, std::string& out, int indent) override;

  // Sorts the elements by their keys, ascending; of equal keys the first
  // found is taken first.
  void SortElements(void* value);

 private:
  uint32_t m_KeyOffset;
  bool m_HighestFirst;
};
