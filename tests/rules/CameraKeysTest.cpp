// The camera set-up's scan of a challenge file for the first camera keys.

#include <gtest/gtest.h>

#include "rules/CameraKeys.h"

namespace {

// Feeds short texts to the camera key scan and checks what it takes from them. The scan needs no
// level or world: it gets text and returns a record of values and flags. The first occurrence of a
// key wins wherever it stands, so the later FocalPoint and Zoom here change nothing, and a comment
// inside the matrix is skipped.
TEST(CameraKeys, FirstKeysAnywhereWithoutRegardToCase) {
  const CameraKeys keys = ScanCameraKeys(
      "Stage {\n focalpoint = ((1, 0, 0) // first row\n (0,1,0) (0,0,1) (120.5, -40, 3))\n"
      " Zoom = 0.25\n TILT=0.75 Smooth = TRUE\n}\nFocalPoint = ((0,0,0)(0,0,0)(0,0,0)(9,9,9))\nZoom = 0.9\n");
  ASSERT_TRUE(keys.hasFocalPoint);
  EXPECT_FLOAT_EQ(keys.focalPoint.position.x, 120.5f);
  EXPECT_FLOAT_EQ(keys.focalPoint.position.y, -40.0f);
  EXPECT_FLOAT_EQ(keys.focalPoint.rows[0].x, 1.0f);
  EXPECT_FLOAT_EQ(keys.zoom, 0.25f);
  EXPECT_FLOAT_EQ(keys.tilt, 0.75f);
  EXPECT_TRUE(keys.smooth);
}

TEST(CameraKeys, MissingOrCutKeysLeaveTheCameraAlone) {
  // The third text breaks off after two of the three position numbers, so the whole focal point
  // counts as absent. A false Smooth does not stop the keys after it from being read.
  const struct {
    const char* text;
    bool focal;
    bool smooth;
  } cases[] = {{"", false, false},
               {"Zoom = 0.5", false, false},
               {"FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(5,5", false, false},
               {"FocalPoint", false, false},
               {"Smooth = false FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(5,5,5))", true, false},
               {"Smooth=tru", false, false}};
  for (const auto& c : cases) {
    const CameraKeys keys = ScanCameraKeys(c.text);
    EXPECT_EQ(keys.hasFocalPoint, c.focal) << c.text;
    EXPECT_EQ(keys.smooth, c.smooth) << c.text;
  }
}

// Numbers that read as infinity (1e39 is beyond a float) or are not numbers
// would leave the view nowhere: such a key is refused and named.
TEST(CameraKeys, KeysThatAreNotFiniteNumbersAreRefusedAndNamed) {
  const struct {
    const char* text;
    bool focal;
    float zoom, tilt;
    // Refused keys are listed in one string, parted by a comma and a space. A refused number stays
    // at 0 without spoiling the others, and a Zoom of 3 passes because it is finite.
    const char* refused;
  } cases[] = {
      {"FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(1e39,5,5)) Zoom = 0.5", false, 0.5f, 0.0f, "FocalPoint"},
      {"FocalPoint = ((-1e39,0,0)(0,1,0)(0,0,1)(5,5,5))", false, 0.0f, 0.0f, "FocalPoint"},
      {"FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(5,5,5)) Zoom = 1e39 Tilt = -1e39", true, 0.0f, 0.0f,
       "Zoom, Tilt"},
      {"FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(5,5,5)) Zoom = 3 Tilt = 0.5", true, 3.0f, 0.5f, ""},
  };
  for (const auto& c : cases) {
    const CameraKeys keys = ScanCameraKeys(c.text);
    EXPECT_EQ(keys.hasFocalPoint, c.focal) << c.text;
    EXPECT_FLOAT_EQ(keys.zoom, c.zoom) << c.text;
    EXPECT_FLOAT_EQ(keys.tilt, c.tilt) << c.text;
    EXPECT_EQ(keys.refused, c.refused) << c.text;
  }
}

}  // namespace
