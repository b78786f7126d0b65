#pragma once
// The network object factory: makes a replicated object from its class id.

#include <cstdint>

class CGameObject;

// 1 session manager, 2 level, 3 player, 4 team; null for every other id
// (creatures, class 6, join once bodies exist).
CGameObject* CreateNetObject(uint32_t classId);
