#pragma once
// The designers' level edit layer: a small screen over the running level
// ("data/ui/leveledit/leveledit.mesh") from which units, structures and
// trails of any type are placed, selected objects deleted, and the fire
// debugged by burning and clearing areas with the mouse. Structures and
// trails are placed by the command layer in the modes this layer arms; the
// fire, the command layer and the type tables are reached through the hooks
// the program registers (LevelEditHooks.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "editors/ui3d/3DUIActionLayer.h"

class C3DUIElement;
class C3DUITextField;
class CGameActionLayer;
class CUnitLevel;

inline constexpr const char* kLevelEditScreen = "data/ui/leveledit/leveledit.mesh";

class CEditLayer : public C3DUIActionLayer {
 public:
  enum Class : int32_t { kNone = -1, kUnits = 0, kStructures = 1, kPaths = 2, kFire = 3 };
  // The command modes it arms.
  static constexpr int32_t kModeSelect = 0, kModeTrail = 16, kModePlaceStructure = 18;
  static constexpr float kIgniteRadius = 2.0f, kExtinguishRadius = 10.0f;

  CEditLayer();
  ~CEditLayer() override;
  CEditLayer(const CEditLayer&) = delete;
  CEditLayer& operator=(const CEditLayer&) = delete;

  const char* GetName() override { return "EditLayer"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  bool BlocksLowerLayers() override { return false; }
  void HandleInput(UIInputEvent& event) override;

  void BuildUI();
  // Undoes the previous class's effects, then arms the new one; -1 ends
  // every mode.
  void SetClass(int32_t c);
  void SelectType(int32_t t);

  int32_t GetClass() const { return m_Class; }
  int32_t GetType() const { return m_Type; }
  C3DUITextField* GetClassList() const { return m_ClassList; }
  C3DUITextField* GetTypeList() const { return m_TypeList; }
  C3DUITextField* GetObjectList() const { return m_ObjectList; }
  C3DUIElement* GetDoneButton() const { return m_Done; }
  C3DUIElement* GetKillButton() const { return m_Kill; }

 protected:
  // Whether the input control is held (1 the left, 2 the right mouse
  // button).
  virtual bool IsControlHeld(uint32_t control);
  // Whether the mouse is over one of the screen's meshes.
  virtual bool MouseOverScreen();

 private:
  void TickFire();

  C3DUITextField* m_ClassList = nullptr;
  C3DUITextField* m_TypeList = nullptr;
  C3DUITextField* m_ObjectList = nullptr;
  C3DUIElement* m_Done = nullptr;
  C3DUIElement* m_Kill = nullptr;
  int32_t m_Class = kNone;
  int32_t m_Type = 0;
  // The selection's ids, kept so that a Kill allocates nothing once grown.
  std::vector<uint32_t> m_Ids;
};

// The layer as the game rules' Shift+Ctrl+E makes it.
std::unique_ptr<CGameActionLayer> CreateEditLayer();
