/*
 * Collects the parameter types from which the constants groups are assembled. Types already known
 * to the manager come first; the two spatial vectors and the number vector are otherwise created
 * here and adopted by the asking group. The remaining helpers make range-limited numbers and
 * vectors that the group likewise owns, so the pointers they return are not for the caller to
 * delete.
 */
#include "physics/ConstantsTypes.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/params/LimitNumberParamDef.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"

namespace {

// n floats written "(x,y,...)" with two decimals; reading takes the numbers
// in order and leaves 0 for missing ones, as the editors' vector types do.
class CPlainFloatsDef : public CParamDef {
 public:
  CPlainFloatsDef(int32_t typeId, const char* name, int count) : CParamDef(typeId, name), m_Count(count) {}

  uint32_t GetValueSize() override { return static_cast<uint32_t>(m_Count * sizeof(float)); }
  void InitValue(void* value) override {
    if (value != nullptr) std::memset(value, 0, GetValueSize());
  }
  void WriteText(void* value, std::string& out, int) override {
    char buffer[32];
    out += '(';
    for (int i = 0; i < m_Count; ++i) {
      float v = LoadBlock<float>(static_cast<uint8_t*>(value) + i * sizeof(float));
      std::snprintf(buffer, sizeof(buffer), i == 0 ? "%.2f" : ",%.2f", static_cast<double>(v));
      out += buffer;
    }
    out += ')';
  }
  // Skips to the next character that can begin a number, so brackets, commas and spaces all work
  // as separators. "(1.5,2)" read with a count of 3 gives 1.5, 2 and 0, the last one left from
  // InitValue.
  void ReadText(void* value, const char* text) override {
    if (value == nullptr) return;
    InitValue(value);
    const char* at = text != nullptr ? text : "";
    for (int i = 0; i < m_Count && *at != '\0'; ++i) {
      while (*at != '\0' && *at != '-' && *at != '+' && *at != '.' && (*at < '0' || *at > '9')) ++at;
      if (*at == '\0') break;
      char* end = nullptr;
      float v = std::strtof(at, &end);
      // A lone sign or dot converts to nothing; stopping here leaves this and the later floats at
      // 0.
      if (end == at) break;
      StoreBlock(static_cast<uint8_t*>(value) + i * sizeof(float), v);
      at = end;
    }
  }
  void GetDisplayText(void* value, std::string& out) override { WriteText(value, out, 0); }

 private:
  int m_Count;
};

CParamDef* FindOr(CParamManager& manager, CMultiParamDef& owner, const char* name,
                  std::unique_ptr<CParamDef> (*make)()) {
  // The manager's type wins, and make runs only when the name is unknown, so no unused type is
  // built.
  if (CParamDef* known = manager.Find(name)) return known;
  return owner.AdoptType(make());
}

}  // namespace

ConstantsMemberTypes FindConstantsMemberTypes(CParamManager& manager, CMultiParamDef& owner) {
  ConstantsMemberTypes types;
  types.number = manager.Find("Number");
  types.integer = manager.Find("Integer");
  types.boolean = manager.Find("Boolean");
  types.string = manager.Find("String");
  types.vector3 = FindOr(manager, owner, "3DVector", [] {
    return std::unique_ptr<CParamDef>(std::make_unique<CPlainFloatsDef>(kParamType3DVector, "3DVector", 3));
  });
  types.vector4 = FindOr(manager, owner, "4DVector", [] {
    return std::unique_ptr<CParamDef>(std::make_unique<CPlainFloatsDef>(kParamType4DVector, "4DVector", 4));
  });
  types.numberVector = manager.Find("NumberVector");
  // The vector needs an element type, so without "Number" this entry stays null.
  if (types.numberVector == nullptr && types.number != nullptr)
    types.numberVector = owner.AdoptType(std::make_unique<CVectorParamDef>(types.number));
  return types;
}

CParamDef* LimitedNumber(CMultiParamDef& owner, float lower, float upper) {
  return owner.AdoptType(std::make_unique<CLimitNumberParamDef>(lower, upper));
}

CParamDef* NonNegativeNumber(CMultiParamDef& owner) {
  // With FLT_MAX as the upper end, only the lower limit matters for finite values.
  return LimitedNumber(owner, 0.0f, FLT_MAX);
}

CVectorParamDef* OwnedVectorOf(CMultiParamDef& owner, std::unique_ptr<CParamDef> element) {
  // The element type is adopted first because the vector type takes a plain pointer to it; the
  // owner then holds both.
  CParamDef* adopted = owner.AdoptType(std::move(element));
  return owner.AdoptType(std::make_unique<CVectorParamDef>(adopted));
}
