// The demo scenario's default savegame: a command center and a helipad
// standing on the demo level, written by the level's savegame writer. The
// game data has no meshes for them yet, so each type gets a plain box mesh
// in memory for the placement.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tools/makedata/DemoWorld.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace vnmake {

namespace {

struct Placement {
  const char* type;
  float x, y;
};

// On the clearing's flat ground: the Command Center with its yard and bays
// to its south, the helipad north-east of it, clear of the yard and of the
// clearing's own buildings.
constexpr Placement kPlacements[] = {{"Command Center", kCommandCenterX, kCommandCenterY},
                                     {"Helipad", kCommandCenterX + 25.0f, kCommandCenterY + 26.0f}};

// The world reads "data/Game.ini" from the working directory: the folder
// that holds the data folder, for as long as the writer runs.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& folder) {
    std::error_code error;
    m_Old = std::filesystem::current_path(error);
    std::filesystem::current_path(folder, error);
    m_Ok = !error;
  }
  ~WorkingDirectory() {
    std::error_code error;
    std::filesystem::current_path(m_Old, error);
  }
  bool Ok() const { return m_Ok; }

 private:
  std::filesystem::path m_Old;
  bool m_Ok = false;
};

}  // namespace

bool WriteDefaultSavegame(const std::string& dataFolder) {
  const std::filesystem::path data = std::filesystem::absolute(dataFolder);
  if (data.filename() != "data") {
    std::fprintf(stderr, "vn-makedata: the default savegame needs a folder named data\n");
    return false;
  }
  WorkingDirectory inRoot(data.parent_path());
  if (!inRoot.Ok()) return false;
  std::filesystem::create_directories("data/terrain/demo");

  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  VarnholtGameConstants* k = world->GetConstants();
  if (k == nullptr) return false;
  auto level = std::make_unique<CVarnholtLevel>();
  level->SetChallengeFile("data/terrain/demo/scenario.ini");
  level->SetScenarioFile("data/levels/demo/demo.ini");

  std::vector<std::unique_ptr<CShadedMesh>> meshes;
  bool ok = true;
  for (const Placement& placement : kPlacements) {
    const StructureConstants* type = nullptr;
    for (uint32_t i = 0; i < GetNumStructureTypes(*k) && type == nullptr; ++i) {
      const StructureConstants* candidate = GetStructureType(*k, i);
      const char* name = GetObjectTypeName(LoadBlock<ObjectTypeCommon>(candidate));
      if (name != nullptr && std::string(name) == placement.type) type = candidate;
    }
    if (type == nullptr) {
      std::fprintf(stderr, "vn-makedata: no structure type %s in data/Game.ini\n", placement.type);
      ok = false;
      continue;
    }
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->m_FileName = std::string("savegame-") + placement.type;
    mesh->m_Bounds = CBox(C3DVector(-6, -6, 0), C3DVector(6, 6, 4));
    SetTypeMesh(type->MeshFilename, mesh.get());
    meshes.push_back(std::move(mesh));

    COrientation at;
    at.SetIdentity();
    at.position.Set(placement.x, placement.y, DemoHeight(placement.x, placement.y));
    CVNStructure* structure = NewStructure();
    structure->InitFromType(at, type, CFootprint(), false);
    world->NotifyNewObject(structure, kNoObjectId);
    structure->Place(nullptr, -1);
    // The scenario's base stands finished.
    structure->SetRemainingBuildTime(0.0f);
  }
  ok = ok && level->WriteSavegame("data/terrain/demo/scenario.vns");
  level.reset();
  for (uint32_t i = 0; i < GetNumStructureTypes(*k); ++i)
    SetTypeMesh(GetStructureType(*k, i)->MeshFilename, nullptr);
  return ok;
}

}  // namespace vnmake
