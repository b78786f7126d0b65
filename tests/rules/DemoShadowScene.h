#pragma once
// Units in the sun beside the demo level's fire station, and a camera a few
// tens of metres from them: the scene of the shadow tests. The sun shines
// from the south-west, so a unit standing at the station's west wall casts
// its shadow onto the wall and onto the ground at its foot.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"
#include "framework/world/GameWorld.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtWorld.h"
#include "units/VNUnit.h"

namespace vntest {

// The station's hall: its west wall stands along x = 652 from y = 511 to
// 521, 5 m high, on the clearing's floor.
inline constexpr float kStationWestX = 652.0f;
inline constexpr float kStationMiddleY = 516.0f;
// Game constants' unit types.
inline constexpr uint32_t kBulldozerType = 4;
inline constexpr uint32_t kPumpTruckType = 6;
// The pump truck, parked along the wall: its side 0.3 from it.
inline constexpr float kTruckX = kStationWestX - 1.5f;
// The camera: north-west of the wall, above, looking at it over the truck
// (the station's lamp, on its south front, out of sight).
inline const C3DVector kEye(632.0f, kStationMiddleY + 14.0f, 26.0f);
inline const C3DVector kFocus(kStationWestX, kStationMiddleY, 16.0f);

// A unit of the type on the ground at (x, y), its front along +y (along
// the wall), entered into the world as the program brings a new unit in.
inline CVNUnit* AddUnitAlongTheWall(CVarnholtWorld& world, uint32_t type, float x, float y) {
  auto unit = std::make_unique<CVNUnit>();
  COrientation o;
  o.SetIdentity();
  o.rows[0].Set(0.0f, 1.0f, 0.0f);
  o.rows[1].Set(-1.0f, 0.0f, 0.0f);
  o.rows[2].Set(0.0f, 0.0f, 1.0f);
  o.position.Set(x, y, 0.0f);
  unit->Init(o, GetUnitType(*world.GetConstants(), type));
  CVNUnit* raw = unit.get();
  world.NotifyNewObject(unit.release(), kNoObjectId);
  return raw;
}

}  // namespace vntest
