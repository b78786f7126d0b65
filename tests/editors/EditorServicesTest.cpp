// What the editors hand to the layers below: the parameter types whose
// editing works in the world, the parameter editor, and the edit navigator
// that the typed word opens. Every test of this program runs with them
// registered, as the game does from its start.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "editors/EditorServices.h"
#include "editors/paramedit/EditNavigator.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "tests/core/params/ParamTestTypes.h"

namespace {

const bool kRegistered = (RegisterEditorServices(), true);

TEST(EditorServices, TheEditorsTypesJoinTheBasicOnesWithTheirVectors) {
  ASSERT_TRUE(kRegistered);
  CParamManager manager;
  manager.RegisterBasicTypes();
  for (const char* name : {"3DVector", "4DVector", "Orientation", "Box", "Path", "3DVectorVector",
                           "OrientationVector", "BoxVector", "PathVector", "Boolean"}) {
    EXPECT_NE(manager.Find(name), nullptr) << name;
  }
  // A second registration keeps the first types and loses nothing.
  const size_t count = manager.GetNumTypes();
  manager.RegisterBasicTypes();
  EXPECT_EQ(manager.GetNumTypes(), count);
}

TEST(EditorServices, TheEditorIsMadeButCannotLoadItsPanelYet) {
  CParamManager manager;
  SetParamManager(&manager);
  vntest::LogCapture log;
  EXPECT_FALSE(manager.OpenEditor(nullptr));
  EXPECT_TRUE(log.Contains("couldn't find paramedit.mesh"));
  EXPECT_EQ(manager.GetEditor(), nullptr);
  SetParamManager(nullptr);
}

TEST(EditorServices, TheNavigatorOpensOnceOnTopAndShowsStringKeys) {
  vntest::ScopedTempDir dir;
  auto world = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, true);
  const size_t layers = world->GetLayers().size();
  DebugSwitches::EngineDiagnostics = true;
  OpenEditNavigator();
  ASSERT_NE(CEditNavigator::GetInstance(), nullptr);
  ASSERT_EQ(world->GetLayers().size(), layers + 1);
  EXPECT_EQ(world->GetLayers().back(), CEditNavigator::GetInstance());
  EXPECT_TRUE(GetParamHooks().showStringKeys);
  OpenEditNavigator();
  EXPECT_EQ(world->GetLayers().size(), layers + 1);
  DebugSwitches::EngineDiagnostics = false;
  world.reset();
  EXPECT_EQ(CEditNavigator::GetInstance(), nullptr);
  EXPECT_FALSE(GetParamHooks().showStringKeys);
}

std::string WriteValue(CParamDef* type, void* value) {
  std::string out;
  type->WriteText(value, out, 2);
  return out;
}

TEST(PathParamType, NoPathReadsAndWritesAsNull) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("Path");
  ASSERT_EQ(type->GetValueSize(), sizeof(void*));
  void* value = type->NewParamValue();
  EXPECT_EQ(WriteValue(type, value), "NULL");
  for (const char* text : {"NULL", "null", ""}) {
    type->ReadText(value, text);
    EXPECT_EQ(WriteValue(type, value), "NULL") << text;
  }
  EXPECT_STREQ(type->GetEditType(), "PathEdit");
  type->ReleaseParamValue(&value);
}

}  // namespace
