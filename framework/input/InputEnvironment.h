#pragma once
// What input needs of the rest of the game, in one place: the screen size and
// the software cursor from the world, and the key-binding table from the
// settings. The game's own environment asks the world and the settings; tests
// put a small environment of their own in its place.

#include <cstdint>

class CInputEnvironment {
 public:
  virtual ~CInputEnvironment() = default;
  virtual int GetScreenWidth() const = 0;
  virtual int GetScreenHeight() const = 0;
  virtual bool HasSoftwareCursor() const = 0;
  // Whether the software cursor is shown.
  virtual bool IsSoftwareCursorActive() const = 0;
  // The settings' key-binding table: the number of actions, and the code of
  // an action on a device slot (0 unbound).
  virtual uint32_t GetBindingCount() const = 0;
  virtual uint32_t GetBinding(uint32_t slot, uint32_t action) const = 0;
};

// The environment in use: the game's own unless one has been set.
const CInputEnvironment& GetInputEnvironment();

// Replaces the environment (null restores the game's own). The caller keeps
// ownership and clears it before the object goes.
void SetInputEnvironment(const CInputEnvironment* environment);

// A control's code on a device slot, 0 when the action is outside the
// settings' table.
uint32_t GetBoundCode(uint32_t slot, uint32_t action);
