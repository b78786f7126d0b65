/*
 * Runs the level edit screen over a live level. OnAddToWorld builds the screen, and from then on
 * Tick compares the current lines of the class and type lists with m_Class and m_Type and calls
 * SetClass or SelectType where they differ. Those two arm the command layer through the hooks, and
 * it then places structures and trails; units are created here, in HandleInput, and fire is driven
 * from Tick. A hook is tested before it is called, so an unregistered one simply does nothing.
 */
#include "editors/leveledit/EditLayer.h"

#include "editors/leveledit/LevelEditHooks.h"

#include "core/diag/DebugLog.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/ui3d/3DUIManager.h"
#include "framework/input/InputMan.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/input/Keyboard.h"
#include "ui/UIInputEvent.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"
#include "units/UnitLevel.h"
#include "units/VNBaseObject.h"
#include "units/VNUnit.h"

namespace {

// A missing element and one of another kind both give null, since dynamic_cast passes null
// through; users of the lists test for it.
C3DUITextField* ListText(C3DUIManager* screen, const char* name) {
  auto* list = dynamic_cast<C3DScrollListBox*>(screen->FindChildAnywhere(name));
  return list != nullptr ? list->GetTextField() : nullptr;
}

LevelEditHooks& Hooks() {
  return GetLevelEditHooks();
}

void SetCommandMode(int32_t mode) {
  if (Hooks().setCommandMode != nullptr) Hooks().setCommandMode(mode);
}

void SetCursorStructure(const StructureConstants* structure) {
  if (Hooks().setCursorStructure != nullptr) Hooks().setCursorStructure(structure);
}

void SetFireDebugDisplay(bool on) {
  if (Hooks().setFireDebugDisplay != nullptr) Hooks().setFireDebugDisplay(on);
}

uint32_t NumUnitTypes() {
  return Hooks().numUnitTypes != nullptr ? Hooks().numUnitTypes() : 0;
}

const UnitConstants* UnitType(uint32_t index) {
  return Hooks().unitType != nullptr ? Hooks().unitType(index) : nullptr;
}

uint32_t NumTrailTypes() {
  return Hooks().numTrailTypes != nullptr ? Hooks().numTrailTypes() : 0;
}

// Without the hook the answer is false and out keeps its value, so use the point only after a true
// result.
bool GroundPoint(C3DVector& out) {
  return Hooks().groundPoint != nullptr && Hooks().groundPoint(out);
}

void ShowLine(const char* text) {
  if (CMessageManager* messages = CMessageManager::GetInstance()) messages->AddMessage(text, 0);
}

// A missing list reads as line -1, the same as no selection, so one test for a negative line
// covers both.
int32_t CurrentLine(C3DUITextField* field) {
  return field != nullptr ? field->GetCurrentLine() : -1;
}

// A key pressed since the last look (the low bit of its state).
bool KeyPressed(int vk) {
  return (plat::input::GetAsyncKeyState(vk) & 1) != 0;
}

}  // namespace

// The static is built on the first call, so the program can register its hooks at any time during
// start-up. Everyone gets the same object by reference.
LevelEditHooks& GetLevelEditHooks() {
  static LevelEditHooks hooks;
  return hooks;
}

CEditLayer::CEditLayer() {
  if (CUnitLevel* level = GetUnitLevel()) level->SetEditMode(true);
}

CEditLayer::~CEditLayer() {
  if (CUnitLevel* level = GetUnitLevel()) {
    // The display is switched off whatever the current class is, so no path out of the layer
    // leaves it on over the level.
    SetFireDebugDisplay(false);
    level->SetEditMode(false);
  }
}

void CEditLayer::OnAddToWorld(bool active) {
  C3DUIActionLayer::OnAddToWorld(active);
  BuildUI();
}

