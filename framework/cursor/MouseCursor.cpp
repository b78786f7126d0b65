/*
 * Shows the mouse cursor in one of three ways, picked on each draw: as the device's cursor, as a
 * textured sprite in a scene of its own, or composed in memory and copied into the locked back
 * buffer. SetShape stores the wanted frame and Draw compares it with the built one, so a rebuild
 * that was put off is caught up there. The sprite's position doubles as the last mouse position,
 * which Update compares to decide on a redraw; code that moves the sprite to draw it elsewhere
 * must put it back.
 */
#include "framework/cursor/MouseCursor.h"

#include <algorithm>

#include "framework/input/InputMan.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
#include "render/device/CursorDevice.h"
#include "render/device/SurfaceCopy.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "ui/ArtSet.h"
#include "ui/ScreenFormat.h"
#include "ui/Sprite.h"

namespace {

// Gives 64 for 33, and 1 for anything up to 1; growth stops at 2 to the power 20.
int RoundUpToPowerOfTwo(int value) {
  int size = 1;
  while (size < value && size < (1 << 20)) size <<= 1;
  return size;
}

CRenderContext* WorldRenderContext() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetRenderContext() : nullptr;
}

CD3DRasterizer* RasterizerOf(CRenderContext* context) {
  return context != nullptr ? context->GetDeviceRasterizer() : nullptr;
}

bool SameDisplayFormat(const CSurfaceLock& a, const CSurfaceLock& b) {
  return a.m_BitsPerPixel == b.m_BitsPerPixel && a.m_RedMask == b.m_RedMask &&
         a.m_GreenMask == b.m_GreenMask && a.m_BlueMask == b.m_BlueMask;
}

}  // namespace

CMouseCursor::CMouseCursor(const char* artSetFile, bool useCursor) : m_UseCursor(useCursor) {
  m_ArtSet = std::make_unique<CArtSet>(artSetFile);
  m_Sprite = m_ArtSet->CreateSprite("mousecursor");
}

CMouseCursor::~CMouseCursor() {
  ReleaseSurfaces();
}

bool CMouseCursor::IsHardwareCursor() const {
  return !DebugSwitches::HandDrawnCursor;
}

bool CMouseCursor::IsActive() const {
  return m_Sprite != nullptr && m_Sprite->m_Visible != 0;
}

void CMouseCursor::GetLastRect(int32_t rect[4]) const {
  for (int i = 0; i < 4; ++i) rect[i] = m_LastRect[i];
}

// Width and height are read from the current frame, so this steps the sprite through its frames
// and then restores the one it had. Frames of 32 by 20 and 40 by 48 give 64, so one surface size
// fits every shape.
int CMouseCursor::GetDeviceImageSize() const {
  if (m_Sprite == nullptr || m_Sprite->GetFrameCount() <= 0) return 0;
  const int current = m_Sprite->GetFrame();
  int size = 0;
  for (int frame = 0; frame < m_Sprite->GetFrameCount(); ++frame) {
    m_Sprite->SetFrame(frame);
    size = std::max(
        {size, RoundUpToPowerOfTwo(m_Sprite->GetWidth()), RoundUpToPowerOfTwo(m_Sprite->GetHeight())});
  }
  m_Sprite->SetFrame(current);
  return size;
}

void CMouseCursor::SetShape(int frame) {
  if (m_Sprite == nullptr || m_Sprite->GetFrameCount() <= 0) return;
  frame = std::clamp(frame, 0, m_Sprite->GetFrameCount() - 1);
  m_Sprite->SetFrame(frame);
  // The hand-drawn cursor remembers the choice too, so the first draw's
  // default shape does not override a shape a screen already chose.
  m_RequestedFrame = frame;
  if (!IsHardwareCursor()) return;
  CRenderContext* context = WorldRenderContext();
  const uint32_t frameCount = context != nullptr ? context->GetFrameNumber() : 0;
  // Refuses a second rebuild within one rendered frame. The refused shape stays in
  // m_RequestedFrame, and the next Draw sees that it differs from m_BuiltFrame.
  if (frameCount != m_BuildStamp && frame != m_BuiltFrame) RebuildDeviceImage(frame);
}

