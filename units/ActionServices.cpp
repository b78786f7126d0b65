/*
 * Gives callers the host's services or a shared default object, so they need no null check.
 */
#include "units/ActionServices.h"

#include "units/UnitsHost.h"

namespace {
CActionServices g_Defaults;
}  // namespace

void CActionServices::VisitNodesInBox(const CBox& box, bool canopy, bool ground, CFireNodeVisitor& visitor) {
  // All nodes are gathered before the first visit.
  std::vector<FireNodeInfo> nodes;
  GetNodesInBox(box, canopy, ground, nodes);
  for (const FireNodeInfo& node : nodes) visitor.Visit(node);
}

CActionServices* GetActionServices() {
  CActionServices* services = GetUnitsHost().actionServices;
  return services != nullptr ? services : &g_Defaults;
}
