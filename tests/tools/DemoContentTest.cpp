// The demo world's generated content: vn-makedata writes the same bytes on
// every run, and every file reloads through the reader the game uses for it
// with what it was given (heights, ground types, masks, level-of-detail
// steps, marker joints, sequences, the pump truck's cannon bone).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ChunkFile.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLoader.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SoundTrigger.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/HeightLayer.h"
#include "tools/makedata/DemoMeshes.h"

using namespace vntest;

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(VN_BUILD_DIR) + "/data/";

std::map<std::string, std::vector<unsigned char>> ReadTree(const fs::path& root) {
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path().string());
  }
  return files;
}

std::unique_ptr<CTexture> LoadTga(const std::string& path) {
  auto texture = std::make_unique<CTexture>();
  CChunkFileRef ref;
  ref.Set(path.c_str(), -1);
  if (!texture->LoadTarga(&ref, 0)) return nullptr;
  return texture;
}

std::unique_ptr<CShadedMesh> LoadMesh(const std::string& path) {
  auto mesh = std::make_unique<CShadedMesh>();
  if (!mesh->Load(path.c_str(), nullptr, 0, false, false, false)) return nullptr;
  return mesh;
}

std::vector<std::string> JointNames(const CShadedMesh& mesh, uint32_t type) {
  std::vector<std::string> names;
  for (const MeshJointRecord& record : mesh.m_JointRecords) {
    if (record.m_Type == type) names.push_back(record.m_Name);
  }
  return names;
}

TEST(DemoContent, TwoRunsOfTheGeneratorWriteTheSameBytes) {
  ScopedTempDir dir;
  const std::string tool = std::string(VN_BUILD_DIR) + "/vn-makedata";
  // As the build does it: the hand-written data first (some generators read
  // it), then the generator over it.
  for (const char* folder : {"first/data", "second/data"}) {
    fs::create_directories(folder);
    fs::copy(std::string(VN_SOURCE_DIR) + "/data-src", folder, fs::copy_options::recursive);
    ASSERT_EQ(std::system(
                  ("cd " + fs::path(folder).parent_path().string() + " && " + tool + " data > /dev/null 2>&1")
                      .c_str()),
              0)
        << folder;
  }
  const auto first = ReadTree("first/data"), second = ReadTree("second/data");
  ASSERT_GT(first.size(), 40u);
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    const auto other = second.find(name);
    ASSERT_NE(other, second.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name;
  }
  // The build's own data folder came from the same generator.
  for (const char* name : {"levels/demo/demoterrain.tga", "objects/units/pumptruck/pumptruck.mesh"}) {
    EXPECT_TRUE(first.at(name) == ReadBytes(kData + name)) << name;
  }
}

// The share of a mesh's faces that face away from the middle of its box, as
// the renderer tells a face's front: the side from which its corners run
// clockwise.
float OutwardShare(const CShadedMesh& mesh) {
  const C3DVector centre = (mesh.GetBounds().min + mesh.GetBounds().max) * 0.5f;
  const C3DVector* p = mesh.GetPositions();
  uint32_t outward = 0;
  for (uint32_t f = 0; f < mesh.m_FaceCount; ++f) {
    const auto& v = mesh.m_FaceIndices[f].m_Vertices;
    const C3DVector middle = (p[v[0]] + p[v[1]] + p[v[2]]) * (1.0f / 3.0f);
    outward += CSimpleMesh::FaceNormal(p[v[0]], p[v[1]], p[v[2]]).Dot(middle - centre) > 0.0f ? 1u : 0u;
  }
  return mesh.m_FaceCount > 0 ? float(outward) / float(mesh.m_FaceCount) : 0.0f;
}

// The game looks paths up without regard to letter case: two entries of one
// folder whose names differ only in case would leave one of them unreachable
// (the hand-written and the generated data fill one tree).
TEST(DemoContent, NoTwoEntriesOfAFolderDifferOnlyInLetterCase) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kData)) {
    const std::string path = entry.path().string();
    std::string lower = path;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto [at, fresh] = seen.emplace(lower, path);
    EXPECT_TRUE(fresh) << path << " and " << at->second;
  }
}

