#include "framework/input/InputEnvironment.h"

#include "core/settings/Settings.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"

namespace {

// The game's own answers. Every call into the world and the settings is here
// and nowhere else in the input code; without a world or settings there is
// no screen, no software cursor and no binding.
class CGameInputEnvironment : public CInputEnvironment {
 public:
  int GetScreenWidth() const override {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? world->GetScreenWidth() : 0;
  }
  int GetScreenHeight() const override {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? world->GetScreenHeight() : 0;
  }
  bool HasSoftwareCursor() const override {
    CGameWorld* world = GetGameWorld();
    return world != nullptr && world->GetMouseCursor() != nullptr;
  }
  bool IsSoftwareCursorActive() const override {
    CGameWorld* world = GetGameWorld();
    CMouseCursor* cursor = world != nullptr ? world->GetMouseCursor() : nullptr;
    return cursor != nullptr && cursor->IsActive();
  }
  uint32_t GetBindingCount() const override {
    CSettings* settings = GetSettings();
    return settings != nullptr ? settings->GetBindingCount() : 0;
  }
  uint32_t GetBinding(uint32_t slot, uint32_t action) const override {
    CSettings* settings = GetSettings();
    return settings != nullptr ? settings->GetBinding(slot, action) : 0;
  }
};

const CInputEnvironment*& Override() {
  static const CInputEnvironment* environment = nullptr;
  return environment;
}

}  // namespace

const CInputEnvironment& GetInputEnvironment() {
  static const CGameInputEnvironment game;
  return Override() != nullptr ? *Override() : game;
}

void SetInputEnvironment(const CInputEnvironment* environment) {
  Override() = environment;
}

uint32_t GetBoundCode(uint32_t slot, uint32_t action) {
  const CInputEnvironment& environment = GetInputEnvironment();
  // The settings index their records by action without a check of their own.
  if (slot >= 8 || action >= environment.GetBindingCount()) return 0;
  return environment.GetBinding(slot, action);
}
