#pragma once
// The base of every 2D screen: a layer with a widget manager and an art set
// that it draws straight into the back buffer (or inside a 3D scene when its
// art uses texture fonts).

#include <cstdint>
#include <memory>
#include <string>

#include "framework/world/GameActionLayer.h"

class CUIManager;
class CArtSet;

class CUIActionLayer : public CGameActionLayer {
 public:
  CUIActionLayer();
  ~CUIActionLayer() override;

  void Tick(float seconds) override;
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  // A layer that clears the screen first and is drawn this frame.
  bool HidesLowerLayers() override;
  void HandleInput(UIInputEvent& event) override;
  virtual CUIManager* GetUIManager() { return m_UIManager.get(); }
  virtual CArtSet* GetArtSet() { return m_ArtSet.get(); }
  virtual void OnCommand(std::string command);
  virtual void Suspend() { m_Suspended = 1; }
  virtual void Resume() { m_Suspended = 0; }
  virtual bool IsSuspended() { return m_Suspended != 0; }
  virtual void Close() { MarkDead(); }

  bool HasTicked() const { return m_HasTicked != 0; }
  int32_t GetTicksSeen() const { return m_TicksSeen; }

 protected:
  // Draws the layer's widgets at its origin; dialogs draw their frame first.
  virtual void DrawWidgets(CSurfaceLock* surface);

  std::unique_ptr<CUIManager> m_UIManager;
  std::unique_ptr<CArtSet> m_ArtSet;
  int32_t m_TicksSeen = 0;
  uint8_t m_ClearFirst = 0;
  uint8_t m_Suspended = 0;
  uint8_t m_HasTicked = 0;
  int32_t m_OriginX = 0;
  int32_t m_OriginY = 0;
};