TEST(DemoContent, EveryGeneratedMeshAndTargaReloads) {
  size_t meshes = 0, targas = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kData)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() == ".mesh") {
      LogCapture log;
      auto mesh = LoadMesh(path);
      ASSERT_NE(mesh, nullptr) << path << "\n" << log.Text();
      EXPECT_GT(mesh->m_FaceCount, 0u) << path;
      EXPECT_TRUE(log.Text().empty()) << path << "\n" << log.Text();
      // Shapes show their outside to the renderer, the sky dome its inside
      // (most faces of a shape made of parts face away from its middle; the
      // site holds several buildings round no common middle, the command
      // centre's bay marks spread over its yard far from its trailer, and the
      // command layer's markers lie flat on the ground).
      const std::string file = entry.path().filename().string();
      if (file == "skydome.mesh") {
        EXPECT_LT(OutwardShare(*mesh), 0.05f) << path;
      } else if (file != "demosite.mesh" && file != "command.mesh" &&
                 path.find("/objects/helpers/") == std::string::npos) {
        EXPECT_GT(OutwardShare(*mesh), 0.6f) << path;
      }
      ++meshes;
    } else if (entry.path().extension() == ".tga") {
      EXPECT_NE(LoadTga(path), nullptr) << path;
      ++targas;
    }
  }
  EXPECT_GE(meshes, 15u);
  EXPECT_GE(targas, 20u);
}

