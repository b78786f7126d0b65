#pragma once
// Hands the physics code its view of the scene's nodes (names, mesh boxes,
// local positions).

void RegisterCollisionNodeHooks();
