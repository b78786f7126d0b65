#pragma once
// The records that tie the player's orders to the units carrying them out:
// a fire line being dug (a work record, identified by its planned line) and
// an issued order with the serials of the actions it gave.
//
// A work record holds the planned line the player drew, the trail that shows
// the dug part, the progress from 0 to 1 (exactly 1.0 when complete), the
// crew digging it (lead first) and every unit whose fire-line action refers
// to it. The game rules create, keep and end the records; the crew
// operations and the cancellation are the fire-line action's side of them.

#include <bit>
#include <cstdint>
#include <list>
#include <vector>

#include "core/math/3DVector.h"

class CBuildLineAction;
class CVNUnit;

struct WorkRecord {
  int32_t plannedLine = -1;
  int32_t trailLine = -1;
  float progress = 0.0f;
  std::vector<uint32_t> crew;
  std::list<uint32_t> assigned;
  int32_t trailType = 0;
  float lineLength = 0.0f;
  float lineWidth = 0.0f;
  // The fraction of the line one dig step advances.
  float progressStep = 0.0f;
  float crewWorkRate = 0.0f;

  // The point of the planned line the distance behind the front.
  C3DVector GetCrewPoint(float distance) const;
  // Where a unit joins: behind the last member of the crew.
  C3DVector GetRearPoint() const;
  // The unit becomes the last member of the crew (its current action must
  // be a fire-line action for this record; others are ignored).
  void JoinCrew(CVNUnit* unit);
  // The unit leaves the crew; the members behind it close up.
  void LeaveCrew(CVNUnit* unit);
  // The same, for the unit's fire-line action (which may no longer be the
  // unit's current one).
  void LeaveCrew(CVNUnit* unit, CBuildLineAction* action);
  // Every assigned unit drops its action; the dug trail stays (a route for
  // vehicles when its trail type says so), the rest of the lines go.
  void Cancel();
};

struct OrderRecord {
  C3DVector first;
  C3DVector second;
  uint32_t word1 = 0;
  uint32_t word2 = 0;
  // The player's orders keep their radius (a float) in the first word and
  // their colour in the second.
  float GetRadius() const { return std::bit_cast<float>(word1); }
  float averageProgress = 0.0f;
  struct Entry {
    uint32_t unit;
    uint32_t serial;
  };
  std::vector<Entry> actions;
};