// The renderer colours a mesh from its textures and lights the corners, so
// a generated face shows its colour only through the texture it names. The
// sky lights itself; everything else takes the level's light.
TEST(DemoContent, EveryGeneratedFaceNamesATextureOfItsColour) {
  struct Case {
    const char* file;
    bool selfLit;
    uint32_t colour;  // one colour the tree shows (0xRRGGBB)
  };
  const Case cases[] = {
      {"levels/demo/skydome.mesh", true, 0},
      {"objects/plants/oak.mesh", false, 0x3E6A30},
      {"objects/plants/birch.mesh", false, 0xD8D4C8},
      {"objects/plants/brush.mesh", false, 0},
      {"objects/units/pumptruck/pumptruck.mesh", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // As the game loads it: the textures arrive with their texels, which
    // the device copies are made from.
    std::unique_ptr<CShadedMesh> mesh(LoadShadedMesh((kData + c.file).c_str(), 0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->GetTextureCount(), 0u);
    std::set<uint32_t> shown;
    std::vector<CShadedMesh*> nodes{mesh.get()};
    for (size_t n = 0; n < nodes.size(); ++n) {
      for (CShadedMesh* child : nodes[n]->m_Children)
        if (child != nullptr) nodes.push_back(child);
      for (uint32_t f = 0; f < nodes[n]->m_FaceCount; ++f) {
        const MeshFace& face = nodes[n]->m_Faces[f];
        CTexture* texture = mesh->GetTexture(face.m_Material);
        ASSERT_NE(texture, nullptr) << nodes[n]->m_Name << " face " << f;
        ASSERT_TRUE(texture->GetBitmap() != nullptr && texture->GetBitmap()->HasTexels())
            << texture->GetName();
        EXPECT_EQ((texture->GetFlags() & 0x200) != 0, c.selfLit) << texture->GetName();
        for (const MeshCorner& corner : face.m_Corners) ASSERT_EQ(corner.m_Colour, 0xFFFFFFFFu);
        uint32_t texel = 0;
        shown.insert(texture->SamplePixel(texel, 0.5f, 0.5f) & 0xFFFFFFu);
      }
    }
    EXPECT_FALSE(shown.count(0xFFFFFF)) << "a face shows white";
    if (c.colour != 0) {
      EXPECT_TRUE(shown.count(c.colour)) << std::hex << c.colour;
    }
  }
}

TEST(DemoContent, TheHeightLayerHoldsHillsAroundAValleyWithAFlatClearing) {
  auto layer = LoadTga(kData + "levels/demo/demoterrain.tga");
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->GetBitmap()->GetLevelWidth(0), 257u);
  ASSERT_EQ(layer->GetBitmap()->GetLevelHeight(0), 257u);
  const auto height = [&](float x, float y) {
    return SampleHeight(layer.get(), x / 1024.0f, y / 1024.0f) * 150.0f;
  };
  // The valley runs along x through the middle: its floor is low, the hills
  // on both sides high, and no texel reaches the top of the range.
  const float floor = height(512.0f, 512.0f);
  EXPECT_GT(floor, 5.0f);
  EXPECT_LT(floor, 30.0f);
  for (float y : {60.0f, 964.0f}) EXPECT_GT(height(512.0f, y), floor + 60.0f) << y;
  for (float x : {60.0f, 964.0f}) EXPECT_GT(height(x, 512.0f), floor + 15.0f) << x;
  float highest = 0.0f;
  for (int j = 0; j <= 64; ++j)
    for (int i = 0; i <= 64; ++i) highest = std::max(highest, height(float(i) * 16.0f, float(j) * 16.0f));
  EXPECT_LT(highest, 150.0f);
  EXPECT_GT(highest, 100.0f);
  // The clearing in front of the camera is flat (to the layer's rounding).
  const float clearing = height(680.0f, 544.0f);
  for (const auto& [dx, dy] :
       std::vector<std::pair<float, float>>{{-40, 0}, {40, 0}, {0, -40}, {0, 40}, {28, 28}})
    EXPECT_NEAR(height(680.0f + dx, 544.0f + dy), clearing, 0.01f) << dx << ", " << dy;
  EXPECT_NEAR(clearing, floor, 3.0f);
}

TEST(DemoContent, GroundTypesGroundMapAndMasksLoadAsTheTerrainReadsThem) {
  ScopedTempDir dir;
  // The ground-type file names its textures from the game's folder.
  fs::create_directory_symlink(kData, "data");
  std::vector<std::unique_ptr<CTexture>> loaded;
  SetGroundTextureLoader([&loaded](const char* path) -> CTexture* {
    loaded.push_back(LoadTga(path));
    return loaded.back().get();
  });
  struct Expected {
    const char* name;
    bool walkable;
  };
  const Expected expected[] = {
      {"Grass", true}, {"Dry Grass", true}, {"Dirt", true}, {"Rock", false}, {"Burnt Ground", true}};
  std::vector<std::unique_ptr<CGroundType>> types;
  for (int i = 0; i < 5; ++i) {
    char section[32];
    std::snprintf(section, sizeof section, "TextureSet%.2d", i + 1);
    types.push_back(std::make_unique<CGroundType>());
    CGroundType& type = *types.back();
    type.Load("data/levels/demo/groundtypes.ini", section);
    EXPECT_EQ(type.name, expected[i].name);
    EXPECT_EQ(type.isWalkable, expected[i].walkable) << type.name;
    EXPECT_GT(type.materialType, 0) << type.name;
    ASSERT_EQ(type.groundTextures.size(), 2u) << type.name;
    for (const WeightedTexture& ground : type.groundTextures) {
      ASSERT_NE(ground.texture, nullptr) << type.name;
      EXPECT_FALSE(ground.texture->GetBitmap()->HasAlpha()) << type.name;
    }
    for (const auto* masks : {&type.cornerBlends, &type.invCornerBlends, &type.edgeBlends,
                              &type.doubleCornerBlends, &type.doubleInvCorners, &type.fullMasks}) {
      ASSERT_EQ(masks->size(), 1u) << type.name;
      ASSERT_NE(masks->front().texture, nullptr) << type.name;
      EXPECT_TRUE(masks->front().texture->GetBitmap()->HasAlpha()) << type.name;
    }
  }
  SetGroundTextureLoader(nullptr);
  // A corner mask covers its corner and leaves the opposite one; an edge
  // mask covers one half.
  uint32_t colour = 0;
  const auto alpha = [&colour](CTexture* texture, float u, float v) {
    return texture->SamplePixel(colour, u, v) >> 24;
  };
  CTexture* corner = types[0]->cornerBlends.front().texture;
  EXPECT_GT(alpha(corner, 0.05f, 0.05f), 200u);
  EXPECT_LT(alpha(corner, 0.95f, 0.95f), 50u);
  CTexture* edge = types[0]->edgeBlends.front().texture;
  EXPECT_GT(alpha(edge, 0.1f, 0.5f), 200u);
  EXPECT_LT(alpha(edge, 0.9f, 0.5f), 50u);

  // The ground-type map: one pixel per patch, each a ground type's map
  // colour; dirt in the clearing, rock on the steep hills, no burnt ground
  // before a fire.
  auto map = LoadTga("data/levels/demo/groundmap.tga");
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->GetBitmap()->GetLevelWidth(0), 64u);
  ASSERT_EQ(map->GetBitmap()->GetLevelHeight(0), 64u);
  std::vector<size_t> counts(types.size(), 0);
  const auto typeAt = [&](float x, float y) {
    map->SamplePixel(colour, x / 1024.0f, y / 1024.0f);
    for (size_t t = 0; t < types.size(); ++t) {
      if ((types[t]->mapColor & 0xFFFFFFu) == (colour & 0xFFFFFFu)) return int(t);
    }
    return -1;
  };
  for (int j = 0; j < 64; ++j) {
    for (int i = 0; i < 64; ++i) {
      const int t = typeAt((float(i) + 0.5f) * 16.0f, (float(j) + 0.5f) * 16.0f);
      ASSERT_GE(t, 0) << i << ", " << j;
      ++counts[size_t(t)];
    }
  }
  EXPECT_EQ(typeAt(680.0f, 544.0f), 2);
  EXPECT_EQ(counts[4], 0u);
  for (size_t t = 0; t < 4; ++t) EXPECT_GT(counts[t], 20u) << types[t]->name;
  EXPECT_GT(counts[0], counts[3]);
}

