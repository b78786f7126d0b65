// Scrolling the 3D interface's long views: a 1,000-line text field moved a
// line per frame (lines inside its box only move; lines crossing its top or
// bottom edge are cut again) and a 2,000-node tree, all expanded, scrolled a
// row per frame. Each reports the line meshes built per frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchFolder.h"
#include "core/math/Orientation.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DUITreeControl.h"
#include "editors/ui3d/UI3DTextLine.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneServices.h"
#include "ui/TextureFontManager.h"

namespace {

constexpr float kBox[6] = {0, -4, -5, 0, 4, 5};

CTextureFontManager* g_Fonts = nullptr;

// The toolkit's drawing hooks over the benchmark's own fonts and a fixed
// box joint.
void SetUpHooks(CTextureFontManager& fonts) {
  std::filesystem::current_path(vnbench::Folder());
  RegisterSceneServices();
  RegisterUI3DToolkit();
  g_Fonts = &fonts;
  UI3DHooks& hooks = GetUI3DHooks();
  hooks.createText = [](const char* face, bool bold, bool italic) -> std::unique_ptr<CUITextLine> {
    return std::make_unique<CUI3DTextLine>(g_Fonts->GetFont(face, bold, italic));
  };
  hooks.jointBox = [](CMeshInstance*, int32_t, float box[6], COrientation& pose) {
    std::copy(kBox, kBox + 6, box);
    pose.SetIdentity();
    return true;
  };
}

void BM_ScrollTextField(benchmark::State& state) {
  CTextureFontManager fonts;
  SetUpHooks(fonts);
  CMeshInstance node;
  C3DUITextField field;
  field.ReadCollision(&node);
  field.ReadProperties("num_lines = 20, max_lines = 1000, Type_Face = DejaVu Sans", 0);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "Line " + std::to_string(i) + " of the long list of entries\n";
  text.pop_back();
  field.AddText(text.c_str(), true);
  const auto builds = [&] {
    long total = 0;
    for (int i = 0; i < field.GetNumLineTexts(); ++i) total += field.GetLineText(i)->GetBuildCount();
    return total;
  };
  const long before = builds();
  long frames = 0;
  for (auto _ : state) {
    field.SetLineOffset(-float(frames % 980));
    ++frames;
  }
  state.counters["rebuilds/frame"] = double(builds() - before) / double(std::max(frames, 1L));
}
BENCHMARK(BM_ScrollTextField)->Unit(benchmark::kMicrosecond);

void BM_ScrollTree(benchmark::State& state) {
  CTextureFontManager fonts;
  SetUpHooks(fonts);
  CMeshInstance node;
  C3DUITreeControl tree;
  tree.ReadCollision(&node);
  tree.ReadProperties("ID = Tree, num_lines = 20, Type_Face = DejaVu Sans", 0);
  // 100 branches of 19 leaves.
  for (int b = 0; b < 100; ++b) {
    C3DUITreeControl::Node* branch = tree.AddItem(nullptr, ("Branch " + std::to_string(b)).c_str(), 0, 1 << 30);
    for (int l = 0; l < 19; ++l) tree.AddItem(branch, ("Leaf " + std::to_string(l)).c_str(), 0, 1 << 30);
    tree.SetExpanded(branch, true);
  }
  const auto builds = [&] {
    long total = 0;
    for (int i = 0; i < tree.GetNumVisible(); ++i) total += tree.GetListedNode(i)->label->GetBuildCount();
    return total;
  };
  const long before = builds();
  long frames = 0;
  const int last = tree.GetNumVisible() - tree.GetRows();
  for (auto _ : state) {
    tree.SetFirstRow(int(frames % last));
    ++frames;
  }
  state.counters["rows"] = tree.GetNumVisible();
  state.counters["rebuilds/frame"] = double(builds() - before) / double(std::max(frames, 1L));
}
BENCHMARK(BM_ScrollTree)->Unit(benchmark::kMicrosecond);

}  // namespace
