/*
 * Probes the ground on a bare root and checks that x and y reach the caller's vector, which is
 * also returned.
 */
#include <gtest/gtest.h>

#include "render/terrain/PatchChild.h"

namespace {

TEST(PatchChild, GroundProbeByXYPassesTheCoordinates) {
  CPatchChild root;
  C3DVector out(9, 9, 9);
  C3DVector& r = root.GetGroundPointXY(out, 3.5f, -2, -1);
  EXPECT_EQ(&r, &out);
  EXPECT_EQ(out.x, 3.5f);
  EXPECT_EQ(out.y, -2);
}

}  // namespace