TEST(DemoContent, TreesAndBrushCarryCoarserStepsOnSizeJoints) {
  for (const char* plant : {"pine", "fir", "oak", "birch", "brush", "scrub"}) {
    auto mesh = LoadMesh(kData + "objects/plants/" + plant + ".mesh");
    ASSERT_NE(mesh, nullptr) << plant;
    EXPECT_EQ(mesh->m_Flags & meshflags::kNodeKinds, meshflags::kOrdinary) << plant;
    ASSERT_EQ(mesh->m_Children.size(), 2u) << plant;
    uint32_t previousFaces = mesh->m_FaceCount;
    float previousSize = 1e30f;
    for (size_t step = 0; step < 2; ++step) {
      const CShadedMesh* child = mesh->m_Children[step];
      ASSERT_NE(child, nullptr) << plant;
      EXPECT_EQ(std::string(child->m_Name), std::string(plant) + "_LOD" + std::to_string(step + 1));
      EXPECT_EQ(child->m_Flags & meshflags::kNodeKinds, meshflags::kLevelOfDetail) << child->m_Name;
      EXPECT_LT(child->m_FaceCount, previousFaces) << child->m_Name;
      const uint32_t joint = mesh->m_ChildJoints[step];
      ASSERT_LT(joint, mesh->m_Joints.size()) << plant;
      ASSERT_GE(mesh->m_Joints[joint].GetPayloadSize(), sizeof(float)) << plant;
      float size = 0.0f;
      std::memcpy(&size, mesh->m_Joints[joint].GetPayload(), sizeof(size));
      EXPECT_EQ(size, vnmake::kLodStepSizes[step]) << child->m_Name;
      EXPECT_LT(size, previousSize) << child->m_Name;
      previousFaces = child->m_FaceCount;
      previousSize = size;
    }
  }
}