void CEditLayer::BuildUI() {
  // On failure the control pointers stay null and m_Class stays kNone, a state in which Tick and
  // HandleInput do nothing harmful before the layer goes.
  if (!LoadUI(kLevelEditScreen)) {
    MarkDead();
    ShowLine("couldn't find leveledit.mesh");
    DebugPrintf("couldn't find leveledit.mesh\n");
    return;
  }
  C3DUIManager* screen = Get3DUIManager();
  m_ClassList = ListText(screen, "ClassList");
  m_TypeList = ListText(screen, "TypeList");
  m_ObjectList = ListText(screen, "ObjectList");
  m_Done = screen->FindChildAnywhere("Done");
  m_Kill = screen->FindChildAnywhere("Kill");
  // Left, top and near depth, then right, bottom and far depth. 640 by 480 holds only when there
  // is no world to ask.
  float viewport[6] = {0.0f, 0.0f, 0.8f, 640.0f, 480.0f, 1.0f};
  if (CGameWorld* world = GetGameWorld()) {
    viewport[3] = float(world->GetScreenWidth());
    viewport[4] = float(world->GetScreenHeight());
  }
  screen->SetViewport(viewport);
  if (m_ClassList != nullptr) {
    m_ClassList->Clear();
    for (const char* line : {"Units", "Structures", "Paths", "Fire"}) m_ClassList->AddLine(line);
    m_ClassList->SetCurrentLine(0);
  }
  SetClass(kUnits);
}

void CEditLayer::SetClass(int32_t c) {
  CUnitLevel* level = GetUnitLevel();
  if (m_TypeList != nullptr) m_TypeList->Clear();
  if (m_ObjectList != nullptr) m_ObjectList->Clear();
  SetFireDebugDisplay(false);
  // Set before SelectType, which reads m_Class to decide what a type number means.
  m_Class = c;
  SelectType(0);
  // Selection is the mode for units, fire and kNone. It comes after SelectType, which may already
  // have armed the trail mode, so the structure and path cases below set their own mode again.
  SetCommandMode(kModeSelect);
  if (c == kNone) return;
  // Keeps the list in step when the class was set by a call and not by a click; otherwise the next
  // Tick would switch back to the old line.
  if (m_ClassList != nullptr) m_ClassList->SetCurrentLine(c);
  switch (c) {
    case kUnits:
      for (uint32_t i = 0; i < NumUnitTypes(); ++i) {
        const UnitConstants* type = UnitType(i);
        // A nameless type still gets an empty line, so that line i remains type i. The other two
        // lists keep the same rule.
        if (m_TypeList != nullptr) m_TypeList->AddLine(type != nullptr && type->Name != nullptr ? type->Name : "");
      }
      if (m_TypeList != nullptr) m_TypeList->SetCurrentLine(0);
      break;
    case kStructures: {
      const uint32_t count = level != nullptr ? level->GetNumStructureTypes() : 0;
      for (uint32_t i = 0; i < count; ++i) {
        const StructureConstants* type = level->GetStructureType(i);
        if (m_TypeList != nullptr) m_TypeList->AddLine(type != nullptr && type->Name != nullptr ? type->Name : "");
      }
      if (m_TypeList != nullptr) m_TypeList->SetCurrentLine(0);
      SelectType(0);
      SetCommandMode(kModePlaceStructure);
      break;
    }
    case kPaths:
      for (uint32_t i = 0; i < NumTrailTypes(); ++i) {
        const char* name = "";
        if (Hooks().trailType != nullptr) Hooks().trailType(i, &name, nullptr);
        if (m_TypeList != nullptr) m_TypeList->AddLine(name != nullptr ? name : "");
      }
      if (m_TypeList != nullptr) m_TypeList->SetCurrentLine(0);
      SetCommandMode(kModeTrail);
      break;
    case kFire:
      SetFireDebugDisplay(true);
      ShowLine(
          "Fire Debugging On: 'left-click'-Burn Area, 'right-click'-Clear Fire from area, 'F'-ClearFire, "
          "'R'-Reset. ");
      break;
    default:
      break;
  }
}

// Makes type t of the current class the one to place. The cursor's structure is dropped first, so
// a class without structures or a number past the table leaves none armed. A negative t is still
// stored in m_Type, which stops Tick from seeing a difference on every pass.
void CEditLayer::SelectType(int32_t t) {
  CUnitLevel* level = GetUnitLevel();
  SetCursorStructure(nullptr);
  m_Type = t;
  if (t < 0) return;
  if (m_Class == kStructures && level != nullptr && uint32_t(t) < level->GetNumStructureTypes()) {
    SetCursorStructure(level->GetStructureType(uint32_t(t)));
  } else if (m_Class == kPaths && uint32_t(t) < NumTrailTypes()) {
    int32_t texture = 0;
    if (Hooks().trailType != nullptr) Hooks().trailType(uint32_t(t), nullptr, &texture);
    SetCommandMode(kModeTrail);
    if (Hooks().clearOrderPreview != nullptr) Hooks().clearOrderPreview(uint32_t(t), texture, false);
  }
}

