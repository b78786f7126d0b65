// The section textures: the frame fitted around a section's patches and the
// patches' maps into it, the order in which the compositor paints a node
// (ground types, footprints, shadows per light at one depth per caster,
// overlays), and the frame driver painting the sections it re-makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../support/RecordingRasterizer.h"
#include "../../support/TestSupport.h"
#include "../../support/WorldLights.h"
#include "core/spatial/SpacialQuery.h"
#include "render/device/Light.h"
#include "render/device/LightingModulation.h"
#include "render/device/Texture.h"
#include "render/scene/LightList.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PatchTexturing, TheFrameIsTheSmallestBoxAroundTheSectionAndEveryPatchMapsIntoIt) {
  struct Case {
    uint32_t nx, ny;
  };
  for (const Case& c : {Case{2, 1}, Case{3, 3}, Case{1, 4}}) {
    CRenderablePatchGrid grid(C3DVector(10, 20, 0), 8.0f, c.nx, c.ny);
    CPatchSectionRecord section;
    section.m_Node = grid.GetRoot();
    grid.FitSectionFrame(section);
    const float* f = section.m_TextureFrame;
    const float w = 8.0f * float(c.nx), h = 8.0f * float(c.ny);
    const float expected[6] = {10, 20, w, 0, 0, h};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(f[i], expected[i], 1e-3f) << c.nx << "x" << c.ny << " " << i;
    grid.ComputeSectionUVs(section);
    for (CRenderablePatchSquare* patch : grid.GetPatchList()) {
      const float* m = patch->m_TextureMapping;
      // The first map at (u, v) = (0, 0), (1, 0), (0, 1); the second at (1, 1).
      const struct {
        int point;
        float u, v;
      } corners[4] = {
          {0, m[0], m[1]}, {3, m[0] + m[2], m[1] + m[3]}, {12, m[0] + m[4], m[1] + m[5]}, {15, m[6], m[7]}};
      for (const auto& k : corners) {
        const PatchControlPoint& p = patch->m_ControlPoints[k.point];
        EXPECT_NEAR(k.u, (p.x - 10.0f) / w, 1e-5f);
        EXPECT_NEAR(k.v, (p.y - 20.0f) / h, 1e-5f);
      }
      EXPECT_NEAR(m[6] + m[8], m[0] + m[4], 1e-5f) << "both maps agree at corner 12";
      EXPECT_NEAR(m[7] + m[11], m[1] + m[3], 1e-5f) << "and at corner 3";
    }
  }
}

