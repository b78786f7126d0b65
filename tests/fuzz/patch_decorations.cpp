// Fuzzes the placed plants' records of the ground cache: the decoration
// record on its own, and a patch's decoration count and records inside the
// terrain part (behind a good grid, foliage description and leaf). The plant
// kind resolves to a real mesh, so instances are made. A record or terrain
// that reads as good writes a form that reads back and writes the same bytes,
// and every plant read is attached to the ground after the post-load.
//
// Run with -close_fd_mask=2: rejected records are logged on standard error.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/resources/ResourceTable.h"
#include "render/scene/MeshResources.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "tests/support/PlantMeshFile.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Contents(std::FILE* file) {
  std::vector<uint8_t> bytes(size_t(std::max(0L, std::ftell(file))));
  std::rewind(file);
  Check(std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size());
  return bytes;
}

std::vector<uint8_t> WriteGrid(CRenderablePatchGrid& grid) {
  std::FILE* out = std::tmpfile();
  Check(out != nullptr && grid.SerializeTerrain(out, true));
  std::vector<uint8_t> bytes = Contents(out);
  std::fclose(out);
  return bytes;
}

// A plant mesh in a folder of its own, the resource table that loads it, a
// description whose one colour grows it, and the bytes of a one-patch terrain
// up to the patch's decoration count.
struct Setup {
  Setup() {
    char folder[] = "/tmp/fuzz_patch_decorations.XXXXXX";
    Check(mkdtemp(folder) != nullptr);
    meshPath = std::string(folder) + "/plant.mesh";
    RegisterMeshResources();
    SetResourceTable(&table);
    Check(vntest::WritePlantMeshFile(meshPath));
    reader = MakeReader();
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), 16.0f, 1, 1);
    grid.LoadDecorations(MakeReader());
    prefix = WriteGrid(grid);
    // The leaf's count, its nine light colours and the lit byte end the file.
    Check(prefix.size() > 41);
    prefix.resize(prefix.size() - 41);
  }
  std::unique_ptr<CTerrainDecorationReader> MakeReader() const {
    auto made = std::make_unique<CTerrainDecorationReader>();
    auto entry = std::make_unique<CTerrainColorEntry>(CColor(0xFF1E8C46u), 4);
    auto plant = std::make_unique<CTerrainDecorationInfo>();
    plant->m_MeshPath = meshPath;
    plant->m_Color = entry->m_Color;
    plant->m_PlantIndex = 0;
    entry->m_Plants.push_back(std::move(plant));
    made->AddEntry(std::move(entry));
    return made;
  }

  std::string meshPath;
  CResourceTable table;
  std::unique_ptr<CTerrainDecorationReader> reader;
  std::vector<uint8_t> prefix;
};

void FuzzRecords(const Setup& setup, const uint8_t* data, size_t size) {
  bytefields::Cursor in(data, size);
  for (int n = 0; n < 16 && in.Left() > 0; ++n) {
    CTerrainDecoration decoration;
    if (!decoration.Deserialize(in, setup.reader.get())) return;
    std::vector<uint8_t> once;
    decoration.Serialize(once);
    CTerrainDecoration copy;
    bytefields::Cursor again(once.data(), once.size());
    Check(copy.Deserialize(again, setup.reader.get()) && again.Left() == 0);
    std::vector<uint8_t> twice;
    copy.Serialize(twice);
    Check(once == twice);
  }
}

void FuzzPatch(const Setup& setup, const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = setup.prefix;
  bytes.insert(bytes.end(), data, data + size);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return;
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 16.0f, 1, 1);
  grid.GetGroundTypeTable().assign(1, 1);
  const bool ok = grid.SerializeTerrain(file, false);
  std::fclose(file);
  if (!ok) return;
  grid.PostLoad();
  for (CRenderablePatchSquare* patch : grid.GetPatchList())
    for (CTerrainDecoration& d : patch->GetDecorations()) {
      if (d.m_Instance == nullptr) continue;
      const auto& list = grid.GetGroundDrawInterfaces();
      Check(std::find(list.begin(), list.end(), d.GetGDI()) != list.end());
    }
  const std::vector<uint8_t> once = WriteGrid(grid);
  std::FILE* in = fmemopen(const_cast<uint8_t*>(once.data()), once.size(), "rb");
  Check(in != nullptr);
  CRenderablePatchGrid back(C3DVector(0, 0, 0), 16.0f, 1, 1);
  back.GetGroundTypeTable().assign(1, 1);
  Check(back.SerializeTerrain(in, false));
  std::fclose(in);
  Check(WriteGrid(back) == once);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  // The first byte picks the form: a record sequence or a patch's plants.
  if ((data[0] & 1) != 0)
    FuzzRecords(setup, data + 1, size - 1);
  else
    FuzzPatch(setup, data + 1, size - 1);
  return 0;
}
