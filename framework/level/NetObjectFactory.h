#pragma once
// The network object factory: makes a replicated object from its class id.

#include <cstdint>

class CGameObject;

// 1 session manager, 2 level, 3 player, 4 team, and the classes the game
// registers (creatures, class 6); null for every other id.
CGameObject* CreateNetObject(uint32_t classId);

// The game's own replicated classes live above the framework: it registers
// their makers at start-up. A null maker removes the class.
using NetObjectMaker = CGameObject* (*)();
void RegisterNetObjectMaker(uint32_t classId, NetObjectMaker maker);
// The maker registered for a class; null when none is.
NetObjectMaker FindNetObjectMaker(uint32_t classId);