// A drawer that writes what it is asked to draw into a shared record, and
// the lighting range when it is not the standard one.
class RecordingDrawer : public CGroundDrawInterface {
 public:
  RecordingDrawer(std::string name, uint32_t key, Lines* lines)
      : m_Name(std::move(name)), m_Key(key), m_Lines(lines) {}
  uint32_t GetDrawOrder() override { return m_Key; }
  void Draw(CRenderContext*) override { m_Lines->push_back("footprint " + m_Name + Range()); }
  void DrawShadow(CRenderContext* context, void* record) override {
    const auto* light = static_cast<const CLight*>(record);
    char text[96];
    std::snprintf(text, sizeof(text), "shadow %s light %.0f depth %.2f", m_Name.c_str(), light->m_Priority,
                  context->m_Viewport[2]);
    m_Lines->push_back(text + Range());
    if (m_Slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void DrawOverlay(CRenderContext*) override { m_Lines->push_back("overlay " + m_Name + Range()); }
  static std::string Range() { return GetLightingModulation().m_Mode != 0 ? " (doubled range)" : ""; }

  std::string m_Name;
  uint32_t m_Key;
  Lines* m_Lines;
  bool m_Slow = false;
};

// An orthographic camera 50 m above (x, y), looking straight down.
CCamera LookingDown(float x, float y, float size) {
  CCamera above;
  above.m_Orientation.position.Set(x, y, 50);
  above.m_Orientation.rows[0].Set(0, 0, -1);
  above.m_Orientation.rows[1].Set(0, 1, 0);
  above.m_Orientation.rows[2].Set(1, 0, 0);
  above.EnableOrthographic();
  above.SetOrthoSize(size);
  return above;
}

// The camera over the 24 x 8 m strip of three patches.
void LookDownOnTheStrip(CRecordingScene& scene) {
  scene.context.SetCamera(LookingDown(12, 4, 40), nullptr);
}

TEST(PatchTexturing, TheCompositorPaintsGroundThenFootprintsThenEachLightsShadowsThenOverlays) {
  vntest::LogCapture log;
  CRecordingScene scene;
  LookDownOnTheStrip(scene);
  Lines lines;
  scene.rasterizer.m_Calls = &lines;
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 3, 1);
  grid.AddGroundType(std::make_unique<CGroundType>());
  grid.GetGroundTypes()[0]->index = 0;
  // The world's lights: two cast ground shadows over the strip; one only
  // lights, one casts its shadows elsewhere, and neither takes part.
  vntest::WorldLights lights;
  const uint32_t casts = kLightFlagLights | kLightFlagShadows;
  lights.Add(kLightDirectional, 0.5f, C3DVector(0, 0, -1), casts)->m_Priority = 1;
  lights.Add(kLightDirectional, 0.5f, C3DVector(0, 0, -1), kLightFlagLights)->m_Priority = 7;
  CLight* far = lights.Add(kLightPoint, 0.5f, C3DVector(0, 0, -1), casts);
  far->m_Priority = 8;
  far->m_Bounds = CBox(C3DVector(100, 100, -10), C3DVector(110, 110, 10));
  lights.Add(kLightDirectional, 0.5f, C3DVector(0, 0, -1), casts)->m_Priority = 2;
  RecordingDrawer trail("trail", 9, &lines), house("house", 3, &lines), tree("tree", 5, &lines),
      flag("flag", 1, &lines);
  trail.m_Draws = 1;
  house.m_Draws = house.m_HasShadow = 1;
  tree.m_HasShadow = 1;
  tree.m_Slow = true;
  flag.m_DrawsOverlay = 1;
  // The trail crosses all three patches; it is still drawn once.
  grid.ModifyTerrain(&trail, CBox(C3DVector(1, 1, 0), C3DVector(23, 2, 0)), false, true);
  for (RecordingDrawer* d : {&house, &tree, &flag})
    grid.ModifyTerrain(d, CBox(C3DVector(9, 3, 0), C3DVector(10, 4, 0)), false, true);

  scene.rasterizer.Reset();
  lines.clear();
  grid.CompositePatchTexture(&scene.context, grid.GetRoot(), true);
  // One whole layer: four two-sided quads a patch.
  EXPECT_EQ(scene.rasterizer.CountTriangles(), 3u * 4u * 4u);
  Lines drawn;
  for (const std::string& line : lines)
    if (line.rfind("Clear", 0) == 0 || line.rfind("footprint", 0) == 0 || line.rfind("shadow", 0) == 0 ||
        line.rfind("overlay", 0) == 0)
      drawn.push_back(line);
  const Lines expected = {
      "Clear depth colour 0x00000000",
      "footprint house",
      "footprint trail",
      // Each drawer at its own depth, a step of 1 / (drawers + 1) apart.
      "Clear depth 0x00000000",
      "shadow house light 1 depth 0.20",
      "shadow tree light 1 depth 0.40",
      "Clear depth 0x00000000",
      "shadow house light 2 depth 0.20",
      "shadow tree light 2 depth 0.40",
      "Clear depth 0xFF000000",
      "overlay flag",
  };
  // Only the ground's own layers are painted in the doubled range: the
  // drawers' colours go through as they are.
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(GetLightingModulation().m_Mode, 0u) << "the standard range after the composite";
  // The slow tree is the third drawer that passed the filter for each light.
  EXPECT_TRUE(log.Contains(" at 2\n")) << log.Text();
  EXPECT_NE(log.Text().find("We have a peak of "), std::string::npos);
  EXPECT_EQ(scene.rasterizer.m_ZCompare, 4u) << "compare function restored";
  EXPECT_TRUE(scene.rasterizer.m_DepthWrites);

  // Without picking, only the ground.
  lines.clear();
  grid.CompositePatchTexture(&scene.context, grid.GetRoot(), false);
  for (const std::string& line : lines) EXPECT_EQ(line.find("footprint"), std::string::npos) << line;
  for (RecordingDrawer* d : {&trail, &house, &tree, &flag}) grid.RemoveGroundDrawInterface(d);
}

TEST(PatchTexturing, EachGroundTypeIsDrawnInOneCallPerTexturePairWithTheQuadsOfPatchByPatch) {
  // Four by three patches of three ground types, each type with two ground
  // textures and a mask of every kind, so that the layers blend over one
  // another in many pairs.
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 4, 3);
  std::vector<std::unique_ptr<CTexture>> textures;
  auto two = [&textures]() {
    std::vector<WeightedTexture> list;
    for (float weight : {0.5f, 1.0f}) {
      textures.push_back(std::make_unique<CTexture>());
      list.push_back({weight, textures.back().get()});
    }
    return list;
  };
  for (int32_t t = 0; t < 3; ++t) {
    auto type = std::make_unique<CGroundType>();
    type->index = t;
    type->groundTextures = two();
    type->cornerBlends = two();
    type->invCornerBlends = two();
    type->edgeBlends = two();
    type->doubleCornerBlends = two();
    type->doubleInvCorners = two();
    type->fullMasks = two();
    grid.AddGroundType(std::move(type));
  }
  const int32_t layout[3][4] = {{0, 1, 2, 0}, {2, 2, 1, 0}, {1, 0, 0, 2}};
  for (CRenderablePatchSquare* patch : grid.GetPatchList()) {
    const CBox& box = patch->GetBounds();
    const int x = int((box.min.x + box.max.x) * 0.5f / 8.0f), y = int((box.min.y + box.max.y) * 0.5f / 8.0f);
    patch->SetGroundType(layout[y][x], false);
  }
  const CCamera above = LookingDown(16, 12, 50);