TEST(DemoContent, StructuresAndTheSiteCarryTheirSpotsAndBoxes) {
  struct Case {
    const char* name;
    std::vector<std::string> spots;
    std::vector<std::string> boxes;
    bool onSite;  // the command post, the heavy pad and the camp are only types' meshes
  };
  const std::vector<Case> cases = {
      {"helipad",
       {"HeliSpot01", "HelicopterHealPoint01", "BuildPoint01", "BuildPoint02", "GridEntrance01"},
       {"footprint01"},
       true},
      {"house", {"GridEntrance01"}, {"unwalkable01", "footprint01"}, true},
      {"firestation",
       {"StartPoint01", "ParkingSpot01", "ParkingSpot02", "ParkingSpot03", "VehicleHealPoint01",
        "HealPoint01", "BuildPoint01", "BuildPoint02", "GridEntrance01"},
       {"unwalkable01", "footprint01"},
       true},
      // The command centre's area: the trailer's cells and the two corner
      // posts; its four pad bays and its heavy bay are parking spots.
      {"command",
       {"StartPoint01", "VehicleHealPoint01", "HealPoint01", "HealPoint02", "BuildPoint01", "BuildPoint02",
        "GridEntrance01", "ParkingSpot01", "ParkingSpot02", "ParkingSpot03", "ParkingSpot04",
        "ChinookParkingSpot01"},
       {"unwalkable01", "footprint01", "footprint02", "footprint03"},
       false},
      {"chinookbase",
       {"HeliSpot01", "HelicopterHealPoint01", "BuildPoint01", "BuildPoint02", "GridEntrance01"},
       {"footprint01"},
       false},
      {"camp",
       {"HealPoint01", "HealPoint02", "HealPoint03", "BuildPoint01", "BuildPoint02", "GridEntrance01"},
       {"unwalkable01", "footprint01"},
       false},
  };
  auto site = LoadMesh(kData + "levels/demo/demosite.mesh");
  ASSERT_NE(site, nullptr);
  const std::vector<std::string> siteSpots = JointNames(*site, kJointNamed);
  const std::vector<std::string> siteBoxes = JointNames(*site, kJointBox);
  for (const Case& c : cases) {
    auto mesh = LoadMesh(kData + "objects/structures/" + c.name + "/" + c.name + ".mesh");
    ASSERT_NE(mesh, nullptr) << c.name;
    // Glow markers share the named joints' type; the fire station's lamp
    // has the one halo of the structures.
    std::vector<std::string> spots = JointNames(*mesh, kJointNamed);
    const size_t glows = std::erase_if(spots, [](const std::string& n) { return n.rfind("glow=", 0) == 0; });
    EXPECT_EQ(glows, std::string(c.name) == "firestation" ? 1u : 0u) << c.name;
    EXPECT_EQ(spots, c.spots) << c.name;
    EXPECT_EQ(JointNames(*mesh, kJointBox), c.boxes) << c.name;
    const std::string siteName = std::string(c.name) + "_GridEntrance01";
    EXPECT_EQ(std::find(siteSpots.begin(), siteSpots.end(), siteName) != siteSpots.end(), c.onSite) << c.name;
    if (!c.onSite) continue;
    for (const std::string& spot : c.spots) {
      const std::string prefixed = std::string(c.name) + "_" + spot;
      EXPECT_NE(std::find(siteSpots.begin(), siteSpots.end(), prefixed), siteSpots.end()) << prefixed;
    }
    for (const std::string& box : c.boxes) {
      const std::string prefixed = std::string(c.name) + "_" + box;
      EXPECT_NE(std::find(siteBoxes.begin(), siteBoxes.end(), prefixed), siteBoxes.end()) << prefixed;
    }
  }
  // The boxes keep their extent: the house's footprint is 11 x 9 metres.
  auto house = LoadMesh(kData + "objects/structures/house/house.mesh");
  const MeshJointRecord* footprint = house->GetJointRecord(house->FindJointIndex(kJointBox) + 1);
  ASSERT_NE(footprint, nullptr);
  ASSERT_GE(footprint->m_Data.size(), 24u);
  float box[6];
  std::memcpy(box, footprint->m_Data.data(), sizeof(box));
  EXPECT_FLOAT_EQ(box[3] - box[0], 11.0f);
  EXPECT_FLOAT_EQ(box[4] - box[1], 9.0f);
  // The site stands in the clearing, on the ground.
  EXPECT_GT(site->GetBounds().min.x, 600.0f);
  EXPECT_LT(site->GetBounds().max.x, 760.0f);
  EXPECT_GT(site->GetBounds().min.z, 5.0f);
  EXPECT_LT(site->GetBounds().min.z, 30.0f);

  auto sky = LoadMesh(kData + "levels/demo/skydome.mesh");
  ASSERT_NE(sky, nullptr);
  // A dome over the whole terrain: the sky instance stands at the origin.
  // It stays inside the level's far clip plane (3,000) from over any corner
  // of the terrain, or its horizon is cut open.
  EXPECT_GT(sky->GetBounds().max.z, 1500.0f);
  EXPECT_LT(sky->GetBounds().max.z, 3000.0f);
  const float radius = (sky->GetBounds().max.x - sky->GetBounds().min.x) * 0.5f;
  EXPECT_LT(radius + std::hypot(512.0f, 512.0f), 3000.0f);
  EXPECT_LT(sky->GetBounds().min.x, -1000.0f);
  EXPECT_GT(sky->GetBounds().max.y, 2000.0f);
  EXPECT_NEAR(sky->GetBounds().min.x + sky->GetBounds().max.x, 1024.0f, 1.0f);
  // Closed underneath as well: a level with a sky does not clear its colour
  // target, so what neither the ground nor the sky covers keeps the last
  // frame's pixels (a closed panel, the menus).
  EXPECT_LT(sky->GetBounds().min.z, -1500.0f);
  auto shadow = LoadTga(kData + "textures/shadow.tga");
  ASSERT_NE(shadow, nullptr);
  uint32_t colour = 0;
  EXPECT_GT(shadow->SamplePixel(colour, 0.5f, 0.5f) >> 24, 150u);
  EXPECT_EQ(shadow->SamplePixel(colour, 0.01f, 0.01f) >> 24, 0u);
}

