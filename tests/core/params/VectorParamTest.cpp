/*
 * Checks the list parameter types: reading a counted block of elements, changing the list in
 * place, and keeping a sorted list in key order. A list value holds a count and an element array
 * that is null when the list is empty. Elements are reached through GetChildValue of the list type
 * and then read or set with the element type's own accessors. The sorted list is built from a
 * compound element registered in the test, together with the byte offset of its key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParamTestTypes.h"
#include "core/params/BoolParamDef.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/NumberParamDef.h"
#include "core/params/SortedVectorDef.h"
#include "core/params/VectorParamDef.h"

namespace {

std::vector<int32_t> Integers(CVectorParamDef* type, void* value) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < CVectorParamDef::GetCount(value); ++i) {
    out.push_back(CIntegerParamDef::Get(type->GetChildValue(value, i)));
  }
  return out;
}

}  // namespace

TEST(VectorParam, ReadsCountAndElementsAndBoundsTheCount) {
  ScopedParamManager manager;
  auto* type = static_cast<CVectorParamDef*>(manager->Find("IntegerVector"));
  struct Case {
    const char* block;
    std::vector<int32_t> expected;
  };
  // The count is cut to a whole number, so 2.9 gives two elements, and a negative or nan count
  // gives none. It is also limited by the highest element named, not by how many names there are:
  // Elem0 and Elem2 allow three. Names match in either letter case, but Elem080 with its leading
  // zero does not count.
  const std::vector<Case> cases = {
      {"NumElements = 3\r\nElem0 = 5\r\nElem2 = 7", {5, 0, 7}},  // the missing middle keeps the default
      {"NumElements = 2.9\r\nElem0 = 1\r\nElem1 = 2\r\nElem2 = 3", {1, 2}},
      {"NumElements = 0\r\nElem0 = 1", {}},
      {"Elem0 = 1", {}},
      {"NumElements = -1\r\nElem0 = 1", {}},
      {"NumElements = nan\r\nElem0 = 1", {}},
      // an absurd count allocates no more than the elements the block names
      {"NumElements = 4000000000\r\nElem0 = 1\r\nElem1 = 2", {1, 2}},
      {"NumElements = 1e30\r\nelem0 = 6", {6}},
      // keys inside nested blocks or quotes, or not written as the writer
      // writes them, name no element
      {"NumElements = 99\r\nElem0 = 1\r\nX = { Elem50 = 2 }\r\nS = \"Elem70\"\r\nElem080 = 3", {1}},
  };
  for (const Case& c : cases) {
    void* value = type->NewParamValue();
    type->ReadText(value, c.block);
    EXPECT_EQ(Integers(type, value), c.expected) << c.block;
    // An empty list has no element array at all, so a null pointer and a count of zero must go
    // together.
    EXPECT_EQ(CVectorParamDef::GetElements(value) == nullptr, c.expected.empty()) << c.block;
    type->ReleaseParamValue(&value);
  }
}

TEST(VectorParam, InsertRemoveAndClear) {
  ScopedParamManager manager;
  auto* type = static_cast<CVectorParamDef*>(manager->Find("IntegerVector"));
  void* value = type->NewParamValue();
  // Asks for the child's address on every call, so no element pointer is held across an insert or
  // a removal that could move the array.
  auto set = [&](uint32_t i, int32_t v) { CIntegerParamDef::Set(type->GetChildValue(value, i), v); };
  type->InsertElement(value, 0);
  set(0, 1);
  type->InsertElement(value, 5);  // past the end: appended as element 1
  set(1, 2);
  type->InsertElement(value, static_cast<uint32_t>(-1));  // the panel's default position
  set(2, 3);
  // The new element gets the default 0 at the front and pushes the others up by one, which turns
  // 1, 2, 3 into 0, 1, 2, 3.
  type->InsertElement(value, 0);
  EXPECT_EQ(Integers(type, value), (std::vector<int32_t>{0, 1, 2, 3}));
  type->RemoveElement(value, 4);  // equal to the count: nothing
  type->RemoveElement(value, 1);
  EXPECT_EQ(Integers(type, value), (std::vector<int32_t>{0, 2, 3}));
  type->Clear(value);
  EXPECT_EQ(CVectorParamDef::GetCount(value), 0u);
  EXPECT_EQ(CVectorParamDef::GetElements(value), nullptr);
  // Removing from an empty list must do nothing, since there is no array left to touch.
  type->RemoveElement(value, 0);
  type->ReleaseParamValue(&value);

  std::string text;
  void* strings = manager->Find("StringVector")->NewParamValue();
  auto* stringType = static_cast<CVectorParamDef*>(manager->Find("StringVector"));
  stringType->InsertElement(strings, 0);
  // Both calls append to the same text: the label adds "Elem3 = " and the display adds "Count =
  // 1". The label comes from the index alone, as the list has just one element.
  stringType->GetChildLabel(strings, 3, text);
  stringType->GetDisplayText(strings, text);
  EXPECT_EQ(text, "Elem3 = Count = 1");
  stringType->ReleaseParamValue(&strings);  // frees the element's text too
}

TEST(VectorParam, SortedVectorWritesAndKeepsAscendingKeys) {
  ScopedParamManager manager;
  // The element's key follows a pointer-sized member, so it sits at an odd
  // offset of the block.
  auto* element = new CMultiParamDef("Response");
  element->AddParam(manager->Find("String"), "Action");
  element->AddParam(manager->Find("Number"), "Priority");
  element->AddParam(manager->Find("Boolean"), "Continuous");
  ASSERT_TRUE(manager->Register(element));
  // The list finds its key by byte offset, here that of member 1, Priority. The offset is asked of
  // the element after its members are added, so it follows the real layout.
  auto* sorted = new CSortedVectorDef(element, element->GetMemberOffset(1));
  ASSERT_TRUE(manager->Register(sorted));
  EXPECT_STREQ(sorted->GetTypeName(), "ResponseVector");

  void* value = sorted->NewParamValue();
  const float priorities[] = {3.0f, 1.0f, 2.0f, 1.0f};
  for (uint32_t i = 0; i < 4; ++i) {
    sorted->InsertElement(value, i);
    void* e = sorted->GetChildValue(value, i);
    // The keys are set after each insert, so the elements go in as 3, 1, 2, 1 and the order is
    // still to be made.
    CNumberParamDef::Set(element->GetChildValue(e, 1), priorities[i]);
    CBoolParamDef::Set(element->GetChildValue(e, 2), i == 1);  // marks the first of the two 1.0 keys
  }
  std::string text;
  sorted->WriteText(value, text, 0);
  size_t one = text.find("Priority = 1.0");
  size_t two = text.find("Priority = 2.0");
  size_t three = text.find("Priority = 3.0");
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // The write is expected to leave the stored elements themselves in key order, not just the text.
  std::vector<float> kept;
  for (uint32_t i = 0; i < 4; ++i) {
    kept.push_back(CNumberParamDef::Get(element->GetChildValue(sorted->GetChildValue(value, i), 1)));
  }
  EXPECT_EQ(kept, (std::vector<float>{1.0f, 1.0f, 2.0f, 3.0f}));
  // Equal keys must keep their earlier order. The marked element was at index 1, ahead of the
  // other 1.0 at index 3, so it has to end up at index 0.
  EXPECT_TRUE(CBoolParamDef::Get(element->GetChildValue(sorted->GetChildValue(value, 0), 2)));
  sorted->ReleaseParamValue(&value);
}
