#pragma once
// A world layer that shows one 3D screen: the base of every in-game editor,
// which loads its screen mesh with LoadUI.

#include <memory>

#include "framework/world/UIActionLayer.h"

class C3DUIManager;

class C3DUIActionLayer : public CUIActionLayer {
 public:
  C3DUIActionLayer();
  ~C3DUIActionLayer() override;

  void Tick(float seconds) override;
  bool CapturesInput() override;
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  void HandleInput(UIInputEvent& event) override;
  virtual C3DUIManager* Get3DUIManager() { return m_Manager.get(); }

  // Replaces the screen with the mesh's; false (the screen kept) for a null
  // path or one that names no file.
  bool LoadUI(const char* meshPath);
  // Deletes the screen (its controls with it).
  void ReleaseUI();

 private:
  std::unique_ptr<C3DUIManager> m_Manager;
};
