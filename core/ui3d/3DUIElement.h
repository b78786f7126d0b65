#pragma once
// A control of the mesh-driven 3D user interface: it stands for one typed
// joint of a screen mesh, is named by the joint's "ID", shows itself through
// a node of the mesh (the instance that carries the joint), is hit-tested
// against that node's collision node and keeps a state that decides its look.
// The nodes and the carrier are the toolkit's; core reaches them only through
// its hooks (UI3DHooks.h).

#include <cstdint>
#include <string>

class CBaseUIContainer;
class CCamera;
class CMeshInstance;
class CRenderContext;
class CUIMeshCarrier;
struct UIInputEvent;

class C3DUIElement {
 public:
  // The interface's states.
  enum : int {
    kStateHidden = 0,
    kStateNormal = 1,
    kStateOver = 2,
    kStateDown = 3,
    kStateDownSelected = 4,
    kStateSelected = 5,
    kStateSelectedOver = 6,
    kStateDisabled = 7,
    kStateDisabledOver = 8
  };

  explicit C3DUIElement(const char* name = "");
  virtual ~C3DUIElement();
  C3DUIElement(const C3DUIElement&) = delete;
  C3DUIElement& operator=(const C3DUIElement&) = delete;

  // Starts the named sequence on the node (from its start, no blending, the
  // node's children following); nothing without a node or such a sequence.
  virtual void PlayAnimationByName(const char* sequence);
  virtual void SetParentContainer(CBaseUIContainer* container) { m_Parent = container; }
  virtual const char* GetTypeName() const { return "Generic Control"; }
  // The "ID" and "ParentID" of the joint's property text.
  virtual void ReadProperties(const char* properties, int32_t jointIndex);
  // States 4, 5 and 6.
  virtual bool IsSelected() const;
  // States 3, 5 and 6.
  bool IsHighlighted() const { return m_State == 3 || m_State == 5 || m_State == 6; }
  // States 0 and 7.
  bool IsInactive() const { return m_State == 0 || m_State == 7; }
  // Selected (5) or normal (1), written directly: no animation, no showing.
  virtual void SetSelected(bool selected) { m_State = selected ? kStateSelected : kStateNormal; }
  // The ray through the screen pixel picks the collision node; false without
  // a collision node, a parent or a camera.
  virtual bool HitTest(int32_t x, int32_t y);
  // Immediate drawing (text); the meshes are drawn by their carrier.
  virtual void Render(CRenderContext* context);
  // With hide-with-state-0 set, state 0 hides the node and any other state
  // shows it again.
  virtual void SetState(int state);
  virtual void HandleInput(UIInputEvent* event);
  // The hover timer: after 0.5 s over or pressed the control's tool-tip
  // becomes the shared one.
  virtual void Animate(float dt);
  virtual void SetEnabled(bool enabled) { m_Enabled = enabled; }
  virtual void SetParentId(const char* id) { m_ParentId = id != nullptr ? id : ""; }
  // Keeps the node; the collision node is the first "JOINT_COLLISION" node
  // below it (hidden), else the node itself.
  virtual void ReadCollision(CMeshInstance* node);
  virtual void SetCarrier(CUIMeshCarrier* carrier, bool readCollision);

  // Hides the node (the control's own when null) with everything below it.
  virtual void Hide(CMeshInstance* node);
  // Shows it again, collision nodes excepted.
  virtual void Show(CMeshInstance* node);
  // Whether showing and hiding this control's tree passes over the node (a
  // child control's that shows and hides itself).
  virtual bool KeepsOwnNode(CMeshInstance* node) const;

  const char* GetName() const { return m_Name.c_str(); }
  void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
  int GetState() const { return m_State; }
  bool IsEnabled() const { return m_Enabled; }
  bool IsHidden() const { return m_Hidden; }
  bool HasOwnVisibility() const { return m_OwnVisibility; }
  bool IsContainer() const { return m_IsContainer; }
  uint32_t GetFocus() const { return m_Focus; }
  void SetFocus(uint32_t focus) { m_Focus = focus; }
  float GetHoverTime() const { return m_HoverTime; }
  const std::string& GetToolTip() const { return m_ToolTip; }
  void SetToolTip(const char* text) { m_ToolTip = text != nullptr ? text : ""; }
  const std::string& GetParentId() const { return m_ParentId; }
  CMeshInstance* GetNode() const { return m_Node; }
  CMeshInstance* GetCollisionNode() const { return m_CollisionNode; }
  CUIMeshCarrier* GetCarrier() const { return m_Carrier; }
  CBaseUIContainer* GetParentContainer() const { return m_Parent; }
  // The parent container's camera; null without a parent.
  CCamera* GetCamera() const;
  // Screen pixel to view coordinates through the parent's viewport, else the
  // whole screen's mapping.
  void ScreenToView(float out[2], int32_t x, int32_t y) const;

  // The panels mark the controls a player may type into.
  void SetEditable(bool editable) { m_Editable = editable; }
  bool IsEditable() const { return m_Editable; }

 protected:
  int m_State = kStateNormal;
  std::string m_Name;
  bool m_Enabled = true;
  bool m_HideWithState0 = true;
  bool m_Hidden = false;
  bool m_OwnVisibility = true;
  uint32_t m_Focus = 0;
  float m_HoverTime = 0.0f;
  std::string m_ToolTip;
  CMeshInstance* m_Node = nullptr;
  CMeshInstance* m_CollisionNode = nullptr;
  std::string m_ParentId;
  CBaseUIContainer* m_Parent = nullptr;
  CUIMeshCarrier* m_Carrier = nullptr;
  bool m_IsContainer = false;

 private:
  bool m_Editable = false;
};
