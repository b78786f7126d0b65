#pragma once
// A control of the mesh-driven 3D user-interface toolkit: a named element
// with an animation state. Until the toolkit's meshes and animations come,
// an element only keeps its name and state.

#include <string>

class C3DUIElement {
 public:
  // States the parameter panels rely on.
  enum : int {
    kStateOff = 0,
    kStateNormal = 1,
    kStateOver = 2,
    kStatePressed = 3,
    kStateClicked = 4,
    kStateChecked = 5,
    kStateCheckedPressed = 6
  };

  explicit C3DUIElement(const char* name = "");
  virtual ~C3DUIElement();
  C3DUIElement(const C3DUIElement&) = delete;
  C3DUIElement& operator=(const C3DUIElement&) = delete;

  const char* GetName() const { return m_Name.c_str(); }

  // Sets the state (and, once the toolkit animates, starts its animation).
  void SetState(int state) { m_State = state; }
  int GetState() const { return m_State; }

  // Buttons: clicked or toggled down (states 4, 5, 6).
  virtual bool IsClicked() const;
  // A button held down (states 3, 5, 6).
  bool IsPressed() const { return m_State == 3 || m_State == 5 || m_State == 6; }

  void SetEditable(bool editable) { m_Editable = editable; }
  bool IsEditable() const { return m_Editable; }

 private:
  std::string m_Name;
  int m_State = kStateNormal;
  bool m_Editable = false;
};
