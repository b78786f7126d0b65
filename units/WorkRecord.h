#pragma once
// The records that tie the player's orders to the units carrying them out:
// a fire line being dug (a work record, identified by its planned line) and
// an issued order with the serials of the actions it gave.

#include <cstdint>
#include <list>
#include <vector>

#include "core/math/3DVector.h"

struct WorkRecord {
  int32_t plannedLine = -1;
  int32_t trailLine = -1;
  float progress = 0.0f;
  std::vector<uint32_t> crew;
  std::list<uint32_t> assigned;
  int32_t trailType = 0;
  float lineLength = 0.0f;
  float lineWidth = 0.0f;
  float progressStep = 0.0f;
  float crewWorkRate = 0.0f;

  // Ends the digging: the crew leaves. The fire-line behaviour adds what it
  // keeps on the record.
  void Cancel() {
    crew.clear();
    assigned.clear();
  }
};

struct OrderRecord {
  C3DVector first;
  C3DVector second;
  uint32_t word1 = 0;
  uint32_t word2 = 0;
  float averageProgress = 0.0f;
  struct Entry {
    uint32_t unit;
    uint32_t serial;
  };
  std::vector<Entry> actions;
};
