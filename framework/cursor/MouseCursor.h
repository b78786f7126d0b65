#pragma once
// The game's mouse cursor: the sprite "mousecursor" of the cursor art set,
// whose frames are the cursor shapes. Normally it is the device's cursor: the
// current frame is drawn once into the device's cursor image and the device
// is told where the mouse is. While the debug switch HandDrawnCursor is set it
// is drawn by hand into the frame instead (the pixels under it saved into a
// memory surface, the cursor composed over that copy in a second one and the
// result put back), and the system cursor stays hidden. The world owns the
// one cursor, updates it every tick and draws it after the layers of every
// rendered frame; screens choose the shape and show or hide it.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/device/SurfaceLock.h"

class CArtSet;
class CSprite;
class CRenderContext;

class CMouseCursor {
 public:
  // Loads the art set and takes its sprite "mousecursor"; without either
  // the cursor does nothing and is never active. The flag is the world's
  // use-cursor setting.
  explicit CMouseCursor(const char* artSetFile, bool useCursor = true);
  ~CMouseCursor();
  CMouseCursor(const CMouseCursor&) = delete;
  CMouseCursor& operator=(const CMouseCursor&) = delete;

  // Chooses the shape (clamped to the last frame). The device image is
  // rebuilt at most once per rendered frame.
  void SetShape(int frame);
  // The screens' name for SetShape.
  void Setup(int frame) { SetShape(frame); }
  void Show(bool show);
  // The sprite's shown flag.
  bool IsActive() const;
  // Tick step: redraws (at most every 25 ms) when the mouse moved.
  void Update();
  // Draws the cursor; inside the present with the frame's lock word (the
  // back buffer is locked through it when it holds none).
  void Draw(CRenderContext* context, bool insidePresent, CSurfaceLock** lockWord);
  // The same with the lock record itself (or null).
  void Draw(CRenderContext* context, bool insidePresent, CSurfaceLock* lock);
  // True while the switch HandDrawnCursor is clear.
  bool IsHardwareCursor() const;

  // Side of the square device image for the sprite: the largest frame width
  // or height, each rounded up to a power of two; 0 without frames.
  int GetDeviceImageSize() const;
  CSprite* GetSprite() const { return m_Sprite; }
  CArtSet* GetArtSet() const { return m_ArtSet.get(); }
  int32_t GetBuiltFrame() const { return m_BuiltFrame; }
  int32_t GetRequestedFrame() const { return m_RequestedFrame; }
  uint32_t GetBuildStamp() const { return m_BuildStamp; }
  void GetLastRect(int32_t rect[4]) const;
  bool HasSurfaces() const { return !m_SaveUnderPixels.empty(); }

 private:
  // Builds the device image from the current frame.
  void RebuildDeviceImage(int frame);
  void ReleaseSurfaces();
  bool CreateSurfaces(const CSurfaceLock& display);
  void ReadMouse(int32_t& x, int32_t& y) const;

  std::unique_ptr<CArtSet> m_ArtSet;
  CSprite* m_Sprite = nullptr;
  int32_t m_LastRect[4] = {0, 0, 0, 0};
  uint32_t m_LastDrawTime = 0;
  int32_t m_BuiltFrame = -1;
  uint32_t m_BuildStamp = 0xFFFFFFFFu;
  int32_t m_RequestedFrame = -1;
  // The save-under and compose surfaces: plain memory in the display's format.
  std::vector<uint8_t> m_SaveUnderPixels;
  std::vector<uint8_t> m_ComposePixels;
  CSurfaceLock m_SaveUnderLock;
  CSurfaceLock m_ComposeLock;
  // Kept as given; nothing of the cursor depends on it yet.
  [[maybe_unused]] bool m_UseCursor = true;
};
