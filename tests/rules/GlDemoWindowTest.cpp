// The demo's window pane on the OpenGL device (SDL's off-screen driver): the
// pane refracts, so it shows the level behind it through the refraction
// texture (darkened by its light); seen square-on from the south it must
// show the hill and the ground there, neither black nor itself nor what
// another frame left in the texture. The view is saved in the build folder
// ("demo-window.tga").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoPicture.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

namespace {

using vntest::DemoPicture;
using vntest::Rgb;

class DemoWindow : public vntest::DemoLevelOnGl {
 protected:
  // The level's picture from the eye looking along +y, drawn through the
  // level's render alone, once the ground in view is painted.
  DemoPicture View(const C3DVector& eye, const char* name) {
    CCamera camera = *m_Level->GetCurrentCamera();
    camera.m_Orientation.position = eye;
    camera.m_Orientation.rows[0].Set(0, 1, 0);
    camera.m_Orientation.rows[1].Set(-1, 0, 0);
    camera.m_Orientation.rows[2].Set(0, 0, 1);
    vntest::RenderUntilGroundPainted(*m_Level, *m_World->GetRenderContext(), camera);
    return Grab(name);
  }
};

// The mean colour of the (2r + 1)^2 pixels about a point.
Rgb MeanAbout(const DemoPicture& picture, int x, int y, int r) {
  Rgb sum{0, 0, 0};
  int count = 0;
  for (int j = y - r; j <= y + r; ++j)
    for (int i = x - r; i <= x + r; ++i) {
      if (!picture.Inside(i, j)) continue;
      const Rgb c = picture.At(i, j);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++count;
    }
  return count > 0 ? Rgb{sum.r / count, sum.g / count, sum.b / count} : sum;
}

TEST_F(DemoWindow, ThePaneShowsTheLevelBehindIt) {
  // The pane's middle is its "refract" joint.
  CMeshInstance* window = nullptr;
  for (CMeshInstance* instance : m_Level->GetEnvironmentMeshes())
    if (instance->m_pSourceMesh != nullptr &&
        std::string(instance->m_pSourceMesh->GetName()).find("demowindow") != std::string::npos)
      window = instance;
  ASSERT_NE(window, nullptr);
  C3DVector middle;
  bool found = false;
  for (const MeshJointRecord& joint : window->m_pSourceMesh->m_JointRecords) {
    if (joint.m_Name.rfind("refract", 0) != 0) continue;
    middle = joint.m_Transform.position;
    found = true;
  }
  ASSERT_TRUE(found);
  const DemoPicture picture = View(middle - C3DVector(0.0f, 5.0f, 0.0f), "demo-window.tga");
  ASSERT_FALSE(picture.pixels.empty());
  // Through the pane's upper half the eye sees the far hill (green), through
  // its lower half the ground before it (brown); a pane drawn black, grey
  // or from a stale texture shows neither.
  int x = 0, upper = 0, lower = 0;
  ScreenPoint(middle + C3DVector(0.0f, 0.0f, 0.5f), x, upper);
  ScreenPoint(middle - C3DVector(0.0f, 0.0f, 0.6f), x, lower);
  ASSERT_TRUE(picture.Inside(x, upper) && picture.Inside(x, lower));
  const Rgb hill = MeanAbout(picture, x, upper, 3), ground = MeanAbout(picture, x, lower, 3);
  EXPECT_GT(hill.g, hill.r + 4) << "the hill " << hill.r << ", " << hill.g << ", " << hill.b;
  EXPECT_GT(hill.g, hill.b + 4) << "the hill " << hill.r << ", " << hill.g << ", " << hill.b;
  EXPECT_GT(ground.r, ground.b + 4) << "the ground " << ground.r << ", " << ground.g << ", " << ground.b;
  EXPECT_GT(ground.r, ground.g) << "the ground " << ground.r << ", " << ground.g << ", " << ground.b;
}

}  // namespace
