#pragma once
// The parameter panels driven as a player drives them. A panel's widget
// stands on a screen seen by a camera ten units back on -x; each of its
// controls is on a node of its own that answers picks inside one rectangle
// of the plane x = 0 (text boxes lie in the same rectangles). The pointer is
// moved, pressed and released over a control and keys are typed, and every
// event and tick reaches the widget as the screen passes them on: through
// its HandleInput and Animate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UI3DTestKit.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DUIButton.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneServices.h"
#include "ui/UIInputEvent.h"

namespace panelinput {

// A rectangle of the screen's plane: y grows to the left, z upward.
struct Area {
  float y0, y1, z0, z1;
  float MidY() const { return 0.5f * (y0 + y1); }
  float MidZ() const { return 0.5f * (z0 + z1); }
};

using ui3dtest::PixelX;
using ui3dtest::PixelY;

inline std::map<const CMeshInstance*, Area>*& CurrentAreas() {
  static std::map<const CMeshInstance*, Area>* areas = nullptr;
  return areas;
}

class PanelDesk {
 public:
  PanelDesk() : m_KeptHooks(GetUI3DHooks()) {
    RegisterSceneServices();
    RegisterUI3DToolkit();
    ui3dtest::UseFakeText(m_Recorder);
    CurrentAreas() = &m_Areas;
    UI3DHooks& hooks = GetUI3DHooks();
    hooks.pickNode = [](CMeshInstance* node, RayInfo& ray) {
      const auto found = CurrentAreas()->find(node);
      if (found == CurrentAreas()->end()) return false;
      const C3DVector d = ray.end - ray.start;
      const C3DVector at = ray.start + d * (-ray.start.x / d.x);
      const Area& a = found->second;
      return at.y >= a.y0 && at.y <= a.y1 && at.z >= a.z0 && at.z <= a.z1;
    };
    hooks.jointBox = [](CMeshInstance* node, int32_t, float box[6], COrientation& pose) {
      const auto found = CurrentAreas()->find(node);
      if (found == CurrentAreas()->end()) return false;
      const Area& a = found->second;
      const float corners[6] = {0.0f, a.y0, a.z0, 0.0f, a.y1, a.z1};
      std::copy(corners, corners + 6, box);
      pose.SetIdentity();
      return true;
    };
    hooks.playSound = [](int32_t, bool) { return int32_t(-1); };
    hooks.stopSound = [](int32_t) {};
  }
  ~PanelDesk() {
    m_Screen.DeleteChildren();
    CurrentAreas() = nullptr;
    ui3dtest::CurrentRecorder() = nullptr;
    GetUI3DHooks() = m_KeptHooks;
  }
  PanelDesk(const PanelDesk&) = delete;
  PanelDesk& operator=(const PanelDesk&) = delete;

  // The panel's widget, standing on the screen.
  C3DUIContainer& Widget(const char* name) {
    return *static_cast<C3DUIContainer*>(m_Screen.AddChild(std::make_unique<C3DUIContainer>(name)));
  }

  // A text field whose box fills the area (one row unless the properties
  // say otherwise); the widget's main field when it is the first child.
  C3DUITextField* Field(C3DUIContainer& parent, const char* name, Area area,
                        const std::string& properties = "num_lines = 1, editable") {
    auto field = std::make_unique<C3DUITextField>(name);
    field->ReadCollision(Node(area));
    field->ReadProperties(("ID = " + std::string(name) + ", " + properties).c_str(), 0);
    return static_cast<C3DUITextField*>(parent.AddChild(std::move(field)));
  }
  C3DUIButton* Button(C3DUIContainer& parent, const char* name, Area area) {
    auto button = std::make_unique<C3DUIButton>();
    button->ReadCollision(Node(area));
    button->ReadProperties(("ID = " + std::string(name)).c_str(), 0);
    return static_cast<C3DUIButton*>(parent.AddChild(std::move(button)));
  }
  // A list box whose "Text" has the rows in the area.
  C3DScrollListBox* List(C3DUIContainer& parent, const char* name, Area area, int rows) {
    auto* list = static_cast<C3DScrollListBox*>(parent.AddChild(std::make_unique<C3DScrollListBox>(name)));
    Field(*list, "Text", area, "num_lines = " + std::to_string(rows));
    list->SetTextPartIndex(0);
    return list;
  }

  // The pointer over the middle of the area (or a point of it), held or not.
  void PointAt(float y, float z, bool down) {
    m_Recorder.mouseX = PixelX(y);
    m_Recorder.mouseY = PixelY(z);
    m_Recorder.mouseDown = down;
  }
  // One frame of the widget: its controls read the pointer.
  static void Frame(C3DUIContainer& widget, float dt = 0.03f) { widget.Animate(dt); }
  static void Send(C3DUIContainer& widget, int32_t code, int32_t x, int32_t y) {
    UIInputEvent event = ui3dtest::Mouse(code, x, y);
    widget.HandleInput(&event);
  }
  // Pressed, released and let go over the point, a frame at each step.
  void ClickAt(C3DUIContainer& widget, float y, float z) {
    PointAt(y, z, true);
    Send(widget, kRawMouseLeftDown, PixelX(y), PixelY(z));
    Frame(widget);
    Send(widget, kRawMouseLeftUp, PixelX(y), PixelY(z));
    PointAt(y, z, false);
    Frame(widget);
  }
  void Click(C3DUIContainer& widget, const Area& area) { ClickAt(widget, area.MidY(), area.MidZ()); }
  // A click on the middle of a row of a box of that many rows.
  void ClickRow(C3DUIContainer& widget, const Area& area, int rows, int row) {
    const float height = (area.z1 - area.z0) / float(rows);
    ClickAt(widget, area.MidY(), area.z1 - (float(row) + 0.5f) * height);
  }
  // The pointer moved away from every control and let go.
  void PointAway(C3DUIContainer& widget) {
    m_Recorder.mouseX = 5;
    m_Recorder.mouseY = 5;
    m_Recorder.mouseDown = false;
    Frame(widget);
  }

  static void Key(C3DUIContainer& widget, int vk, char typed = 0) {
    UIInputEvent event = ui3dtest::Key(vk, typed);
    widget.HandleInput(&event);
  }
  // Each character as the keyboard sends it: its key's code and the
  // character.
  static void Type(C3DUIContainer& widget, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      const int vk = std::isalnum(u) ? std::toupper(u) : (u == ' ' ? 0x20 : 0xBE);
      Key(widget, vk, *c);
    }
  }
  // Clicks into the field, empties it from its end and types the text.
  void Retype(C3DUIContainer& widget, const Area& field, const char* text) {
    Click(widget, field);
    Key(widget, plat::input::VK_END);
    for (int i = 0; i < 40; ++i) Key(widget, plat::input::VK_BACK);
    Type(widget, text);
  }

 private:
  CMeshInstance* Node(const Area& area) {
    m_Nodes.push_back(std::make_unique<CMeshInstance>());
    m_Areas[m_Nodes.back().get()] = area;
    return m_Nodes.back().get();
  }

  UI3DHooks m_KeptHooks;
  ui3dtest::Recorder m_Recorder;
  std::map<const CMeshInstance*, Area> m_Areas;
  std::vector<std::unique_ptr<CMeshInstance>> m_Nodes;
  ui3dtest::Screen m_Screen;
};

}  // namespace panelinput