bool CEditLayer::IsControlHeld(uint32_t control) {
  CInputMan* input = GetInputMan();
  return input != nullptr && input->IsControlActive(control);
}

// Without a screen or input manager the mouse counts as off the screen, and clicks go to the
// ground.
bool CEditLayer::MouseOverScreen() {
  C3DUIManager* screen = Get3DUIManager();
  CInputMan* input = GetInputMan();
  if (screen == nullptr || input == nullptr) return false;
  int32_t x = 0, y = 0;
  input->GetMousePosition(x, y);
  return screen->PickMeshes(x, y);
}

void CEditLayer::Tick(float) {
  const int32_t line = CurrentLine(m_ClassList);
  if (line >= 0 && line != m_Class) SetClass(line);
  if (m_Done != nullptr && m_Done->IsSelected()) {
    // The class list still has a current line, so a further tick would arm that class again;
    // marking the layer dead goes together with this call.
    SetClass(kNone);
    MarkDead();
  }
  if (m_Kill != nullptr && m_Kill->IsSelected()) {
    CGameWorld* world = GetGameWorld();
    CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
    // Emptied first, so that without the hook nothing is deleted. Objects are looked up by id, and
    // an id that is no longer registered is skipped.
    m_Ids.clear();
    if (Hooks().selectedIds != nullptr) Hooks().selectedIds(m_Ids);
    for (uint32_t id : m_Ids)
      if (CGameObject* object = level != nullptr ? level->FindRegisteredObject(id) : nullptr) object->MarkDead();
    // Resets the button so that one press deletes once.
    m_Kill->SetState(C3DUIElement::kStateNormal);
  }
  if (m_Class == kFire) TickFire();
  const int32_t typeLine = CurrentLine(m_TypeList);
  if (m_Class == kPaths && typeLine != m_Type) SelectType(typeLine);
  if (m_Class == kStructures) {
    // The command layer drops the structure after each placement: the same
    // type is armed again at once.
    if (Hooks().cursorStructure != nullptr && Hooks().cursorStructure() == nullptr) SelectType(typeLine);
    // If the structure was just armed again, m_Type already equals the line and this does nothing.
    if (typeLine != m_Type) SelectType(typeLine);
  }
}

// The mouse buttons are tested as held, so dragging burns or clears along the way. The screen test
// keeps a click on a control from reaching the ground behind it; the two keys work wherever the
// mouse is.
void CEditLayer::TickFire() {
  C3DVector point;
  if (!MouseOverScreen() && GroundPoint(point)) {
    if (IsControlHeld(1) && Hooks().igniteRadius != nullptr)
      Hooks().igniteRadius(point, kIgniteRadius, -1.0f, true);
    if (IsControlHeld(2) && Hooks().extinguishRadius != nullptr) Hooks().extinguishRadius(point, kExtinguishRadius);
  }
  if (KeyPressed('R') && Hooks().resetFireAndWork != nullptr) Hooks().resetFireAndWork();
  if (KeyPressed('F') && Hooks().clearAllFire != nullptr) Hooks().clearAllFire();
}

void CEditLayer::HandleInput(UIInputEvent& event) {
  C3DUIActionLayer::HandleInput(event);
  if (event.control != kRawMouseLeftDown || m_Class != kUnits || MouseOverScreen()) return;
  CGameWorld* world = GetGameWorld();
  // The line is read at the click because Tick does not carry it into m_Type for units.
  const int32_t line = CurrentLine(m_TypeList);
  C3DVector point;
  if (world == nullptr || line < 0 || !GroundPoint(point)) return;
  const UnitConstants* type = UnitType(uint32_t(line));
  if (type == nullptr) return;
  COrientation at;
  at.SetIdentity();
  at.position = point;
  auto unit = std::make_unique<CVNUnit>();
  unit->Init(at, type);
  // The world owns what it is handed.
  world->NotifyNewObject(unit.release(), kNoObjectId);
}

std::unique_ptr<CGameActionLayer> CreateEditLayer() {
  return std::make_unique<CEditLayer>();
}
