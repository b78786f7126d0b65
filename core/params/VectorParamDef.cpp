/*
 * Stores a variable number of equally sized element blocks in one heap array and handles its text
 * form and edit panel. The element type does the work inside each block, while this code manages
 * the array, the count and the moment at which elements are initialised and released. Inserting
 * and removing build a new array and move the blocks over as raw bytes, so element addresses
 * obtained earlier become invalid. Reading discards the old contents, sizes the array from the
 * text and then lets the element type parse each entry. The panel code calls the same insert,
 * remove and clear methods.
 */
#include "core/params/VectorParamDef.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/params/ParamPanels.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"

namespace {

// "Elem<n>" in any letter case, n written as "%d" writes it; -1 otherwise.
int64_t ElementIndexOfKey(const char* token) {
  if (strncasecmp(token, "elem", 4) != 0) return -1;
  const char* digits = token + 4;
  size_t n = std::strlen(digits);
  // Ten digits are enough for the largest 32-bit index, 4294967295, and cannot overflow the 64-bit
  // sum below.
  if (n == 0 || n > 10) return -1;
  // The writer never produces "Elem01", and the lookup by formatted key would not ask for it.
  if (n > 1 && digits[0] == '0') return -1;
  int64_t index = 0;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    index = index * 10 + (digits[i] - '0');
  }
  return index;
}

// One past the highest element index below limit whose key the key lookup
// can find in the block (outside nested blocks and quoted texts, scanned as
// the lookup scans). A count never reaches past the elements the text holds.
uint32_t ElementsPresent(const char* text, uint32_t limit) {
  CTokenizer tokenizer(text, "=,<>[]{}()\"", kTextCommentMarker, kTextMaxTokenLength);
  int depth = 0;
  uint32_t present = 0;
  for (const char* token = tokenizer.NextToken(); token[0] != '\0'; token = tokenizer.NextToken()) {
    // Only keys at the outermost level count, so the text must come without its own enclosing
    // braces; with them, the elements would sit at depth 1 and be ignored.
    if (depth == 0) {
      int64_t index = ElementIndexOfKey(token);
      // With a limit of 5 and the keys Elem0, Elem3 and Elem7, the result is 4: Elem7 is not below
      // the limit, and the gaps at 1 and 2 still count as elements.
      if (index >= 0 && index<limit&& static_cast<uint32_t>(index) + 1> present) {
        present = static_cast<uint32_t>(index) + 1;
      }
    }
    if (tokenizer.LastWasSeparator()) {
      if (token[0] == '{') ++depth;
      if (token[0] == '}') --depth;
      // Jumps over the quoted text, so that a brace or an "Elem9" inside a string changes neither
      // depth nor count.
      if (token[0] == '"') tokenizer.SetPosition(SkipQuotedText(tokenizer.Position()));
    }
  }
  return present;
}

uint32_t CountFromFloat(float f) {
  // Cut towards zero; a negative or NaN count means no elements.
  if (!(f >= 1.0f)) return 0;
  // Converting a float of 2^32 or more to uint32_t is undefined, so it is capped here. Smaller
  // values lose their fraction: 2.9 gives 2.
  if (f >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(f);
}

void AppendFormattedIndex(std::string& out, const char* format, long long v) {
  // The longest format used here has 16 fixed characters and a 64-bit number takes at most 20, so
  // 48 bytes suffice.
  char text[48];
  std::snprintf(text, sizeof(text), format, v);
  out += text;
}

}  // namespace

CVectorParamDef::CVectorParamDef(CParamDef* elementType)
    : CParamDef(kParamTypeVector,
                (std::string(elementType != nullptr ? elementType->GetTypeName() : "") + "Vector").c_str()),
      m_ElementType(elementType) {}

uint32_t CVectorParamDef::GetCount(const void* value) {
  return value != nullptr
             ? LoadBlock<uint32_t>(static_cast<const uint8_t*>(value) + offsetof(ParamVectorValue, m_Count))
             : 0;
}

uint8_t* CVectorParamDef::GetElements(const void* value) {
  // The packed record puts the pointer at offset 4, which is not aligned for 8-byte pointers, so
  // it is fetched with LoadBlock and not through a plain member access.
  return value != nullptr ? LoadBlock<uint8_t*>(static_cast<const uint8_t*>(value) +
                                                offsetof(ParamVectorValue, m_Elements))
                          : nullptr;
}

// Unlike GetCount, this does not accept a null value; callers check first.
void CVectorParamDef::SetCount(void* value, uint32_t count) {
  StoreBlock(static_cast<uint8_t*>(value) + offsetof(ParamVectorValue, m_Count), count);
}

