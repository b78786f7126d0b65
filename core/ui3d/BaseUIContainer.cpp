/*
 * Keeps a tree of controls and answers questions by walking it. Searches go through the children
 * in list order; those that go deeper enter only searchable containers, except FindChildAnywhere
 * and RebindCarrier, which enter every container. Camera, viewport, manager and mesh carriers
 * travel the other way, climbing m_ParentContainer until an override answers or the chain ends.
 * Picking joins two climbed values: the viewport maps the pixel and the camera turns it into a
 * ray.
 */
#include "core/ui3d/BaseUIContainer.h"

#include <strings.h>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/UI3DHooks.h"

namespace {

// Neither name may be null here, so the public methods turn a null name away before their loops.
bool NameIs(const C3DUIElement& element, const char* name) {
  return strcasecmp(element.GetName(), name) == 0;
}

// The child as a container that name searches from above descend into.
C3DUIContainer* SearchableContainer(const std::unique_ptr<C3DUIElement>& child) {
  // Null means either no container or one closed to searches; callers treat both as a leaf. The
  // child stays owned by its list.
  auto* container = child->IsContainer() ? dynamic_cast<C3DUIContainer*>(child.get()) : nullptr;
  return container != nullptr && container->IsSearchable() ? container : nullptr;
}

}  // namespace

// Defined here because the header only forward-declares C3DUIElement, and destroying the owned
// children needs the complete type.
CBaseUIContainer::CBaseUIContainer() = default;

CBaseUIContainer::~CBaseUIContainer() = default;

C3DUIElement* CBaseUIContainer::BuildControls(CUIMeshCarrier* carrier, CMeshInstance* node,
                                              int32_t* jointIndex) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.buildControls != nullptr) return hooks.buildControls(this, carrier, node, jointIndex);
  // Without a factory the caller still gets a defined index, -1, along with the null control.
  if (jointIndex != nullptr) *jointIndex = -1;
  return nullptr;
}

void CBaseUIContainer::BuildLeafControls(CUIMeshCarrier* carrier, CMeshInstance* node) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.buildLeafControls != nullptr) hooks.buildLeafControls(this, carrier, node);
}

void CBaseUIContainer::BuildNodeTree(CUIMeshCarrier* carrier, CMeshInstance* node) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.buildNodeTree != nullptr) hooks.buildNodeTree(this, carrier, node);
}

void CBaseUIContainer::AddMeshCarrier(CUIMeshCarrier* carrier) {
  if (m_ParentContainer != nullptr) m_ParentContainer->AddMeshCarrier(carrier);
}

// Does not stop at the first match: duplicates all get the state, and a matching container is
// still searched inside. SetState must not add or remove children of this list, since that would
// invalidate the loop.
void CBaseUIContainer::SetStateByName(const char* name, int state) {
  if (name == nullptr) return;
  for (const auto& child : m_Children) {
    if (NameIs(*child, name)) child->SetState(state);
    if (C3DUIContainer* inner = SearchableContainer(child)) inner->SetStateByName(name, state);
  }
}

C3DUIElement* CBaseUIContainer::AddChild(std::unique_ptr<C3DUIElement> child) {
  if (child == nullptr) return nullptr;
  C3DUIElement* added = child.get();
  // The parent is set before the child joins the list and its carrier climbs; after the move only
  // the raw pointer may be used.
  added->SetParentContainer(this);
  m_Children.push_back(std::move(child));
  if (added->GetCarrier() != nullptr) AddMeshCarrier(added->GetCarrier());
  return added;
}

void CBaseUIContainer::DeleteChildren() {
  // Destroys the children, so pointers handed out earlier by AddChild, FindChild or GetChild
  // dangle afterwards.
  m_Children.clear();
}

bool CBaseUIContainer::IsSelected(const char* name) const {
  if (name == nullptr) return false;
  for (const auto& child : m_Children)
    if (NameIs(*child, name)) return child->IsSelected();
  return false;
}

std::string CBaseUIContainer::GetSelectedName() const {
  std::string found;
  for (const auto& child : m_Children) {
    if (child->IsSelected()) {
      found = child->GetName();
    } else if (C3DUIContainer* inner = SearchableContainer(child)) {
      // What is selected now, not what a compound control remembers.
      found = inner->CBaseUIContainer::GetSelectedName();
    }
    // A selected child without a name leaves found empty, so the search moves on to its next
    // sibling without looking inside that child.
    if (!found.empty()) break;
  }
  return found;
}

void CBaseUIContainer::GetSelectedNames(std::vector<std::string>& out) const {
  for (const auto& child : m_Children) {
    // Appends without clearing out. A selected container comes before its selected descendants,
    // and unnamed controls are skipped.
    if (child->IsSelected() && child->GetName()[0] != 0) out.emplace_back(child->GetName());
    if (C3DUIContainer* inner = SearchableContainer(child)) inner->GetSelectedNames(out);
  }
}

void CBaseUIContainer::GetSelectedControls(std::vector<C3DUIElement*>& out) const {
  for (const auto& child : m_Children) {
    // Unnamed controls are included here, unlike in GetSelectedNames; the pointers stay owned by
    // their containers.
    if (child->IsSelected()) out.push_back(child.get());
    if (C3DUIContainer* inner = SearchableContainer(child)) inner->GetSelectedControls(out);
  }
}

