// Arbitrary bytes as a savegame added to a level (a challenge's default
// savegame): names and records are read within the bytes, a record of a
// known type places a structure, which leaves again before the next input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/Services.h"
#include "render/scene/MeshInstance.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// A level with one structure type, so records can place structures.
class SavegameLevel : public CVarnholtLevel {
 public:
  uint32_t GetNumStructureTypes() override { return 1; }
  const StructureConstants* GetStructureType(uint32_t index) override {
    return index == 0 ? &m_Type : nullptr;
  }
  const CFootprint* GetStructureFootprint(uint32_t index) override {
    return index == 0 ? &m_Footprint : nullptr;
  }
  StructureConstants m_Type{};
  CFootprint m_Footprint;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CShadedMesh mesh;
  static const bool installed = (InstallProgramServices(), true);
  (void)installed;
  static CVarnholtWorld* world = new CVarnholtWorld(nullptr, nullptr, nullptr);
  static SavegameLevel* level = [] {
    mesh.m_FileName = "fuzz.mesh";
    mesh.m_Bounds = CBox(C3DVector(-2, -2, 0), C3DVector(2, 2, 3));
    SetTypeMesh(7, &mesh);
    auto* made = new SavegameLevel();
    made->m_Type.MeshFilename = 7;
    made->m_Type.SelectSoundFilename = -1;
    return made;
  }();
  std::vector<uint8_t> bytes(data, data + size);
  std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return 0;
  const size_t before = world->GetObjectCount();
  level->SerializeSavegame(file, "fuzz/save.vns", false, false);
  std::fclose(file);
  const std::vector<uint32_t> ids = level->GetStructureList();
  for (uint32_t id : ids) world->RemoveObject(id);
  if (world->GetObjectCount() != before || !level->GetStructureList().empty()) __builtin_trap();
  return 0;
}
