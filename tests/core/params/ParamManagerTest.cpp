/*
 * Checks the manager's registry: the basic types and the vector made for each, lookup by name,
 * refusal of duplicates, and how the editor calls behave when no editor can open.
 * ScopedParamManager makes its manager current and registers the types in its constructor, so
 * whatever should take part in that, such as the hook for further types, has to be set before the
 * object is made.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ParamTestTypes.h"
#include "TestSupport.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/VectorParamDef.h"

TEST(ParamManager, RegistersBasicTypesAndTheirVectors) {
  ScopedParamManager manager;
  struct Expected {
    const char* name;
    int32_t id;
  };
  const Expected basics[] = {
      {"Boolean", kParamTypeBoolean},
      {"Integer", kParamTypeInteger},
      {"Number", kParamTypeNumber},
      {"String", kParamTypeString},
      {"StringTableID", kParamTypeStringTableID},
      {"Predicate", kParamTypePredicate},
      {"Script", kParamTypeScript},
      {"ParticleMod", kParamTypeParticleMod},
      {"Color", kParamTypeColor},
      {"Function", kParamTypeFunction},
      {"File", kParamTypeFile},
  };
  for (const Expected& e : basics) {
    CParamDef* type = manager->Find(e.name);
    ASSERT_NE(type, nullptr) << e.name;
    EXPECT_EQ(type->GetTypeId(), e.id) << e.name;
    // A vector type is named after its element type with "Vector" added, so Integer gives
    // IntegerVector.
    auto* vector = dynamic_cast<CVectorParamDef*>(manager->Find((std::string(e.name) + "Vector").c_str()));
    ASSERT_NE(vector, nullptr) << e.name;
    EXPECT_EQ(vector->GetTypeId(), kParamTypeVector);
    EXPECT_EQ(vector->GetElementType(), type);
  }
  // Paths are the editors': without them, eleven basic types, the four
  // spatial ones and their fifteen vectors.
  EXPECT_EQ(manager->Find("Path"), nullptr);
  EXPECT_EQ(manager->GetNumTypes(), 30u);
  std::set<std::string> visited;
  manager->ForEachType([&](CParamDef* type) { visited.insert(type->GetTypeName()); });
  // The set drops repeats, so its size counts different type names.
  EXPECT_EQ(visited.size(), 30u);
  EXPECT_EQ(FindParamType("StringVector"), manager->Find("StringVector"));
}

TEST(ParamManager, TypesOfTheLayersAboveJoinBeforeTheVectorsAreMade) {
  // The hook runs while the manager registers its types, so it is set before the manager exists. A
  // refused type stays with the caller, hence the delete.
  GetParamHooks().registerTypes = [](CParamManager& manager) {
    auto* box = new CMultiParamDef("Box");
    if (!manager.Register(box)) delete box;
  };
  {
    ScopedParamManager manager;
    ASSERT_NE(manager->Find("Box"), nullptr);
    auto* vector = dynamic_cast<CVectorParamDef*>(manager->Find("BoxVector"));
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->GetElementType(), manager->Find("Box"));
    EXPECT_EQ(manager->GetNumTypes(), 30u);
  }
  // The hook outlives the manager, so it is cleared to keep Box out of managers made by later
  // tests.
  GetParamHooks().registerTypes = nullptr;
}

TEST(ParamManager, LookupIgnoresLetterCaseAndDuplicatesAreRefused) {
  ScopedParamManager manager;
  CParamDef* integer = manager->Find("Integer");
  for (const char* spelling : {"integer", "INTEGER", "InTeGeR", "stringvector", "STRINGTABLEID"}) {
    EXPECT_NE(manager->Find(spelling), nullptr) << spelling;
  }
  EXPECT_EQ(manager->Find("INTEGER"), integer);
  EXPECT_EQ(manager->Find("Integers"), nullptr);
  EXPECT_EQ(manager->Find(nullptr), nullptr);

  vntest::LogCapture log;
  // A refused type is not taken over by the manager, so these two can live on the stack.
  CIntegerParamDef second;
  EXPECT_FALSE(manager->Register(&second));
  EXPECT_EQ(manager->Find("Integer"), integer);
  CMultiParamDef otherCase("integer");
  EXPECT_FALSE(manager->Register(&otherCase));
  EXPECT_TRUE(log.Contains("CParamManager: Parameter Type Integer Already Used!\n"));
  // The message spells the name as the refused type does, not as the registered one.
  EXPECT_TRUE(log.Contains("CParamManager: Parameter Type integer Already Used!\n"));

  // A second round of basic types changes nothing and loses nothing.
  size_t count = manager->GetNumTypes();
  manager->RegisterBasicTypes();
  EXPECT_EQ(manager->GetNumTypes(), count);
  // The pointer must stay the same, since vector types and groups hold their element and member
  // types by pointer.
  EXPECT_EQ(manager->Find("Integer"), integer);
}

TEST(ParamManager, EditorCannotOpenWithoutItsPanel) {
  ScopedParamManager manager;
  EXPECT_FALSE(manager->IsEditorOpen());
  EXPECT_EQ(manager->GetEditorSelection(), nullptr);
  vntest::LogCapture log;
  EXPECT_FALSE(manager->OpenEditor(nullptr));
  EXPECT_FALSE(manager->IsEditorOpen());
  EXPECT_EQ(manager->GetEditor(), nullptr);
  // With no editor open, editing an entry and closing must both be harmless and leave nothing
  // selected.
  manager->EditEntry(manager->Find("Integer"), nullptr, "x.txt");
  manager->CloseEditor();
  EXPECT_EQ(manager->GetEditorSelection(), nullptr);
}
