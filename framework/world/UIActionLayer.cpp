#include "framework/world/UIActionLayer.h"

#include "framework/input/InputMan.h"
#include "framework/world/GameWorld.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "ui/ArtSet.h"
#include "ui/ScreenFormat.h"
#include "ui/UIManager.h"

namespace {

bool WorldPaused() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr && world->IsPaused();
}

// Depth of a 16-bit surface from its green mask (555 or 565); other surfaces
// by their bytes per pixel.
int SurfaceDepth(const CSurfaceLock& lock) {
  if (lock.m_GreenMask == 0x3E0) return 15;
  if (lock.m_GreenMask == 0x7E0) return 16;
  return (lock.m_BitsPerPixel / 8) * 8;
}

}  // namespace

CUIActionLayer::CUIActionLayer() {
  m_UIManager = std::make_unique<CUIManager>();
  m_ArtSet = std::make_unique<CArtSet>();
}

CUIActionLayer::~CUIActionLayer() {
  // The art set goes before the widgets that were drawn with it.
  m_ArtSet.reset();
  m_UIManager.reset();
}

void CUIActionLayer::Tick(float seconds) {
  if (WorldPaused()) return;
  m_HasTicked = 1;
  if (m_Suspended != 0 || IsDead()) return;
  // The first two ticks are let pass (and more while the left button is still
  // held from the screen before), so a click that opened this screen does not
  // also press one of its widgets.
  if (m_TicksSeen < 2) {
    CInputMan* input = GetInputMan();
    bool held = input != nullptr && input->IsControlActive(1);
    if (!held) ++m_TicksSeen;
    return;
  }
  if (m_UIManager != nullptr) m_UIManager->Tick(seconds * 1000.0f);
}

void CUIActionLayer::HandleInput(UIInputEvent& event) {
  if (WorldPaused() || m_Suspended != 0 || m_UIManager == nullptr || m_HasTicked == 0) return;
  m_UIManager->HandleInput(&event);
}

void CUIActionLayer::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  if (WorldPaused() || m_Suspended != 0) return;
  CD3DRasterizer* renderer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;
  auto unlock = [&]() {
    if (lockWord != nullptr && *lockWord != nullptr && renderer != nullptr) {
      renderer->UnlockBackBuffer();
      *lockWord = nullptr;
    }
  };
  if (m_ClearFirst != 0 && renderer != nullptr) {
    unlock();
    renderer->Clear(true, true, 0xFF000000u);
  }
  if (m_UIManager == nullptr || renderer == nullptr) return;
  // Textured art and texture fonts draw through the render context inside a
  // scene; the surface then has no pixels and sprites draw as tiles.
  if (m_ArtSet != nullptr && (m_ArtSet->m_UsesTextureFonts != 0 || m_ArtSet->IsTextured())) {
    unlock();
    context->BeginScene(nullptr, nullptr, true);
    DrawWidgets(renderer->GetSurfaceLock());
    context->EndScene();
    return;
  }
  CSurfaceLock* lock = lockWord != nullptr ? *lockWord : nullptr;
  if (lock == nullptr || lock->m_Pixels == nullptr) {
    lock = renderer->LockBackBuffer();
    if (lockWord != nullptr) *lockWord = lock;
  }
  if (lock == nullptr || lock->m_Pixels == nullptr) return;
  CSurfaceLock surface = *lock;
  surface.m_BitsPerPixel = SurfaceDepth(*lock);
  if (lock->m_GreenMask == 0x3E0 || lock->m_GreenMask == 0x7E0) ScreenBitDepth = surface.m_BitsPerPixel;
  if (m_ArtSet != nullptr) m_ArtSet->Reload();
  DrawWidgets(&surface);
  // The back buffer stays locked for the next layer.
}

bool CUIActionLayer::HidesLowerLayers() {
  return m_ClearFirst != 0 && m_Suspended == 0 && !WorldPaused();
}

void CUIActionLayer::DrawWidgets(CSurfaceLock* surface) {
  if (m_UIManager != nullptr) m_UIManager->Draw(surface, m_OriginX, m_OriginY);
}

void CUIActionLayer::OnCommand(std::string) {}