// Every mesh the game's constants name for a unit or structure type is
// generated and reloads through the mesh reader.
TEST(DemoContent, EveryMeshTheGameConstantsNameIsGenerated) {
  const std::vector<unsigned char> bytes = ReadBytes(kData + "Game.ini");
  const std::string text(bytes.begin(), bytes.end());
  const std::string key = "MeshFilename = ";
  std::set<std::string> names;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t begin = at + key.size();
    names.insert(text.substr(begin, text.find_first_of("\r\n", begin) - begin));
  }
  EXPECT_GE(names.size(), 10u) << "six unit types and four structure types";
  for (const std::string& name : names) {
    ASSERT_EQ(name.rfind("data/", 0), 0u) << name;
    auto mesh = LoadMesh(kData + name.substr(5));
    ASSERT_NE(mesh, nullptr) << name;
    EXPECT_GT(mesh->GetBounds().max.z, mesh->GetBounds().min.z) << name;
  }
}

TEST(DemoContent, UnitMeshesCarryTheSequencesTheirActionsPlay) {
  const std::map<std::string, std::vector<const char*>> units = {
      {"crew",
       {"idle", "move", "Dig", "LeadDig", "putoutfire", "startfire", "tentin", "tentout", "parachute", "land",
        "death", "Help"}},
      {"civilian", {"idle", "move", "Help", "death"}},
      {"pumptruck", {"idle", "move", "putoutfire"}},
      {"bulldozer", {"idle", "move", "Dig", "LeadDig", "cleartrees"}},
      {"helicopter", {"idle", "move", "takeoff", "land", "waterdrop", "modeloaded", "putoutfire"}},
      {"characters/hotshot/hotshot",
       {"idle", "move", "Dig", "LeadDig", "putoutfire", "startfire", "tentin", "tentout", "parachute", "land",
        "death", "Help"}},
      {"backburner",
       {"idle", "move", "Dig", "LeadDig", "putoutfire", "startfire", "tentin", "tentout", "parachute", "land",
        "death", "Help"}},
      {"carrier", {"idle", "move"}},
      {"chinook", {"idle", "move", "takeoff", "land", "waterdrop", "modeloaded", "putoutfire"}},
      {"vehicles/superscoop", {"idle", "move", "takeoff", "land", "waterdrop"}},
      {"helpers/selected", {"idle"}},
      {"helpers/selectedbuilding", {"idle"}},
      {"helpers/marker", {"idle"}},
      {"helpers/PointSelect", {"idle"}},
  };
  for (const auto& [unit, sequences] : units) {
    // Units by name under "units/"; others by their folder and file.
    const std::string file = unit.find('/') == std::string::npos ? "units/" + unit + "/" + unit + ".mesh"
                             : unit.substr(0, unit.find('/')) == "vehicles"
                                 ? unit + "/" + unit.substr(9) + ".mesh"
                                 : unit + ".mesh";
    auto mesh = LoadMesh(kData + "objects/" + file);
    ASSERT_NE(mesh, nullptr) << unit;
    const int32_t joint = mesh->FindJointIndex(vnmake::kJointSequenceTable);
    ASSERT_GE(joint, 0) << unit;
    const CXFormBlob& blob = mesh->m_Joints[size_t(joint)];
    CAnimSequenceTable table;
    ASSERT_EQ(table.Read(blob.GetPayload(), blob.GetPayloadSize()), size_t(blob.GetPayloadSize())) << unit;
    // A composite and its clip per sequence, and the event ranges some
    // sequences carry after their clip (an aircraft's drop, the blade's
    // sparks).
    const size_t events =
        size_t(std::count_if(table.m_Records.begin(), table.m_Records.end(),
                             [](const AnimSequenceRecord& r) { return r.m_Kind == kSequenceEventRange; }));
    ASSERT_EQ(table.m_Records.size() - events, 2 * sequences.size()) << unit;
    uint32_t end = 0;
    for (const char* name : sequences) {
      const AnimSequenceRecord* record = FindAnimSequence(&table, name, false);
      ASSERT_NE(record, nullptr) << unit << " " << name;
      EXPECT_STREQ(record->m_Name, name) << unit;
      EXPECT_EQ(record->m_Kind, kSequenceComposite) << unit << " " << name;
      const AnimSequenceRecord* clip = FindSubSequence(&table, record, kSequenceClip, 0);
      ASSERT_NE(clip, nullptr) << unit << " " << name;
      EXPECT_GT(record->m_Length, 0.0f) << unit << " " << name;
      end = std::max(end, record->m_StartFrame + record->m_FrameCount);
    }
    // The key track the clips drive runs over every sequence's frames.
    ASSERT_NE(mesh->m_KeyTracks, nullptr) << unit;
    ASSERT_EQ(mesh->m_KeyTracks->m_Tracks.size(), 1u) << unit;
    EXPECT_STREQ(mesh->m_KeyTracks->m_Tracks[0]->m_Name, mesh->m_Name);
    EXPECT_GE(mesh->m_KeyTracks->m_Tracks[0]->m_Length * 30.0f, float(end) - 15.0f) << unit;
    // Every sequence plays on an instance of the mesh as the game loads it
    // (its root node named after the file): the clips find their node.
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    LogCapture log;
    for (const char* name : sequences)
      EXPECT_NE(instance.SetAnimation(name, true, 1.0f, 0.0f, 0.0f), nullptr) << unit << " " << name;
    EXPECT_FALSE(log.Contains("does not exist")) << unit << ": " << log.Text();
  }

  // The pump truck's cannon joint rides a bone of its own, with the cannon's
  // vertices and none of the body's.
  auto truck = LoadMesh(kData + "objects/units/pumptruck/pumptruck.mesh");
  ASSERT_NE(truck, nullptr);
  const int32_t cannon = truck->FindNamedJoint("cannon");
  ASSERT_GE(cannon, 0);
  ASSERT_NE(truck->m_Skin, nullptr);
  const int32_t bone = truck->GetJointBone(uint32_t(cannon));
  ASSERT_GT(bone, 0);
  EXPECT_STREQ(truck->m_Skin->m_Bones[size_t(bone)].m_Name, "cannon");
  std::set<uint16_t> cannonVertices;
  for (uint32_t v = 0; v < truck->m_VertexCount; ++v) {
    ASSERT_EQ(truck->m_Skin->GetWeightCount(v), 1u);
    const SkinWeight& weight = truck->m_Skin->GetWeight(v, 0);
    if (weight.m_Bone == uint16_t(bone)) {
      cannonVertices.insert(uint16_t(v));
      EXPECT_GT(truck->GetPositions()[v].z, 2.5f) << v;
    }
  }
  EXPECT_GT(cannonVertices.size(), 8u);
  EXPECT_LT(cannonVertices.size(), truck->m_VertexCount / 2);
}

}  // namespace

