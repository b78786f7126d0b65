#pragma once
// The child list of the 3D interface: the screen's manager is one, and so is
// every compound control. A container owns its children, finds them by name
// or index, passes states down to them and gives them the way up to the
// camera, the viewport and the manager.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class C3DUIElement;
class C3DUIManager;
class CCamera;
class CMeshInstance;
class CUIMeshCarrier;
class RayInfo;

class CBaseUIContainer {
 public:
  CBaseUIContainer();
  virtual ~CBaseUIContainer();
  CBaseUIContainer(const CBaseUIContainer&) = delete;
  CBaseUIContainer& operator=(const CBaseUIContainer&) = delete;

  virtual void SetParent(CBaseUIContainer* parent) { m_ParentContainer = parent; }
  CBaseUIContainer* GetParent() const { return m_ParentContainer; }
  // The control factories of a screen mesh's node (the toolkit's): the
  // compound control of the node (added to this container, and answered),
  // and its leaf controls.
  virtual C3DUIElement* BuildControls(CUIMeshCarrier* carrier, CMeshInstance* node, int32_t* jointIndex);
  virtual void BuildLeafControls(CUIMeshCarrier* carrier, CMeshInstance* node);
  // Climbs to the manager, which registers the carrier.
  virtual void AddMeshCarrier(CUIMeshCarrier* carrier);
  // Every control of that name here and in searchable containers below.
  virtual void SetStateByName(const char* name, int state);
  // Takes ownership and answers the child (null for none): the child's
  // parent becomes this container, and its carrier climbs to the manager.
  virtual C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child);
  virtual void DeleteChildren();
  // The first direct child of that name answers; false when there is none.
  virtual bool IsSelected(const char* name) const;
  virtual std::string GetSelectedName() const;
  virtual void GetSelectedNames(std::vector<std::string>& out) const;
  virtual void GetSelectedControls(std::vector<C3DUIElement*>& out) const;
  virtual std::string GetSelectedChildName() const;
  virtual std::string GetOverName() const;
  virtual std::string GetNameInState(int state) const;
  virtual CCamera* GetCamera() const;
  // Six floats: min x, min y, min z, max x, max y, max z; null for the whole
  // screen.
  virtual const float* GetViewport() const;
  virtual C3DUIManager* GetManager() const;

  // By name without regard to case, depth first through searchable
  // containers; null when none.
  C3DUIElement* FindChild(const char* name) const;
  // The same through every container, searchable or not.
  C3DUIElement* FindChildAnywhere(const char* name) const;
  int32_t FindChildIndex(const char* name) const;
  // Null when the index is out of range.
  C3DUIElement* GetChild(int index) const;
  int GetNumChildren() const { return static_cast<int>(m_Children.size()); }
  void ScreenToView(float out[2], int32_t x, int32_t y) const;
  // The ray from the camera through the pixel; false without a camera.
  bool BuildPickRay(int32_t x, int32_t y, RayInfo& ray) const;
  void RebindCarrier(CUIMeshCarrier* carrier);
  // Builds the controls of a node and of everything hanging below it.
  void BuildNodeTree(CUIMeshCarrier* carrier, CMeshInstance* node);

 protected:
  std::vector<std::unique_ptr<C3DUIElement>> m_Children;
  CBaseUIContainer* m_ParentContainer = nullptr;
};