  // Each quad as the compositor used to draw it, patch by patch, one call
  // each (in the doubled lighting range it paints in), and which type drew
  // it.
  CRecordingScene alone;
  alone.context.SetCamera(above, nullptr);
  std::vector<int32_t> quadTypes;
  UseDoubleLightingModulation();
  for (CRenderablePatchSquare* patch : grid.GetPatchList()) {
    uint32_t neighbourhood[9];
    patch->BuildNeighbourhood(neighbourhood);
    for (const std::unique_ptr<CGroundType>& type : grid.GetGroundTypes()) {
      GroundLayerQuad quads[4];
      const int count = type->BuildPatchLayer(*patch, neighbourhood, patch->GetTextureSeed(),
                                              patch->GetVertexLightColours(), 1.0f, 0xFF, quads);
      for (int q = 0; q < count; ++q) {
        const GroundLayerQuad& quad = quads[q];
        float uv0[8], uv1[8];
        for (int i = 0; i < 4; ++i) {
          uv0[2 * i] = quad.groundUV[i][0], uv0[2 * i + 1] = quad.groundUV[i][1];
          uv1[2 * i] = quad.maskUV[i][0], uv1[2 * i + 1] = quad.maskUV[i][1];
        }
        const bool masked = quad.mask != nullptr;
        alone.context.EmitTexturedQuad(quad.corners[0], quad.corners[1], quad.corners[2], quad.corners[3],
                                       quad.colours[0], quad.colours[1], quad.colours[2], quad.colours[3], true,
                                       masked ? quad.mask : quad.ground, masked ? quad.ground : nullptr,
                                       masked ? uv1 : uv0, uv0);
        quadTypes.push_back(type->index);
      }
    }
  }
  UseStandardLightingModulation();
  const auto& single = alone.rasterizer.m_Batches;
  ASSERT_EQ(single.size(), quadTypes.size());
  // A quad's four screen vertices (bit for bit), its indices from its first
  // vertex and its texture pair.
  auto key = [](const CRecordingRasterizer::Batch& call, size_t first) {
    std::string bytes(reinterpret_cast<const char*>(&call.vertices[first]), 4 * sizeof(CTLVertex));
    for (size_t i = 3 * first; i < 3 * first + 12; ++i) bytes += char(call.indices[i] - first);
    bytes.append(reinterpret_cast<const char*>(&call.texture), sizeof(CTexture*));
    bytes.append(reinterpret_cast<const char*>(&call.secondTexture), sizeof(CTexture*));
    return bytes;
  };
  std::map<std::string, std::vector<size_t>> wanted;  // key: the quads drawn alone
  std::set<std::pair<int32_t, std::pair<CTexture*, CTexture*>>> pairs;
  for (size_t i = 0; i < single.size(); ++i) {
    ASSERT_EQ(single[i].vertices.size(), 4u);
    ASSERT_EQ(single[i].triangles, 4u) << "two-sided";
    wanted[key(single[i], 0)].push_back(i);
    pairs.insert({quadTypes[i], {single[i].texture, single[i].secondTexture}});
  }
  ASSERT_GT(pairs.size(), 6u) << "layers blend in several pairs";

