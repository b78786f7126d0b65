#pragma once
// What the 3D interface's control tests share: a text line with a font of
// fixed width (every character half a line height wide) that records how it
// was laid out, hooks that make those lines and record caret lines, screen
// meshes whose joints carry text boxes, and the top of a screen with its
// camera and pixel mapping.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/MeshFixtures.h"
#include "core/math/Camera.h"
#include "core/math/Orientation.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/EditorServices.h"
#include "core/ui3d/UITextLine.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "ui/UIInputEvent.h"

namespace ui3dtest {

constexpr float kCharWidth = 0.5f;
constexpr float kIdentityRows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct FakeText : CUITextLine {
  std::string text;
  bool has = false;
  float size = 1.0f;
  float colour[4] = {1, 1, 1, 1};
  float origin[2] = {0, 0};
  C3DVector offset;
  CMeshInstance* node = nullptr;
  bool clip = false;
  int builds = 0;
  int renders = 0;

  std::unique_ptr<CUITextLine> Copy() const override {
    auto copy = std::make_unique<FakeText>(*this);
    copy->builds = 0;
    copy->renders = 0;
    return copy;
  }
  void Clear() override { has = false; }
  void SetText(const char* t) override {
    if (t == nullptr) {
      has = false;
      return;
    }
    if (has && text == t) return;
    text = t;
    has = true;
    ++builds;
  }
  const char* GetText() const override { return has ? text.c_str() : nullptr; }
  void AttachTo(CMeshInstance* n, const COrientation*) override { node = n; }
  void SetOffset(const C3DVector& p) override { offset = p; }
  void SetSize(float s) override { size = s; }
  float GetSize() const override { return size; }
  void SetColor(float r, float g, float b) override {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
  }
  void SetAlpha(float a) override { colour[3] = a; }
  void SetShadow(bool) override {}
  void SetShadowColor(float, float, float) override {}
  void SetShadowAlpha(float) override {}
  void EnableClip(bool on) override { clip = on; }
  void SetClipRect(float, float, float, float) override {}
  void SetOrigin(float y, float z, bool) override {
    origin[0] = y;
    origin[1] = z;
  }
  void Render(CRenderContext*) override { ++renders; }
  float GetWidth() const override { return has ? MeasureText(text.c_str(), -1, true, false) : 0.0f; }
  int GetBuildCount() const override { return builds; }
  bool HasFont() const override { return true; }
  float MeasureText(const char* t, int32_t most, bool trailing, bool) const override {
    int n = static_cast<int>(std::strlen(t));
    if (most >= 0) n = std::min(n, most);
    if (!trailing)
      while (n > 0 && t[n - 1] == ' ') --n;
    return float(n) * kCharWidth;
  }
  // Characters up to the width (the nearer boundary unless lower); a word
  // break backs up to the last space, never before the first word's end.
  int32_t CountFittingChars(const char* t, float width, bool wordBreak, bool, bool lower, bool,
                            bool stopAfterNewline) const override {
    const int length = static_cast<int>(std::strlen(t));
    int limit = length;
    if (stopAfterNewline)
      if (const char* newline = std::strchr(t, '\n')) limit = int(newline - t) + 1;
    const float chars = width / kCharWidth;
    int fit = std::clamp(lower ? int(chars) : int(chars + 0.5f), 0, limit);
    if (wordBreak && fit < limit) {
      int back = fit;
      while (back > 0 && t[back - 1] != ' ') --back;
      if (back > 0) {
        fit = back;
      } else {
        fit = 0;
        while (fit < limit && t[fit] != ' ') ++fit;
      }
    }
    return fit;
  }
};

struct CaretLine {
  C3DVector from, to;
  uint32_t colour;
};

// The lines the hooks hand out and the carets drawn, for the test running.
struct Recorder {
  std::vector<CaretLine> carets;
  int32_t mouseX = 5, mouseY = 5;
  bool mouseDown = false;
};
inline Recorder*& CurrentRecorder() {
  static Recorder* recorder = nullptr;
  return recorder;
}

// Fixed-width text lines, recorded carets and the mouse on the recorder.
inline void UseFakeText(Recorder& recorder) {
  CurrentRecorder() = &recorder;
  UI3DHooks& hooks = GetUI3DHooks();
  hooks.createText = [](const char*, bool, bool) -> std::unique_ptr<CUITextLine> {
    return std::make_unique<FakeText>();
  };
  hooks.drawLine3D = [](CRenderContext*, const C3DVector& from, const C3DVector& to, uint32_t colour) {
    CurrentRecorder()->carets.push_back({from, to, colour});
  };
  hooks.readMouse = [](int32_t& x, int32_t& y, bool& down) {
    x = CurrentRecorder()->mouseX;
    y = CurrentRecorder()->mouseY;
    down = CurrentRecorder()->mouseDown;
  };
}

inline FakeText* Fake(CUITextLine* line) {
  return dynamic_cast<FakeText*>(line);
}

// A joint carrying a text box: the six floats, then the property text.
inline void AddBoxJoint(CShadedMesh& mesh, const float box[6], const std::string& properties,
                        const C3DVector& at = C3DVector()) {
  std::vector<uint8_t> payload(6 * sizeof(float) + properties.size() + 1, 0);
  std::memcpy(payload.data(), box, 6 * sizeof(float));
  std::memcpy(payload.data() + 6 * sizeof(float), properties.c_str(), properties.size());
  mesh.AddJoint(kIdentityRows, at, kJointBox, uint32_t(payload.size()), payload.data(), false, -1);
}

inline void AddNamedJoint(CShadedMesh& mesh, const std::string& text) {
  mesh.AddJoint(kIdentityRows, C3DVector(), kJointNamed, uint32_t(text.size() + 1), text.c_str(), false, -1);
}

// The camera ten units back on -x, looking along +x at the screen.
inline void AddCameraJoint(CShadedMesh& mesh) {
  const float words[4] = {0.0f, 1.0f, 0.5f, 100.0f};
  mesh.AddJoint(kIdentityRows, C3DVector(-10, 0, 0), kJointCameraMarker, sizeof words, words, false, -1);
}

// One radian across 640 pixels, ten units away: the pixel of a point of
// the plane x = 0 (y grows to the left of the screen, z upward).
constexpr float kPixelsPerUnit = 320.0f / (10.0f * 0.5463025f);
inline int32_t PixelX(float y) {
  return int32_t(std::lround(320.0f - y * kPixelsPerUnit));
}
inline int32_t PixelY(float z) {
  return int32_t(std::lround(240.0f - z * kPixelsPerUnit));
}

// The top of a screen: a camera ten units back looking along +x at the
// plane x = 0, one radian wide over 640 x 480.
class Screen : public CBaseUIContainer {
 public:
  Screen() {
    m_Camera.m_Orientation.position = C3DVector(-10, 0, 0);
    m_Camera.SetFov(1.0f);
  }
  CCamera* GetCamera() const override { return const_cast<CCamera*>(&m_Camera); }

