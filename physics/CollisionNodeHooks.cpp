/*
 * Holds the process's one hook table, with every hook null until set.
 */
#include "physics/CollisionNodeHooks.h"

namespace {
CollisionNodeHooks s_Hooks;
}

const CollisionNodeHooks& GetCollisionNodeHooks() {
  return s_Hooks;
}

void SetCollisionNodeHooks(const CollisionNodeHooks& hooks) {
  s_Hooks = hooks;
}
