#include "framework/input/InputEnvironment.h"

namespace {

// The game's own answers. Every call into the world and the settings is here
// and nowhere else in the input code.
// TODO(world, settings): until the world and the settings object are linked
// in, there is no screen, no software cursor and no binding.
class CGameInputEnvironment : public CInputEnvironment {
 public:
  int GetScreenWidth() const override { return 0; }
  int GetScreenHeight() const override { return 0; }
  bool HasSoftwareCursor() const override { return false; }
  bool IsSoftwareCursorActive() const override { return false; }
  uint32_t GetBindingCount() const override { return 0; }
  uint32_t GetBinding(uint32_t, uint32_t) const override { return 0; }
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
