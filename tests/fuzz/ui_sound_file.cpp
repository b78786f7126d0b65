// Fuzzes the screen sound-file reader over arbitrary bytes against a small
// screen: a container holding a button, beside a top-level button. Every
// sound handed out must be a string inside the input.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/UISoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBaseUIContainer screen;
  screen.AddChild(std::make_unique<C3DUIElement>("a"));
  auto group = std::make_unique<C3DUIContainer>("g");
  group->AddChild(std::make_unique<C3DUIElement>("b"));
  screen.AddChild(std::move(group));
  const auto inside = [&](const char* s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    if (p < data || p >= data + size || std::memchr(p, 0, size_t(data + size - p)) == nullptr) std::abort();
  };
  ReadUISoundImage(data, size, &screen, [&](C3DUIElement* control, const UIButtonSounds& sounds) {
    if (control == nullptr) std::abort();
    inside(sounds.select);
    inside(sounds.over);
    inside(sounds.leave);
    inside(sounds.deselect);
  });
  return 0;
}