std::string CBaseUIContainer::GetSelectedChildName() const {
  for (const auto& child : m_Children)
    if (child->IsSelected()) return child->GetName();
  return std::string();
}

std::string CBaseUIContainer::GetOverName() const {
  for (const auto& child : m_Children) {
    std::string found;
    // A container that is itself under the pointer answers with its own name and hides what is
    // below it, unless that name is empty.
    if (child->GetState() == C3DUIElement::kStateOver ||
        child->GetState() == C3DUIElement::kStateSelectedOver) {
      found = child->GetName();
    } else if (C3DUIContainer* inner = SearchableContainer(child)) {
      found = inner->GetOverName();
    }
    if (!found.empty()) return found;
  }
  return std::string();
}

std::string CBaseUIContainer::GetNameInState(int state) const {
  for (const auto& child : m_Children) {
    // Returns at once even when the name is empty; a caller one level up then takes the empty text
    // for no match and searches on.
    if (child->GetState() == state) return child->GetName();
    if (C3DUIContainer* inner = SearchableContainer(child)) {
      std::string found = inner->GetNameInState(state);
      if (!found.empty()) return found;
    }
  }
  return std::string();
}

CCamera* CBaseUIContainer::GetCamera() const {
  return m_ParentContainer != nullptr ? m_ParentContainer->GetCamera() : nullptr;
}

const float* CBaseUIContainer::GetViewport() const {
  return m_ParentContainer != nullptr ? m_ParentContainer->GetViewport() : nullptr;
}

C3DUIManager* CBaseUIContainer::GetManager() const {
  return m_ParentContainer != nullptr ? m_ParentContainer->GetManager() : nullptr;
}

C3DUIElement* CBaseUIContainer::FindChild(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& child : m_Children) {
    // Each child is tested before its descendants, and its whole subtree before the next sibling:
    // a match inside the first child wins over a second direct child of the same name.
    if (NameIs(*child, name)) return child.get();
    if (C3DUIContainer* inner = SearchableContainer(child))
      if (C3DUIElement* found = inner->FindChild(name)) return found;
  }
  return nullptr;
}

C3DUIElement* CBaseUIContainer::FindChildAnywhere(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& child : m_Children) {
    if (NameIs(*child, name)) return child.get();
    // The cast goes to the base class and asks neither IsContainer nor IsSearchable, which is what
    // opens closed containers to this search.
    if (auto* inner = dynamic_cast<const CBaseUIContainer*>(child.get()))
      if (C3DUIElement* found = inner->FindChildAnywhere(name)) return found;
  }
  return nullptr;
}

int32_t CBaseUIContainer::FindChildIndex(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < m_Children.size(); ++i)
    if (NameIs(*m_Children[i], name)) return int32_t(i);
  return -1;
}

C3DUIElement* CBaseUIContainer::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Children.size())) return nullptr;
  return m_Children[static_cast<size_t>(index)].get();
}

void CBaseUIContainer::ScreenToView(float out[2], int32_t x, int32_t y) const {
  const float* viewport = GetViewport();
  if (viewport == nullptr) {
    ScreenToViewWholeScreen(out, x, y);
    return;
  }
  // Indices 3 and 4 are the maximum x and y, as each corner holds three floats. For x 100 to 500
  // and y 50 to 250, w is 400 and h 200: pixel (300, 150) gives (0, 0) and (500, 250) gives (1,
  // 0.5).
  const float w = viewport[3] - viewport[0], h = viewport[4] - viewport[1];
  const float px = float(x) - viewport[0], py = float(y) - viewport[1];
  if (w == 0.0f) {
    out[0] = out[1] = 0.0f;
    return;
  }
  // Both by the width: the vertical range is -h/w to h/w.
  out[0] = (2.0f * px - w) / w;
  out[1] = (2.0f * py - h) / w;
}

bool CBaseUIContainer::BuildPickRay(int32_t x, int32_t y, RayInfo& ray) const {
  const CCamera* camera = GetCamera();
  if (camera == nullptr) {
    // The ray gets a defined one-unit segment even on failure, but it has nothing to do with the
    // pixel.
    ray.start = C3DVector(0, 0, 0);
    ray.end = C3DVector(1, 0, 0);
    return false;
  }
  float view[2];
  ScreenToView(view, x, y);
  // One tangent serves both axes because ScreenToView has already divided both by the same length.
  const float u = view[0] * camera->m_TanHalfFov, v = view[1] * camera->m_TanHalfFov;
  const COrientation& o = camera->m_Orientation;
  // View x grows to the right and y downward, against rows[1] and rows[2], hence the subtractions.
  // The direction is not normalised: with orthonormal rows its forward part is 1, so the end lies
  // at depth m_Far, and off-centre rays are longer than m_Far.
  const C3DVector direction = o.rows[0] - o.rows[1] * u - o.rows[2] * v;
  ray.start = o.position;
  ray.end = o.position + direction * camera->m_Far;
  return true;
}

void CBaseUIContainer::RebindCarrier(CUIMeshCarrier* carrier) {
  for (const auto& child : m_Children) {
    // The carrier is set again although it is already the child's own; the descent below does not
    // depend on this match.
    if (child->GetCarrier() == carrier) child->SetCarrier(carrier, true);
    if (auto* inner = dynamic_cast<CBaseUIContainer*>(child.get())) inner->RebindCarrier(carrier);
  }
}