void CMouseCursor::RebuildDeviceImage(int frame) {
  CRenderContext* context = WorldRenderContext();
  // Recorded before anything can fail, so after a failed lock SetShape does not try the same shape
  // again by itself.
  m_BuiltFrame = frame;
  m_BuildStamp = context != nullptr ? context->GetFrameNumber() : 0;
  CD3DRasterizer* rasterizer = RasterizerOf(context);
  if (rasterizer == nullptr) return;
  const int size = GetDeviceImageSize();
  CSurfaceLock image;
  if (!rasterizer->LockCursorSurface(size, image) || image.m_Pixels == nullptr) return;

  const int savedFormat = ScreenBitDepth;
  // This setting is global: the art is reloaded and drawn while it holds 15, and the old value
  // must return before anything else draws.
  ScreenBitDepth = 15;
  m_ArtSet->Reload();
  for (int row = 0; row < image.m_Height; ++row) {
    auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.m_Pixels) + row * image.m_Pitch);
    std::fill(pixels, pixels + image.m_Width, 0u);
  }
  const int offsetX = m_Sprite->GetOffsetX();
  const int offsetY = m_Sprite->GetOffsetY();
  const float savedX = m_Sprite->m_PosX;
  const float savedY = m_Sprite->m_PosY;
  const uint8_t savedVisible = m_Sprite->m_Visible;
  // Placing the sprite at its negated offset brings the art to the surface's corner. An offset of
  // -5 gives position 5, and the same 5 goes to the device with the finished image.
  m_Sprite->m_PosX = static_cast<float>(-offsetX);
  m_Sprite->m_PosY = static_cast<float>(-offsetY);
  // A hidden cursor's image is built whole as well: it shows as soon as the
  // cursor is shown again, without another rebuild.
  m_Sprite->m_Visible = 1;
  m_Sprite->Draw(&image, 0, 0, false, 1);
  m_Sprite->m_Visible = savedVisible;
  m_Sprite->m_PosX = savedX;
  m_Sprite->m_PosY = savedY;
  ScreenBitDepth = savedFormat;

  // The device cursor has no partial transparency worth keeping: mostly
  // covered pixels become solid.
  for (int row = 0; row < image.m_Height; ++row) {
    auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.m_Pixels) + row * image.m_Pitch);
    for (int column = 0; column < image.m_Width; ++column) {
      // 0x80123456 becomes 0xFF123456, while 0x7F123456 stays as it is.
      if ((pixels[column] & 0x80000000u) != 0) pixels[column] |= 0xFF000000u;
    }
  }
  rasterizer->SetCursorFromSurface(std::clamp(-offsetX, 0, size), std::clamp(-offsetY, 0, size));
}

void CMouseCursor::Show(bool show) {
  if (m_Sprite == nullptr) return;
  const uint8_t value = show ? 1 : 0;
  // Returning on an unchanged state keeps repeated calls from restarting the animation or reaching
  // the system cursor again.
  if (m_Sprite->m_Visible == value) return;
  m_Sprite->m_Visible = value;
  m_Sprite->m_Playing = value;
  m_Sprite->m_AnimationTime = 0.0f;
  if (IsHardwareCursor()) {
    ShowDeviceCursor(show);
    plat::window::ShowCursor(show);
  } else {
    plat::window::ShowCursor(false);
  }
}

void CMouseCursor::ReadMouse(int32_t& x, int32_t& y) const {
  x = 0;
  y = 0;
  CGameWorld* world = GetGameWorld();
  CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr;
  if (input != nullptr) input->GetMousePosition(x, y);
}

void CMouseCursor::Update() {
  CGameWorld* world = GetGameWorld();
  if (m_Sprite == nullptr || world == nullptr || world->GetInputMan() == nullptr) return;
  int32_t x = 0;
  int32_t y = 0;
  ReadMouse(x, y);
  const uint32_t now = plat::time::GetTimeMs();
  // Unsigned subtraction keeps the interval right when the millisecond clock wraps. As this draw
  // runs outside the present, the path that writes to the back buffer does nothing here.
  if (now - m_LastDrawTime > 25 &&
      (x != static_cast<int32_t>(m_Sprite->m_PosX) || y != static_cast<int32_t>(m_Sprite->m_PosY))) {
    CSurfaceLock* none = nullptr;
    Draw(world->GetRenderContext(), false, &none);
  }
}

void CMouseCursor::Draw(CRenderContext* context, bool insidePresent, CSurfaceLock* lock) {
  CSurfaceLock* lockWord = lock;
  Draw(context, insidePresent, &lockWord);
}

