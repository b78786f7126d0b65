#pragma once
// A control that is also a container: the base of every compound control.
// Its state is pushed down to its children, input is offered to the focused
// children first, and name searches from above descend into it only while it
// is searchable. One of its children may be its text part (the main child
// that edit widgets and list boxes keep their text in).

#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/BaseUIContainer.h"

class C3DUIContainer : public C3DUIElement, public CBaseUIContainer {
 public:
  explicit C3DUIContainer(const char* name = "");
  ~C3DUIContainer() override;

  void SetParentContainer(CBaseUIContainer* container) override;
  // A child that joins a hidden container is hidden with it, as it would
  // have been had it been there when the container was hidden.
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;
  const char* GetTypeName() const override { return "Generic UI Container"; }
  void Render(CRenderContext* context) override;
  void SetState(int state) override;
  void HandleInput(UIInputEvent* event) override;
  void Animate(float dt) override;
  void Hide(CMeshInstance* node) override;
  void Show(CMeshInstance* node) override;
  bool KeepsOwnNode(CMeshInstance* node) const override;

  void SetSearchable(bool searchable) { m_Searchable = searchable; }
  bool IsSearchable() const { return m_Searchable; }

  void SetTextPartIndex(int index) { m_TextPart = index; }
  int GetTextPartIndex() const { return m_TextPart; }
  // The main child, null when there is none.
  C3DUIElement* GetTextPart() const { return GetChild(m_TextPart); }

 private:
  bool m_Searchable = false;
  int m_TextPart = -1;
};
