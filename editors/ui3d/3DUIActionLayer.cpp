/*
 * Connects a world layer to the 3D screen it owns, passing ticks, input and drawing on to the
 * screen's manager. Without a loaded screen, ticks and input do nothing further and Render only
 * prepares the back buffer.
 */
#include "editors/ui3d/3DUIActionLayer.h"

#include <cmath>
#include <cstdlib>

#include "editors/ui3d/3DUIManager.h"
#include "framework/input/InputMan.h"
#include "platform/fs/FileSystem.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/RenderContext.h"
#include "ui/UIInputEvent.h"

C3DUIActionLayer::C3DUIActionLayer() = default;

C3DUIActionLayer::~C3DUIActionLayer() = default;

bool C3DUIActionLayer::LoadUI(const char* meshPath) {
  // The path is checked before the old manager is replaced, so a bad path leaves the present
  // screen in place.
  if (meshPath == nullptr || !plat::fs::Exists(meshPath) || plat::fs::IsDirectory(meshPath)) return false;
  m_Manager = std::make_unique<C3DUIManager>();
  m_Manager->LoadMesh(meshPath, true);
  return true;
}

void C3DUIActionLayer::ReleaseUI() {
  m_Manager.reset();
}

void C3DUIActionLayer::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (m_Manager != nullptr) m_Manager->Tick(seconds);
}

bool C3DUIActionLayer::CapturesInput() {
  CInputMan* input = GetInputMan();
  if (m_Manager == nullptr || input == nullptr) return false;
  int32_t x = 0, y = 0;
  input->GetMousePosition(x, y);
  return m_Manager->PickMeshes(x, y);
}

void C3DUIActionLayer::HandleInput(UIInputEvent& event) {
  if (m_Manager == nullptr) return;
  m_Manager->HandleInput(&event);
  // A mouse event over any mesh of the screen is the screen's, so the
  // layers below do not also take the click.
  const int64_t code = std::llabs(int64_t(event.control));
  // The code is widened to 64 bits before its sign is dropped, so even the lowest 32-bit value has
  // a positive counterpart.
  if (code >= 0x7FFFFFFB && m_Manager->PickMeshes(int32_t(event.x), int32_t(event.y)))
    event.flags |= kInputHandled;
}

void C3DUIActionLayer::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  if (m_Suspended != 0 || context == nullptr) return;
  CRasterizerInterface* renderer = context->GetRasterizer();
  if (lockWord != nullptr && *lockWord != nullptr) {
    // The back buffer must be unlocked before the screen is drawn; the caller's lock word is then
    // nulled so that it no longer counts as locked.
    if (renderer != nullptr) renderer->UnlockBackBuffer();
    *lockWord = nullptr;
  }
  if (m_ClearFirst != 0 && renderer != nullptr) renderer->Clear(true, true, 0xFF000000u);
  if (m_Manager != nullptr) m_Manager->Render(context);
}