  CRecordingScene scene;
  scene.context.SetCamera(above, nullptr);
  grid.CompositePatchTexture(&scene.context, grid.GetRoot(), false);
  const auto& calls = scene.rasterizer.m_Batches;
  ASSERT_EQ(calls.size(), pairs.size()) << "one call per type and texture pair, for " << single.size()
                                        << " quads";
  int32_t lastType = -1;
  for (size_t k = 0; k < calls.size(); ++k) {
    const CRecordingRasterizer::Batch& call = calls[k];
    ASSERT_EQ(call.vertices.size() % 4, 0u);
    ASSERT_EQ(call.triangles, call.vertices.size()) << "four triangles a quad";
    std::set<int32_t> types;
    for (size_t first = 0; first < call.vertices.size(); first += 4) {
      auto found = wanted.find(key(call, first));
      ASSERT_NE(found, wanted.end()) << "call " << k << ", quad " << first / 4 << " is no quad drawn alone";
      types.insert(quadTypes[found->second.back()]);
      found->second.pop_back();
      if (found->second.empty()) wanted.erase(found);
    }
    // The layers of a patch keep their order: the types one after another.
    ASSERT_EQ(types.size(), 1u) << "call " << k;
    EXPECT_GE(*types.begin(), lastType) << "call " << k;
    lastType = *types.begin();
  }
  EXPECT_TRUE(wanted.empty()) << wanted.size() << " quads not drawn";
}

// A renderer that takes every section texture as a render target and notes
// which one, and which sections' buffers it refills.
class TargetRecorder : public CRecordingRasterizer {
 public:
  bool SetTextureRenderTarget(CTexture* texture, uint32_t, uint32_t, bool) override {
    targets.push_back(texture);
    return true;
  }
  void UpdateSourceBuffer(CRenderableSource*, uint32_t first, uint32_t) override { refills.push_back(first); }
  void Forget() {
    targets.clear();
    refills.clear();
  }
  std::vector<CTexture*> targets;
  std::vector<uint32_t> refills;
};

// A 64 m terrain of 4 x 4 patches in four sections, painted and drawn by
// the renderer given, paintsPerFrame section textures a frame, its first
// frame prepared for a camera near a corner.
struct SmallTerrain {
  explicit SmallTerrain(CRasterizerInterface& renderer, uint32_t paintsPerFrame = 4,
                        CSpacialQuery* visibility = nullptr) {
    context.Init(&renderer, nullptr);
    grid = std::make_unique<CRenderablePatchGrid>(4, 0, 512, 289, 64, 64);
    const float dimensions[3] = {64, 64, 10};
    grid->BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
    grid->SetSectionPaintsPerFrame(paintsPerFrame);
    camera.m_Orientation.position.Set(8, 8, 30);
    Frame(visibility);
  }
  void Frame(CSpacialQuery* visibility = nullptr) {
    time += 0.1f;
    grid->PrepareFrame(&context, camera, visibility, time);
  }
  CRenderContext context;
  std::unique_ptr<CRenderablePatchGrid> grid;
  CCamera camera;
  float time = 0.0f;
};

// The section whose node lies over the ground point (the first; 0 for none).
uint32_t SectionOver(const CRenderablePatchGrid& grid, float x, float y) {
  for (uint32_t s = 0; s < grid.GetSectionCount(); ++s) {
    const CPatchChild* node = grid.GetSections()[s].m_Node;
    if (node != nullptr && x >= node->m_Box.min.x && x <= node->m_Box.max.x && y >= node->m_Box.min.y &&
        y <= node->m_Box.max.y)
      return s;
  }
  ADD_FAILURE() << "no section over " << x << ", " << y;
  return 0;
}

// Every vertex of section s maps to its ground point through the frame
// (origin, edge 1, edge 2) of the picture the section draws with.
void ExpectVerticesMapInto(const CRenderablePatchGrid& grid, uint32_t s, const float* f, const char* what) {
  const uint32_t count = grid.GetSectionVertexCount(s);
  ASSERT_GT(count, 0u) << what;
  for (uint32_t i = 0; i < count; ++i) {
    C3DVector p;
    float uv[2];
    grid.GetVertexPosition(s, i, &p);
    ASSERT_TRUE(grid.GetVertexUV(s, i, 0, uv));
    EXPECT_NEAR(f[0] + uv[0] * f[2] + uv[1] * f[4], p.x, 1e-3f) << what << " section " << s << " vertex " << i;
    EXPECT_NEAR(f[1] + uv[0] * f[3] + uv[1] * f[5], p.y, 1e-3f) << what << " section " << s << " vertex " << i;
  }
}

