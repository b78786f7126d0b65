#include "editors/EditorServices.h"

#include <memory>

#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "editors/bitmap/BitmapEditorOpener.h"
#include "editors/paramedit/EditNavigator.h"
#include "editors/paramedit/ParamEditor.h"
#include "editors/paramedit/PathParamType.h"
#include "editors/paramedit/SpatialParamTypes.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"

namespace {

void RegisterEditorParamTypes(CParamManager& manager) {
  // The manager owns what it registers; a name already taken (a second call)
  // leaves the type with us, to be freed here.
  auto add = [&manager](std::unique_ptr<CParamDef> type) {
    if (manager.Register(type.get())) type.release();
  };
  add(std::make_unique<C3DVectorParamDef>());
  add(std::make_unique<C4DVectorParamDef>());
  add(std::make_unique<COrientationParamDef>());
  add(std::make_unique<CBoxParamDef>());
  add(std::make_unique<CPathParamDef>());
}

void OpenNavigator() {
  if (CEditNavigator::GetInstance() != nullptr) return;
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  // The world's layer stack owns its layers.
  world->AddLayer(std::make_unique<CEditNavigator>().release());
}

}  // namespace

void RegisterEditorServices() {
  ParamHooks& hooks = GetParamHooks();
  // The manager takes the new editor into its own hands at once.
  hooks.createEditor = []() -> CParamEditorInterface* { return std::make_unique<CParamEditor>().release(); };
  hooks.registerTypes = RegisterEditorParamTypes;
  SetEditNavigatorOpener(OpenNavigator);
  SetBitmapEditorOpener(OpenTerrainBitmapEditor);
  SetBitmapEditorCursorDrawer(DrawBitmapEditorCursor);
  RegisterUI3DToolkit();
}
