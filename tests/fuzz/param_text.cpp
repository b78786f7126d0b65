// Arbitrary bytes through the parameter text reader: a small constants type
// with scalars, strings and vectors (one of them of a nested group), read as
// a whole entry, taken by type name, read into an existing value, then
// written and read back; and the challenge list's root of four string lists,
// the type the challenge screen reads its list with.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/params/LimitNumberParamDef.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "core/text/KeyValueParser.h"
#include "screens/ChallengeScreen.h"

namespace {

struct FuzzTypes {
  CParamManager manager;
  CParamDef* type = nullptr;
  CParamDef* challengeList = nullptr;
};

FuzzTypes& Types() {
  static FuzzTypes* types = [] {
    auto* t = new FuzzTypes();
    t->manager.RegisterBasicTypes();
    CParamManager& m = t->manager;

    auto* item = new CMultiParamDef("FuzzItem");
    item->AddParam(m.Find("String"), "Label");
    item->AddParam(m.Find("NumberVector"), "Points");
    item->AddParam(m.Find("Boolean"), "On");
    m.Register(item);
    auto* items = new CVectorParamDef(item);
    m.Register(items);

    auto* group = new CMultiParamDef("FuzzConstants");
    group->AddParam(m.Find("Integer"), "Count");
    group->AddParam(m.Find("Number"), "Speed");
    group->AddParam(group->AdoptType(std::make_unique<CLimitNumberParamDef>(0.0f, 1.0f)), "Ratio");
    group->AddParam(m.Find("Boolean"), "Enabled");
    group->AddParam(m.Find("String"), "Name");
    group->AddParam(m.Find("StringTableID"), "Title");
    group->AddParam(m.Find("IntegerVector"), "Ids");
    group->AddParam(m.Find("StringVector"), "Tags", nullptr, true);
    group->AddParam(items, "Items");
    group->AddParam(item, "Main");
    m.Register(group);
    t->type = group;

    // The challenge list's root, registered as the challenge screen does.
    SetParamManager(&m);
    t->challengeList = RegisterChallengeListType();
    if (t->challengeList == nullptr) std::abort();
    return t;
  }();
  return *types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzTypes& types = Types();
  CParamManager& manager = types.manager;
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* input = text.c_str();

  void* value = manager.ReadParamText(types.type, input, true);
  std::string written;
  manager.WriteParamLine(types.type, value, written);
  void* again = manager.ReadParamText(types.type, written.c_str(), false);
  types.type->ReleaseParamValue(&again);

  manager.ParseParamBlock(types.type, value, input);
  types.type->ReleaseParamValue(&value);

  void* tiers = manager.ReadParamText(types.challengeList, input, false);
  if (tiers != nullptr) {
    // The screen walks the four lists' names.
    for (int32_t tier = 0; tier < kChallengeTiers; ++tier) {
      ParamVectorValue list;
      std::memcpy(&list, static_cast<const uint8_t*>(tiers) + tier * sizeof(list), sizeof(list));
      auto* names = reinterpret_cast<char**>(list.m_Elements);
      for (uint32_t i = 0; i < list.m_Count && names != nullptr; ++i) {
        if (names[i] != nullptr) (void)std::strlen(names[i]);
      }
    }
    std::string listed;
    manager.WriteParamLine(types.challengeList, tiers, listed);
    void* back = manager.ReadParamText(types.challengeList, listed.c_str(), false);
    types.challengeList->ReleaseParamValue(&back);
    types.challengeList->ReleaseParamValue(&tiers);
  }

  void* parsed = nullptr;
  if (CParamDef* named = manager.ParseParamText(&parsed, input)) named->ReleaseParamValue(&parsed);

  // The key/value getters that other readers use on the same kind of text.
  GetKeyValueString(input, "Name");
  HasKey(input, "Count");
  float four[4];
  GetKeyValueFloat4(input, "Speed", four);
  GetKeyValueColor(input, "Ids", 0xFFFFFFFFu);
  std::free(CopyKeyValueBlock(input, "Items"));
  return 0;
}