 private:
  CCamera m_Camera;
};

inline UIInputEvent Key(int code, char typed = 0) {
  UIInputEvent event;
  event.control = 0;
  event.keyCode = code;
  event.character = typed;
  return event;
}

inline UIInputEvent Mouse(int32_t code, int32_t x, int32_t y) {
  UIInputEvent event;
  event.control = code;
  event.x = float(x);
  event.y = float(y);
  return event;
}

// Copies the editors' demo screens from the build's data into the current
// folder (a scratch folder of the test).
inline void CopyEditorScreens() {
  for (const char* folder : {"data/ui/paramedit", "data/ui/leveledit"}) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy(std::filesystem::path(VN_BUILD_DIR) / folder, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
}

// The editors' part of a test on their demo screens: the editors' services
// registered, text lines of the fixed-width font and the screens copied into
// the scratch folder (made before this); the toolkit's hooks as they were
// once it goes.
class EditorScreensScope {
 public:
  EditorScreensScope() : m_Kept(GetUI3DHooks()) {
    RegisterEditorServices();
    UseFakeText(m_Recorder);
    CopyEditorScreens();
  }
  ~EditorScreensScope() { GetUI3DHooks() = m_Kept; }
  EditorScreensScope(const EditorScreensScope&) = delete;
  EditorScreensScope& operator=(const EditorScreensScope&) = delete;

 private:
  UI3DHooks m_Kept;
  Recorder m_Recorder;
};

}  // namespace ui3dtest