void CVectorParamDef::SetElements(void* value, uint8_t* elements) {
  StoreBlock(static_cast<uint8_t*>(value) + offsetof(ParamVectorValue, m_Elements), elements);
}

uint32_t CVectorParamDef::GetNumChildren(void* value) {
  return GetCount(value);
}

CParamDef* CVectorParamDef::GetChildType(void*, uint32_t) {
  return m_ElementType;
}

void* CVectorParamDef::GetChildValue(void* value, uint32_t index) {
  uint8_t* elements = GetElements(value);
  // The index is checked against the current count, so a stale index gives null and not an address
  // past the array.
  if (elements == nullptr || m_ElementType == nullptr || index >= GetCount(value)) return nullptr;
  return elements + static_cast<size_t>(index) * m_ElementType->GetValueSize();
}

void CVectorParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  // Nothing is freed here, because a new block holds no valid pointer yet. Use Clear on a value
  // already in use.
  SetCount(value, 0);
  SetElements(value, nullptr);
}

void CVectorParamDef::ReleaseValue(void* value) {
  Clear(value);
}

void CVectorParamDef::Clear(void* value) {
  if (value == nullptr) return;
  uint8_t* elements = GetElements(value);
  uint32_t count = GetCount(value);
  if (elements != nullptr && m_ElementType != nullptr) {
    size_t size = m_ElementType->GetValueSize();
    // Elements may own heap memory of their own, so each is released before the array that holds
    // it goes.
    for (uint32_t i = 0; i < count; ++i) m_ElementType->ReleaseValue(elements + i * size);
  }
  std::free(elements);
  // Resetting both fields restores the empty state, which makes a repeated Clear or release
  // harmless.
  SetElements(value, nullptr);
  SetCount(value, 0);
}

void CVectorParamDef::InsertElement(void* value, uint32_t index) {
  if (value == nullptr || m_ElementType == nullptr) return;
  uint32_t count = GetCount(value);
  // One more element would wrap the count to 0.
  if (count == UINT32_MAX) return;
  if (index > count) index = count;
  size_t size = m_ElementType->GetValueSize();
  uint8_t* old = GetElements(value);
  // At least one byte, so that elements of an empty group still get an array.
  uint8_t* fresh = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count + 1) * size + 1, 1));
  // The value has not been touched yet, so a failed allocation leaves the vector as it was.
  if (fresh == nullptr) return;
  if (old != nullptr) {
    // With 3 elements and index 1, element 0 keeps its place, elements 1 and 2 move to slots 2 and
    // 3, and slot 1 is free for the new one. The blocks take their owned pointers with them, so
    // the old array is freed below without releasing its elements.
    std::memcpy(fresh, old, index * size);
    std::memcpy(fresh + (index + 1) * size, old + index * size, (count - index) * size);
  }
  m_ElementType->InitValue(fresh + index * size);
  std::free(old);
  SetElements(value, fresh);
  SetCount(value, count + 1);
}

void CVectorParamDef::RemoveElement(void* value, uint32_t index) {
  if (value == nullptr || m_ElementType == nullptr) return;
  uint32_t count = GetCount(value);
  uint8_t* old = GetElements(value);
  if (index >= count || old == nullptr) return;
  size_t size = m_ElementType->GetValueSize();
  // Must come before the copying, since the removed block is not carried over and its owned memory
  // could no longer be reached.
  m_ElementType->ReleaseValue(old + index * size);
  uint8_t* fresh = nullptr;
  // Removing the last remaining element leaves the array pointer null, in keeping with the rule
  // for a count of 0.
  if (count > 1) {
    fresh = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count - 1) * size + 1, 1));
    if (fresh == nullptr) {
      // Keep the array; close the gap in place instead.
      std::memmove(old + index * size, old + (index + 1) * size, (count - index - 1) * size);
      SetCount(value, count - 1);
      return;
    }
    std::memcpy(fresh, old, index * size);
    // With 4 elements and index 1, elements 2 and 3 move down to slots 1 and 2.
    std::memcpy(fresh + index * size, old + (index + 1) * size, (count - index - 1) * size);
  }
  std::free(old);
  SetElements(value, fresh);
  SetCount(value, count - 1);
}

void CVectorParamDef::WriteText(void* value, std::string& out, int indent) {
  uint32_t count = GetCount(value);
  out += "{\r\n";
  AppendTabs(out, indent + 1);
  AppendFormattedIndex(out, "NumElements = %lld\r\n", static_cast<long long>(count));
  for (uint32_t i = 0; i < count; ++i) {
    AppendTabs(out, indent + 1);
    AppendFormattedIndex(out, "Elem%lld = ", static_cast<long long>(i));
    // The element starts on the line of its key. It gets the indent of that line, so the closing
    // brace of a nested vector lines up under the key.
    if (m_ElementType != nullptr) m_ElementType->WriteText(GetChildValue(value, i), out, indent + 1);
    out += "\r\n";
  }
  AppendTabs(out, indent);
  out += "}";
}

void CVectorParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // Done before the other checks, so a null text or one without elements leaves an empty vector
  // and not the old contents.
  Clear(value);
  if (text == nullptr || m_ElementType == nullptr) return;
  // The count line is found by a plain key search that also sees nested
  // blocks, which is why the writer puts it before the elements.
  uint32_t count = CountFromFloat(GetKeyValueFloat(text, "NumElements", 0.0f));
  // A hostile or broken count never allocates more than the elements the
  // block holds.
  if (count > 0) count = ElementsPresent(text, count);
  if (count == 0) return;
  size_t size = m_ElementType->GetValueSize();
  uint8_t* elements = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count) * size + 1, 1));
  if (elements == nullptr) return;
  // Each element needs a valid default before its ReadText, because a string element, for one,
  // frees its old pointer when it is set. Elements whose key is absent from the text keep this
  // default.
  for (uint32_t i = 0; i < count; ++i) m_ElementType->InitValue(elements + i * size);
  SetElements(value, elements);
  SetCount(value, count);

  std::string elementText;
  char key[24];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(key, sizeof(key), "Elem%u", i);
    // The key has to match the "Elem<n>" spelling that WriteText produces.
    if (ParseKeyValueBlock(text, key, elementText))
      m_ElementType->ReadText(elements + i * size, elementText.c_str());
  }
}

void CVectorParamDef::GetChildLabel(void*, uint32_t index, std::string& out) {
  AppendFormattedIndex(out, "Elem%lld = ", static_cast<long long>(index));
}

void CVectorParamDef::GetDisplayText(void* value, std::string& out) {
  AppendFormattedIndex(out, "Count = %lld", static_cast<long long>(GetCount(value)));
}

void CVectorParamDef::WriteCountLabel(void* value) {
  std::string text;
  AppendFormattedIndex(text, "Num Elements: %lld", static_cast<long long>(GetCount(value)));
  SetPanelFieldText(m_CountLabel, text.c_str());
}

void CVectorParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  // UpdateEditPanel relies on the pointers cached here. Any widget the panel lacks stays null, and
  // its button is then passed over.
  m_CountLabel = FindPanelField(widget, "NumElements");
  m_InsertPosition = FindPanelField(widget, "InsertPosition");
  m_DeletePosition = FindPanelField(widget, "DeletePosition");
  m_InsertButton = widget != nullptr ? widget->FindChild("InsertButton") : nullptr;
  m_DeleteButton = widget != nullptr ? widget->FindChild("DeleteButton") : nullptr;
  m_ClearButton = widget != nullptr ? widget->FindChild("ClearButton") : nullptr;
  if (m_InsertPosition != nullptr) m_InsertPosition->SetNumbersOnly(true);
  if (m_DeletePosition != nullptr) m_DeletePosition->SetNumbersOnly(true);
  WriteCountLabel(value);
  SetPanelFieldText(m_InsertPosition, "-1");
  SetPanelFieldText(m_DeletePosition, "0");
}

bool CVectorParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr) return false;
  if (m_InsertButton != nullptr && m_InsertButton->IsSelected()) {
    // The button is put back first, so that one press is not carried out again on the next update.
    m_InsertButton->SetState(C3DUIElement::kStateNormal);
    // -1, the field's default, reads as a very large position: append.
    int32_t position = TextToInt(m_InsertPosition != nullptr ? m_InsertPosition->GetLine(0) : "-1");
    InsertElement(value, static_cast<uint32_t>(position));
    WriteCountLabel(value);
    return true;
  }
  if (m_DeleteButton != nullptr && m_DeleteButton->IsSelected()) {
    m_DeleteButton->SetState(C3DUIElement::kStateNormal);
    int32_t position = TextToInt(m_DeletePosition != nullptr ? m_DeletePosition->GetLine(0) : "0");
    // A negative entry becomes a huge unsigned number; -1 turns into 4294967295, which no count
    // exceeds, so nothing is deleted.
    if (static_cast<uint32_t>(position) < GetCount(value)) {
      RemoveElement(value, static_cast<uint32_t>(position));
      WriteCountLabel(value);
      return true;
    }
  }
  if (m_ClearButton != nullptr && m_ClearButton->IsSelected()) {
    m_ClearButton->SetState(C3DUIElement::kStateNormal);
    // Clearing an empty vector is not reported as a change.
    if (GetCount(value) != 0) {
      Clear(value);
      WriteCountLabel(value);
      return true;
    }
  }
  return false;
}