TEST(PatchTexturing, SectionsShowTheCoarsePictureUntilAFewAFrameArePaintedNearestFirst) {
  TargetRecorder renderer;
  SmallTerrain terrain(renderer, 1);
  CRenderablePatchGrid& grid = *terrain.grid;
  CTexture* coarse = grid.GetCoarseTexture();
  ASSERT_NE(coarse, nullptr);
  const float whole[6] = {0, 0, 64, 0, 0, 64};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(grid.GetCoarseFrame()[i], whole[i], 1e-4f);
  // The first frame: the coarse picture, then the section under the camera;
  // each painting ends on the back buffer.
  const CPatchSectionRecord& nearest = grid.GetSections()[SectionOver(grid, 8, 8)];
  EXPECT_EQ(renderer.targets, (std::vector<CTexture*>{coarse, nullptr, nearest.m_Texture, nullptr}));
  EXPECT_EQ(grid.CountPendingSections(), 3u);
  std::vector<uint32_t> made = renderer.refills;
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<uint32_t>{0, 1, 2, 3})) << "each section's buffers filled once";

  // Each later frame paints one more section and refills its buffers alone.
  for (uint32_t frame = 2; frame <= 5; ++frame) {
    for (uint32_t s = 0; s < grid.GetSectionCount(); ++s) {
      const CPatchSectionRecord& section = grid.GetSections()[s];
      ASSERT_NE(section.m_Node, nullptr);
      const bool pending = section.m_ShowsCoarse != 0;
      EXPECT_EQ(grid.GetTexture(s), pending ? coarse : section.m_Texture) << "frame " << frame;
      ExpectVerticesMapInto(grid, s, pending ? grid.GetCoarseFrame() : section.m_TextureFrame,
                            pending ? "coarse" : "own");
    }
    const uint32_t pending = grid.CountPendingSections();
    renderer.Forget();
    terrain.Frame();
    if (pending == 0) {
      EXPECT_TRUE(renderer.targets.empty()) << "all painted by frame " << frame;
      EXPECT_TRUE(renderer.refills.empty());
      continue;
    }
    ASSERT_EQ(renderer.targets.size(), 2u) << "frame " << frame;
    ASSERT_EQ(renderer.refills.size(), 1u);
    EXPECT_EQ(renderer.targets[0], grid.GetSections()[renderer.refills[0]].m_Texture);
    EXPECT_EQ(grid.CountPendingSections(), pending - 1);
  }
  EXPECT_EQ(grid.CountPendingSections(), 0u);

  // A drawer on one patch dirties that patch's section alone, which is
  // painted again in the same frame.
  CGroundDrawInterface mark;
  grid.ModifyTerrain(&mark, CBox(C3DVector(50, 50, 0), C3DVector(51, 51, 0)), false, true);
  renderer.Forget();
  terrain.Frame();
  const uint32_t dirty = SectionOver(grid, 50, 50);
  EXPECT_EQ(renderer.targets, (std::vector<CTexture*>{grid.GetSections()[dirty].m_Texture, nullptr}));
  EXPECT_EQ(grid.GetTexture(dirty), grid.GetSections()[dirty].m_Texture);
  grid.RemoveGroundDrawInterface(&mark);
}

TEST(PatchTexturing, ASectionIsPaintedOnlyOnceItIsVisible) {
  TargetRecorder renderer;
  CSpacialQuery nothing;
  nothing.Set(CSpacialQuery::kFalse, nullptr, nullptr, nullptr, 0);
  SmallTerrain terrain(renderer, 4, &nothing);
  CRenderablePatchGrid& grid = *terrain.grid;
  EXPECT_EQ(renderer.targets, (std::vector<CTexture*>{grid.GetCoarseTexture(), nullptr}));
  EXPECT_EQ(grid.CountPendingSections(), 0u) << "none in view";
  for (uint32_t s = 0; s < grid.GetSectionCount(); ++s) EXPECT_EQ(grid.GetTexture(s), grid.GetCoarseTexture());
  renderer.Forget();
  terrain.Frame(&nothing);
  EXPECT_TRUE(renderer.targets.empty());
  terrain.Frame();
  EXPECT_EQ(renderer.targets.size(), 8u) << "all four in view, and four paintings allowed";
  EXPECT_EQ(grid.CountPendingSections(), 0u);
}