namespace {

// The pump truck plays its engine while it moves and its water at the
// cannon's nozzle while it puts out fire; the binary twin of its text side
// file holds the same records.
TEST(DemoContent, ThePumpTrucksSoundTriggersPlayItsSoundsAtItsCannon) {
  auto truck = LoadMesh(kData + "objects/units/pumptruck/pumptruck.mesh");
  ASSERT_NE(truck, nullptr);
  ASSERT_EQ(truck->m_SoundTriggers.size(), 2u);
  const SoundTrigger& engine = *truck->m_SoundTriggers[0];
  const SoundTrigger& water = *truck->m_SoundTriggers[1];
  EXPECT_EQ(engine.m_AnimationName, "move");
  EXPECT_EQ(water.m_AnimationName, "putoutfire");
  for (const SoundTrigger* t : {&engine, &water}) {
    EXPECT_TRUE(t->m_bLooping && t->m_bPositionalSound && t->m_bEndWithAnimation);
    EXPECT_EQ(t->m_pMesh, truck.get());
    EXPECT_TRUE(fs::is_regular_file(kData + "../" + t->m_WavFilename)) << t->m_WavFilename;
  }
  const int32_t cannon = truck->FindNamedJoint("cannon");
  ASSERT_GE(cannon, 0);
  const C3DVector nozzle = truck->m_Joints[size_t(cannon)].m_Position;
  const C3DVector at = truck->m_Joints[water.m_JointIndex].m_Position;
  EXPECT_NEAR(at.x, nozzle.x, 1e-5f);
  EXPECT_NEAR(at.y, nozzle.y, 1e-5f);
  EXPECT_NEAR(at.z, nozzle.z, 1e-5f);

  const std::vector<unsigned char> twin = ReadBytes(kData + "objects/units/pumptruck/pumptruck.snds");
  std::vector<std::unique_ptr<SoundTrigger>> binary;
  ParseSoundTriggers(reinterpret_cast<const char*>(twin.data()), twin.size(), false, binary);
  ASSERT_EQ(binary.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const SoundTrigger& a = *truck->m_SoundTriggers[i];
    const SoundTrigger& b = *binary[i];
    EXPECT_EQ(a.m_WavFilename, b.m_WavFilename);
    EXPECT_EQ(a.m_AnimationName, b.m_AnimationName);
    EXPECT_EQ(a.m_TriggerNameReference, b.m_TriggerNameReference);
    EXPECT_EQ(a.m_JointName, b.m_JointName);
    EXPECT_EQ(a.m_bOnScreenOnly, b.m_bOnScreenOnly);
    EXPECT_EQ(a.m_bLooping, b.m_bLooping);
    EXPECT_EQ(a.m_bFadesWithDistance, b.m_bFadesWithDistance);
    EXPECT_EQ(a.m_bPositionalSound, b.m_bPositionalSound);
    EXPECT_EQ(a.m_bEndWithAnimation, b.m_bEndWithAnimation);
    EXPECT_EQ(a.m_bStackablePlayedSound, b.m_bStackablePlayedSound);
    EXPECT_FLOAT_EQ(a.m_VolumeScalar, b.m_VolumeScalar);
    EXPECT_FLOAT_EQ(a.m_OrthoRadius, b.m_OrthoRadius);
    EXPECT_FLOAT_EQ(a.m_PerspectiveRadius, b.m_PerspectiveRadius);
    EXPECT_FLOAT_EQ(a.m_MinOrthoRadius, b.m_MinOrthoRadius);
    EXPECT_FLOAT_EQ(a.m_MinPerspectiveRadius, b.m_MinPerspectiveRadius);
    EXPECT_FLOAT_EQ(a.m_AttachPosition.x, b.m_AttachPosition.x);
    EXPECT_FLOAT_EQ(a.m_AttachPosition.z, b.m_AttachPosition.z);
    EXPECT_EQ(a.m_EventID, b.m_EventID);
  }
}


// The other vehicles' triggers: each names a sequence the unit's mesh has
// (so it plays when that animation runs) and a sound that is shipped.
TEST(DemoContent, EveryVehiclesSoundTriggersNameItsSequencesAndShippedSounds) {
  const struct {
    const char* folder;
    const char* unit;
    size_t triggers;
  } units[] = {{"units", "bulldozer", 4},
               {"units", "carrier", 1},
               {"units", "helicopter", 7},
               {"units", "chinook", 7},
               {"vehicles", "superscoop", 4}};
  for (const auto& u : units) {
    auto mesh = LoadMesh(kData + "objects/" + u.folder + "/" + u.unit + "/" + u.unit + ".mesh");
    ASSERT_NE(mesh, nullptr) << u.unit;
    ASSERT_EQ(mesh->m_SoundTriggers.size(), u.triggers) << u.unit;
    const int32_t joint = mesh->FindJointIndex(vnmake::kJointSequenceTable);
    ASSERT_GE(joint, 0) << u.unit;
    const CXFormBlob& blob = mesh->m_Joints[size_t(joint)];
    CAnimSequenceTable table;
    ASSERT_EQ(table.Read(blob.GetPayload(), blob.GetPayloadSize()), size_t(blob.GetPayloadSize())) << u.unit;
    for (const auto& trigger : mesh->m_SoundTriggers) {
      EXPECT_NE(FindAnimSequence(&table, trigger->m_AnimationName.c_str(), false), nullptr)
          << u.unit << ": " << trigger->m_AnimationName;
      EXPECT_TRUE(fs::is_regular_file(kData + "../" + trigger->m_WavFilename)) << trigger->m_WavFilename;
      EXPECT_EQ(trigger->m_pMesh, mesh.get());
    }
  }
}

}  // namespace