void CMouseCursor::Draw(CRenderContext* context, bool insidePresent, CSurfaceLock** lockWord) {
  if (m_Sprite == nullptr) return;
  if (m_BuiltFrame == -1 && m_RequestedFrame == -1) SetShape(0);
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  ReadMouse(mouseX, mouseY);
  CD3DRasterizer* rasterizer = RasterizerOf(context);

  if (IsHardwareCursor()) {
    m_Sprite->m_PosX = static_cast<float>(mouseX);
    m_Sprite->m_PosY = static_cast<float>(mouseY);
    if (rasterizer != nullptr) {
      // The desktop pointer is placed in window coordinates by the desktop
      // itself; the device is told the same position.
      if (rasterizer->HasNoCursorSurface() || m_BuiltFrame != m_RequestedFrame) {
        // Clearing both records makes SetShape pass its two tests, so the image is rebuilt even if
        // this shape was already built or another was built in this frame.
        m_BuiltFrame = -1;
        m_BuildStamp = 0xFFFFFFFFu;
        SetShape(m_RequestedFrame);
      }
      SetDeviceCursorPosition(mouseX, mouseY, 1);
      m_LastDrawTime = plat::time::GetTimeMs();
    }
    return;
  }

  CSurfaceLock* passed = lockWord != nullptr ? *lockWord : nullptr;
  if (m_ArtSet->IsTextured() && (passed == nullptr || passed->m_Pixels == nullptr)) {
    m_Sprite->m_PosX = static_cast<float>(mouseX);
    m_Sprite->m_PosY = static_cast<float>(mouseY);
    if (context != nullptr) {
      context->BeginScene(nullptr, nullptr, true);
      m_Sprite->DrawTextured(context, 0, 0);
      context->EndScene();
    }
    return;
  }
  if (!insidePresent || rasterizer == nullptr) return;
  CSurfaceLock* target = passed;
  if (target == nullptr || target->m_Pixels == nullptr) {
    target = rasterizer->LockBackBuffer();
    // Hands the new lock back through the caller's word; this method does not unlock it.
    if (lockWord != nullptr) *lockWord = target;
  }
  if (target == nullptr || target->m_Pixels == nullptr) return;

  m_Sprite->m_PosX = static_cast<float>(mouseX);
  m_Sprite->m_PosY = static_cast<float>(mouseY);
  int32_t rect[4];
  m_Sprite->GetRect(rect);
  // Edges are inclusive, so the width is right minus left plus 1. An odd size grows by one: 10 to
  // 20 is 11 wide and becomes 10 to 21, 12 wide.
  if (((rect[2] - rect[0] + 1) & 1) != 0) ++rect[2];
  if (((rect[3] - rect[1] + 1) & 1) != 0) ++rect[3];
  const int width = rect[2] - rect[0] + 1;
  const int height = rect[3] - rect[1] + 1;
  if (width <= 0 || height <= 0) return;

  const CSurfaceLock* display = rasterizer->GetSurfaceLock();
  // Must run before m_LastRect is overwritten, because it still holds the size the surfaces were
  // made for; CreateSurfaces then takes its size from the new values.
  if (HasSurfaces() &&
      (width != m_LastRect[2] - m_LastRect[0] + 1 || height != m_LastRect[3] - m_LastRect[1] + 1 ||
       display == nullptr || !SameDisplayFormat(*display, m_SaveUnderLock))) {
    ReleaseSurfaces();
  }
  for (int i = 0; i < 4; ++i) m_LastRect[i] = rect[i];
  if (!HasSurfaces() && (display == nullptr || !CreateSurfaces(*display))) return;

  // Save what lies under the cursor, compose the cursor over that copy and
  // put the result back.
  BlitSurfaceRect(&m_SaveUnderLock, 0, 0, width, height, target, rect[0], rect[1]);
  BlitSurfaceRect(&m_ComposeLock, 0, 0, width, height, &m_SaveUnderLock, 0, 0);
  const float savedX = m_Sprite->m_PosX;
  const float savedY = m_Sprite->m_PosY;
  m_Sprite->m_PosX = static_cast<float>(-m_Sprite->GetOffsetX());
  m_Sprite->m_PosY = static_cast<float>(-m_Sprite->GetOffsetY());
  m_Sprite->Draw(&m_ComposeLock, 0, 0);
  m_Sprite->m_PosX = savedX;
  m_Sprite->m_PosY = savedY;
  BlitSurfaceRect(target, rect[0], rect[1], width, height, &m_ComposeLock, 0, 0);
  m_LastDrawTime = plat::time::GetTimeMs();
}

bool CMouseCursor::CreateSurfaces(const CSurfaceLock& display) {
  ReleaseSurfaces();
  m_ArtSet->Reload();
  const int width = m_LastRect[2] - m_LastRect[0] + 1;
  const int height = m_LastRect[3] - m_LastRect[1] + 1;
  // A cursor 34 pixels wide takes 68 bytes a row at 16 bits, 102 at 24 and 136 at 32.
  const int bytesPerPixel = display.m_BitsPerPixel == 32 ? 4 : (display.m_BitsPerPixel == 24 ? 3 : 2);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  // Copying the display's record keeps its depth and masks, so the surfaces share the display's
  // format; the copied pixel pointer is replaced with the cursor's own memory below.
  CSurfaceLock record = display;
  record.m_Width = width;
  record.m_Height = height;
  record.m_Pitch = width * bytesPerPixel;
  m_SaveUnderPixels.assign(static_cast<size_t>(record.m_Pitch) * height, 0);
  m_ComposePixels.assign(static_cast<size_t>(record.m_Pitch) * height, 0);
  m_SaveUnderLock = record;
  m_SaveUnderLock.m_Pixels = m_SaveUnderPixels.data();
  m_ComposeLock = record;
  m_ComposeLock.m_Pixels = m_ComposePixels.data();
  return true;
}

// Resets the lock records along with the memory, since their pixel pointers lead into these
// vectors. Afterwards HasSurfaces is false, and the next draw that composes in memory builds them
// anew.
void CMouseCursor::ReleaseSurfaces() {
  m_SaveUnderPixels.clear();
  m_SaveUnderPixels.shrink_to_fit();
  m_ComposePixels.clear();
  m_ComposePixels.shrink_to_fit();
  m_SaveUnderLock = CSurfaceLock();
  m_ComposeLock = CSurfaceLock();
}