// Making a render-target texture may drop the device's copies of the others:
// every section has its texture (and the coarse picture its own) before the
// first is painted, and a painted section or coarse picture whose device copy
// was made again since is painted again. A section still waiting for its
// painting has no copy worth keeping and is not re-made for its state.
class CopyLosingRecorder : public TargetRecorder {
 public:
  int32_t CreateCustomTextureOfFormats(CTextureBitmap*, const std::vector<uint32_t>&, uint32_t, uint32_t,
                                       uint32_t, bool, bool, bool, bool, bool) override {
    ++made;
    return 0;
  }
  bool SetTextureRenderTarget(CTexture* texture, uint32_t cube, uint32_t face, bool depth) override {
    if (texture != nullptr && madeAtFirstPainting < 0) madeAtFirstPainting = made;
    return TargetRecorder::SetTextureRenderTarget(texture, cube, face, depth);
  }
  uint32_t GetTextureState(CTextureBitmap* bitmap) override {
    return bitmap == lost ? kTextureStateNotProduced : kTextureStateValid;
  }
  int made = 0, madeAtFirstPainting = -1;
  CTextureBitmap* lost = nullptr;
};

TEST(PatchTexturing, SectionsGetTheirTexturesFirstAndRepaintALostCopy) {
  CopyLosingRecorder renderer;
  SmallTerrain terrain(renderer, 1);
  CRenderablePatchGrid& grid = *terrain.grid;
  EXPECT_EQ(renderer.madeAtFirstPainting, int(grid.GetSectionCount()) + 1);
  ASSERT_EQ(renderer.targets.size(), 4u);
  CTexture* painted = renderer.targets[2];
  uint16_t waiting = 0;
  while (waiting < grid.GetSectionCount() && grid.GetSections()[waiting].m_ShowsCoarse == 0) ++waiting;
  ASSERT_LT(waiting, grid.GetSectionCount());

  // A waiting section's state is no lost copy: the frame paints the next
  // section in line and re-makes nothing.
  renderer.lost = grid.GetSections()[waiting].m_Texture->GetBitmap();
  renderer.Forget();
  terrain.Frame();
  EXPECT_EQ(renderer.targets.size(), 2u);
  EXPECT_EQ(renderer.refills.size(), 1u) << "only the section painted";

  const struct {
    const char* what;
    CTexture* lost;
  } cases[] = {{"a painted section", painted}, {"the coarse picture", grid.GetCoarseTexture()}};
  for (const auto& c : cases) {
    renderer.lost = c.lost->GetBitmap();
    renderer.Forget();
    terrain.Frame();
    renderer.lost = nullptr;
    ASSERT_GE(renderer.targets.size(), 2u) << c.what;
    EXPECT_EQ(renderer.targets[0], c.lost) << c.what;
    EXPECT_EQ(renderer.targets[1], nullptr) << c.what;
  }
}

// Records how many batches the renderer had taken when the compositor asked
// for its footprint and its shadow.
class BatchCountingDrawer : public CGroundDrawInterface {
 public:
  explicit BatchCountingDrawer(CRecordingRasterizer* renderer) : m_Renderer(renderer) {
    m_Draws = m_HasShadow = 1;
  }
  void Draw(CRenderContext*) override { m_AtFootprint = m_Renderer->m_Batches.size(); }
  void DrawShadow(CRenderContext*, void*) override { m_AtShadow = m_Renderer->m_Batches.size(); }
  CRecordingRasterizer* m_Renderer;
  size_t m_AtFootprint = 0, m_AtShadow = 0;
};

