/*
 * Builds the layer group and brushes for one editing mode and puts an editor holding them on the
 * world's layer stack. OpenTerrainBitmapEditor first checks that the level has a patch grid with a
 * root and that no editor is active. It then builds everything in local owners, so an unknown mode
 * returns before the level is reset or the world touched. The layers also get a callback that
 * rewrites the ground cache; it keeps a bare level pointer, so the level must outlive it.
 */
#include "editors/bitmap/BitmapEditorOpener.h"

#include <functional>
#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/text/KeyValueParser.h"
#include "editors/bitmap/3DBitmapEditor.h"
#include "editors/bitmap/FilterBrush.h"
#include "editors/bitmap/RadialBrush.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "render/terrain/FoliageLayerGroup.h"
#include "render/terrain/GroundBitmapLayerDescriptor.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainBitmapLayerDescriptor.h"
#include "render/terrain/TextureMergeOp.h"

namespace {

// Writes the level's ground cache again when the level keeps one.
std::function<void()> GroundCacheWriter(CGameLevel* level) {
  return [level]() {
    // The level text is searched on each call, so a later change of the key takes effect; a
    // missing or empty value writes nothing.
    const char* value = GetKeyValueString(level->GetLevelText().c_str(), "ProceduralGroundCache");
    if (value == nullptr || *value == '\0') return;
    const std::string path = value;
    level->WriteCacheFile(path.c_str());
  };
}

}  // namespace

bool OpenTerrainBitmapEditor(int mode) {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
  if (grid == nullptr || grid->GetRoot() == nullptr || CBaseBitmapEditor::GetActive() != nullptr) return false;
  const std::string& text = level->GetLevelText();

  std::unique_ptr<CBitmapLayerGroup> group;
  std::unique_ptr<CBaseBrush> primary;
  std::unique_ptr<CBaseBrush> secondary;
  switch (mode) {
    case 1: {
      group = std::make_unique<CBitmapLayerGroup>();
      auto layer = std::make_unique<CGroundBitmapLayerDescriptor>(grid, text);
      layer->SetGroundCacheWriter(GroundCacheWriter(level));
      group->AddLayer(std::move(layer));
      primary = std::make_unique<CRadialBrush>();
      break;
    }
    case 2: {
      auto foliage = std::make_unique<CFoliageLayerGroup>(grid);
      foliage->BuildFromFoliageMap(text);
      group = std::move(foliage);
      auto brush = std::make_unique<CRadialBrush>();
      brush->DeleteFalloff();
      // With its default inner fraction of 0 the soft falloff starts dropping at the stroke
      // itself: half the radius away the weight is 0.75.
      brush->SetFalloff(std::make_unique<CSoftFalloffFunction>());
      brush->SetMergeOp(std::make_unique<CFoliageMergeOp>(), false);
      primary = std::move(brush);
      secondary = std::make_unique<CRadialBrush>();
      break;
    }
    case 3: {
      group = std::make_unique<CBitmapLayerGroup>();
      group->AddLayer(std::make_unique<CTerrainBitmapLayerDescriptor>(grid, text));
      auto brush = std::make_unique<CTerrainFilterBrush>();
      brush->SetGaussianKernel(4.0f, 4.0f);
      // The filter reads the copy taken at the stroke's start, which exists only with a merge
      // operation set.
      brush->SetMergeOp(std::make_unique<CTerrainMergeOp>(), false);
      primary = std::move(brush);
      break;
    }
    default:
      return false;
  }
  // The ground-type layer writes the cache itself after its map.
  if (mode != 1) group->SetGroundCacheWriter(GroundCacheWriter(level));
  level->ResetLevelState(mode);

  auto editor = std::make_unique<C3DBitmapEditor>();
  // The primary goes in first, since AddBrush makes the first brush the primary.
  editor->AddBrush(std::move(primary));
  if (secondary) {
    const int32_t index = editor->AddBrush(std::move(secondary));
    editor->SetSecondaryBrush(index);
    // AddBrush has given the brush its default properties by now, so the zeros replace them.
    if (CBaseBrushProperties* properties = editor->GetBrush(index)->GetProperties()) {
      for (float& c : properties->colour) c = 0.0f;
      properties->packedColour = 0;
    }
  }
  // release() empties editor, so the pointer is taken first for the call that follows.
  C3DBitmapEditor* made = editor.get();
  world->AddLayer(editor.release());  // the world's layer stack owns its layers
  made->SetLayerGroup(std::move(group));
  DebugPrintf("OpenBitmapEditor: editing mode %d.\n", mode);
  return true;
}

void DrawBitmapEditorCursor(CRenderContext* context) {
  if (CBaseBitmapEditor* editor = CBaseBitmapEditor::GetActive()) editor->RenderBrushCursor(context);
}
