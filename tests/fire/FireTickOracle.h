#pragma once
// The fire step written the plain way: the spread gathers every node of its
// box into a list and works out each candidate's wind terms on its own. The
// tick proper reaches the same results from per-step tables; the tests hold
// the two against each other.

#include <unordered_set>

#include "fire/FireMatrix.h"

namespace firetest {

// The nodes whose fate in a step hung on a comparison within 1e-5 (relative)
// of its threshold: float rounding may send those either way.
struct OracleNearMisses {
  std::unordered_set<const FireNode*> m_Nodes;
};

// One step of the fire through its public operations. The ambient
// temperature is the fire's own (the fire takes it from the weather in its
// own steps); the total burnt and the burnable round robin are left alone.
void OracleTick(CFireMatrix& fire, float dt, bool particles, OracleNearMisses* near = nullptr,
                bool smokeShown = true);

}  // namespace firetest