TEST(PatchTexturing, LoadedLightmapsReplaceTheVertexLightBetweenFootprintsAndShadows) {
  // Half-bright ambient light gives every patch grey vertex light; two
  // lightmaps cover the strip's halves.
  vntest::WorldLights lights;
  lights.Add(kLightAmbient, 0.5f);
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 3, 1);
  grid.AddGroundType(std::make_unique<CGroundType>());
  grid.GetGroundTypes()[0]->index = 0;
  grid.RelightPatches();
  grid.GenerateLightmaps(2, 1, 2, nullptr);
  ASSERT_TRUE(grid.AreLightmapsLoaded());
  ASSERT_EQ(grid.GetLightmaps().size(), 2u);
  const uint32_t grey = grid.GetPatchList()[0]->GetVertexLight()[4] & 0xFFFFFFu;
  ASSERT_NE(grey, 0xFFFFFFu);
  // A shadow caster that lights nothing more (the patches are lit already).
  lights.Add(kLightDirectional, 0.5f, C3DVector(0, 0, -1), kLightFlagLights | kLightFlagShadows);

  const struct {
    const char* what;
    bool lightmaps;
    uint32_t groundColour;
  } cases[] = {{"lightmaps", true, 0xFFFFFFu}, {"vertex light", false, grey}};
  for (const auto& c : cases) {
    if (!c.lightmaps) grid.ClearLightmaps();
    CRecordingScene scene;
    LookDownOnTheStrip(scene);
    BatchCountingDrawer drawer(&scene.rasterizer);
    grid.ModifyTerrain(&drawer, CBox(C3DVector(9, 3, 0), C3DVector(10, 4, 0)), false, true);
    grid.CompositePatchTexture(&scene.context, grid.GetRoot(), true);
    grid.RemoveGroundDrawInterface(&drawer);
    const auto& batches = scene.rasterizer.m_Batches;
    ASSERT_FALSE(batches.empty()) << c.what;
    // The ground is painted in the doubled lighting range: its tint halved.
    for (size_t b = 0; b < drawer.m_AtFootprint; ++b)
      for (const CTLVertex& v : batches[b].vertices)
        EXPECT_EQ(v.diffuse & 0xFFFFFFu, HalveColorWord(c.groundColour)) << c.what << ": the ground's tint";
    // Between the footprint and the shadow: one quad for each lightmap, or nothing.
    std::vector<const CRecordingRasterizer::Batch*> baked;
    for (size_t b = drawer.m_AtFootprint; b < drawer.m_AtShadow; ++b) baked.push_back(&batches[b]);
    if (!c.lightmaps) {
      EXPECT_TRUE(baked.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(baked.size(), 2u);
    for (size_t m = 0; m < 2; ++m) {
      EXPECT_EQ(baked[m]->texture, grid.GetLightmaps()[m].texture.get());
      EXPECT_EQ(baked[m]->triangles, 4u) << "a two-sided quad";
    }
    // u runs along world x: the left map's u = 1 edge is the right map's
    // u = 0 edge, at the same v.
    int shared = 0;
    for (const CTLVertex& l : baked[0]->vertices)
      for (const CTLVertex& r : baked[1]->vertices)
        if (l.u0 == 1.0f && r.u0 == 0.0f && l.v0 == r.v0) {
          EXPECT_NEAR(l.x, r.x, 1e-3f);
          EXPECT_NEAR(l.y, r.y, 1e-3f);
          ++shared;
        }
    EXPECT_GT(shared, 0);
  }
}

TEST(PatchTexturing, AShadowImposterOpensTheShadowPassWithoutAnyCaster) {
  // No drawer at all: the per-light pass (its depth clear under the shadow
  // blend) still runs for a light with an imposter, so that the imposter
  // can add its shadows over the section.
  vntest::WorldLights lights;
  CLight* sun =
      lights.Add(kLightDirectional, 0.5f, C3DVector(0, 0, -1), kLightFlagLights | kLightFlagShadows);
  for (bool imposters : {false, true}) {
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 3, 1);
    if (imposters) grid.CreateShadowImposters(&lights.m_List);
    ASSERT_EQ(grid.GetShadowImposters().size(), imposters ? 1u : 0u);
    CRecordingScene scene;
    LookDownOnTheStrip(scene);
    Lines lines;
    scene.rasterizer.m_Calls = &lines;
    grid.CompositePatchTexture(&scene.context, grid.GetRoot(), true);
    size_t depthClears = 0;
    for (const std::string& line : lines) depthClears += line == "Clear depth 0x00000000" ? 1 : 0;
    EXPECT_EQ(depthClears, imposters ? 1u : 0u) << (imposters ? "with" : "without") << " an imposter";
    sun->m_ShadowImposter = nullptr;
  }
}

}  // namespace
