// The lightmap registry: sharing between instances, the bundle and the loose
// files, the lighting shift on load, and the move into vertex colours.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/settings/Settings.h"
#include "render/device/LightingModulation.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Checks how lightmaps get from disk to mesh instances, using uniformly coloured maps so that one
// texel tells which map arrived and how it was changed. The loading tests write a bundle or loose
// files into a temporary folder, create a registry, then place an instance of a box mesh; its Init
// does the loading, so files, settings and lighting mode must be ready before it. Settings,
// rasterizer, lighting mode and current registry are global state, which the fixture and the order
// of the locals keep valid for as long as instances use them. Results are read from the registry's
// entries, the mesh, the recorded uploads and the bundle on disk.
constexpr uint32_t kSide = 4;

// A renderer that only notes the lightmaps it was asked to upload.
class UploadRecorder : public CRecordingRasterizer {
 public:
  // Keeps the bare pointer and reports true without touching the texels, so a test can compare
  // uploads by identity with an instance's m_Lightmaps.
  bool PrepareTexture(CTexture* texture) override {
    m_Uploads.push_back(texture);
    return true;
  }
  std::vector<CTexture*> m_Uploads;
};

// A 32-bit lightmap of one colour that records the shift it was baked with.
std::unique_ptr<CTexture> MakeMap(uint32_t colour, uint32_t shift) {
  std::vector<uint32_t> pixels(kSide * kSide, colour);
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, kSide, kSide, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "LightMap", true);
  // The old shift bits are cleared first so that the flag word holds exactly the shift given. The
  // shift is only recorded: the texels keep the colour as passed, which therefore stands for the
  // already baked value.
  texture->SetFlagWord((texture->GetFlags() & ~kLightmapShiftMask) | (shift << kLightmapShiftBits));
  return texture;
}

// Serialises a temporary texture into bytes that outlive it, ready to be one chunk of a bundle.
std::vector<uint8_t> MapImage(uint32_t colour, uint32_t shift) {
  std::vector<uint8_t> image;
  MakeMap(colour, shift)->Write(image, 0);
  return image;
}

// Returns void because ASSERT_TRUE needs that. A failure ends this helper and marks the test
// failed, but the calling test runs on.
void WriteLoose(const std::string& path, uint32_t colour, uint32_t shift = 0) {
  ASSERT_TRUE(MakeMap(colour, shift)->SaveToFile(path.c_str(), 0));
}

// A bundle of 32-bit chunks of the colours, in order.
void WriteBundle(const std::string& path, const std::vector<uint32_t>& colours, uint32_t shift = 0) {
  // Owns the bytes that the pointers in data refer to, so it has to live until the archive is
  // written.
  std::vector<std::vector<uint8_t>> images;
  std::vector<const void*> data;
  std::vector<uint32_t> sizes, indices;
  for (uint32_t colour : colours) images.push_back(MapImage(colour, shift));
  for (uint32_t i = 0; i < images.size(); ++i) {
    data.push_back(images[i].data());
    sizes.push_back(uint32_t(images[i].size()));
    // Indices run 0, 1, 2 and so on, so chunk i holds colours[i] and tests can address chunks by
    // position.
    indices.push_back(i);
  }
  ASSERT_TRUE(WriteChunkArchive(path.c_str(), uint32_t(images.size()), data.data(), sizes.data(), indices.data()));
  // Tests rewrite the same path from case to case; a cached copy of the earlier bundle must not
  // answer the next read.
  DropCachedFile(path.c_str());
}

// Reads the colour whichever way the bitmap stores it. With a palette the first texel byte is an
// index to look up; otherwise the first four bytes are the colour itself. The texture must have a
// bitmap with texels, so check a possibly failed load before calling this.
uint32_t FirstTexel(const CTexture* texture) {
  const CTextureBitmap* bitmap = texture->GetBitmap();
  uint32_t colour = 0;
  if ((bitmap->GetFlags() & kBitmapPalette) != 0)
    return bitmap->GetPalette().at(bitmap->GetTexels().at(0));
  std::memcpy(&colour, bitmap->GetTexels().data(), 4);
  return colour;
}

// Holds no registry: a test makes its own as a local, before the instances that use it. Locals are
// destroyed in reverse order, so the instances let go of their entries while the registry still
// exists.
class LightmapRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseStandardLightingModulation();
    SetShadowMaps(true);
    SetSettings(&m_Settings);
    SetRasterizer(&m_Renderer);
    // Has no extension, because the mesh, bundle and loose file names are all formed by appending
    // to it.
    m_Base = m_Dir.Path() + "/B";
  }
  // The globals point at members of the fixture, so they are cleared before those members are
  // destroyed. The lighting mode goes back to standard because some tests leave it at double.
  void TearDown() override {
    SetRasterizer(nullptr);
    SetSettings(nullptr);
    UseStandardLightingModulation();
  }
  // Overwrites the whole flag word, so any other feature flag is off in these tests.
  void SetShadowMaps(bool on) { m_Settings.GetData().m_FeatureFlags = on ? kFeatureOption : 0; }

  // A box mesh "B.mesh" in the folder whose faces take lightmaps 0 .. n-1 in
  // turn, every corner at the lightmaps' middle.
  std::unique_ptr<CShadedMesh> MakeMesh(uint32_t n) {
    auto mesh = std::make_unique<CShadedMesh>();
    vntest::BuildBoxMesh(*mesh, CBox(C3DVector(0, 0, 0), C3DVector(1, 1, 1)));
    mesh->m_FileName = m_Base + ".mesh";
    mesh->CreateVertexSet(CShadedMesh::kLightmapSet, 2, false);
    CMeshDataLayer* set = mesh->GetLightmapSet();
    set->m_LightmapCount = n;
    // Face f takes lightmap f % n, so with n = 2 even faces use map 0 and odd faces map 1. n must
    // not be 0.
    for (uint32_t f = 0; f < set->m_FaceCount; ++f) set->m_Faces[f].m_Key = uint16_t(f % n);
    const float middle[2] = {0.5f, 0.5f};
    // A corner's coordinates are two floats, hence the stride of 8 bytes. Sampling the middle of a
    // uniform map gives its exact colour, with no influence from the edges.
    for (uint32_t e = 0; e < set->m_CornerCount; ++e) std::memcpy(set->m_Data.data() + e * 8, middle, 8);
    return mesh;
  }
  // Init loads the lightmaps or takes them from the current registry, so the registry and the
  // files must exist before this call.
  std::unique_ptr<CMeshInstance> Place(CShadedMesh* mesh) {
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh, nullptr, nullptr);
    return instance;
  }
  // Set 0 has no set number in its name: j = 1 gives B_LtMap_01.lit, while j = 0 of set 1 gives
  // B_set1_LtMap_00.lit.
  std::string Loose(uint32_t j, int set = 0) const {
    char name[32];
    if (set == 0)
      std::snprintf(name, sizeof name, "_LtMap_%02u.lit", j);
    else
      std::snprintf(name, sizeof name, "_set%d_LtMap_%02u.lit", set, j);
    return m_Base + name;
  }
  std::string Bundle() const { return m_Base + "_LtMap.mob"; }

  vntest::ScopedTempDir m_Dir;
  CSettings m_Settings;
  UploadRecorder m_Renderer;
  std::string m_Base;
};

TEST_F(LightmapRegistryTest, InstancesOfOneMeshShareOneEntryUntilTheLastLetsGo) {
  CLightmapRegistry registry;
  // Constructing a registry makes it the current one, which is how Place reaches it without being
  // handed it.
  ASSERT_EQ(GetLightmapRegistry(), &registry);
  WriteBundle(Bundle(), {0xFF102030u, 0xFF405060u});
  auto mesh = MakeMesh(2);
  auto first = Place(mesh.get());
  ASSERT_EQ(first->m_Lightmaps.size(), 2u);
  EXPECT_NE(mesh->m_SourceFlags & kSourceLightmap, 0u);
  // The second takes set 0 from memory: the file is gone by then.
  ASSERT_EQ(std::remove(Bundle().c_str()), 0);
  auto second = Place(mesh.get());
  ASSERT_EQ(registry.GetEntries().size(), 1u);
  EXPECT_EQ(registry.GetEntries()[0].refCount, 2u);
  EXPECT_EQ(second->m_Lightmaps, first->m_Lightmaps);
  // Triangle 1 has key 1 % 2 = 1, so it must resolve to the second lightmap.
  EXPECT_EQ(first->GetTriangleLightmap(1), first->m_Lightmaps[1]);
  // Picks read the light where they hit.
  EXPECT_EQ(first->GetSurfaceColour(1, 0.3f, 0.3f, false, true), 0xFF405060u);

  // Dropping the first owner must lower the count from 2 to 1 and leave the texels intact for the
  // second; only the last release removes the entry.
  first.reset();
  ASSERT_EQ(registry.GetEntries().size(), 1u);
  EXPECT_EQ(registry.GetEntries()[0].refCount, 1u);
  EXPECT_EQ(FirstTexel(second->m_Lightmaps[1]), 0xFF405060u);
  second.reset();
  EXPECT_TRUE(registry.GetEntries().empty());
}

TEST_F(LightmapRegistryTest, LooseFilesOfSetZeroBecomeABundleThatTheNextLoadReads) {
  WriteLoose(Loose(0), 0xFF204060u);
  WriteLoose(Loose(1), 0xFF608020u);
  auto mesh = MakeMesh(2);
  {
    // The inner scope ends both the instance and the registry, so the second load cannot be served
    // from memory and has to read the bundle.
    CLightmapRegistry registry;
    auto instance = Place(mesh.get());
    ASSERT_EQ(instance->m_Lightmaps.size(), 2u);
    EXPECT_EQ(GetChunkCount(Bundle().c_str()), 2u);
  }
  // From now on the bundle is what counts.
  ASSERT_EQ(std::remove(Loose(0).c_str()), 0);
  ASSERT_EQ(std::remove(Loose(1).c_str()), 0);
  CLightmapRegistry registry;
  auto instance = Place(mesh.get());
  ASSERT_EQ(instance->m_Lightmaps.size(), 2u);
  EXPECT_EQ(FirstTexel(instance->m_Lightmaps[0]), 0xFF204060u);
  EXPECT_EQ(FirstTexel(instance->m_Lightmaps[1]), 0xFF608020u);
}

TEST_F(LightmapRegistryTest, LooseSetsKeepTheirPlacesInTheBundle) {
  // Set 1 lacks its second file: it ends early, and what it has still goes
  // to its own chunks (N x 1 on), never over set 0's.
  struct Case {
    bool secondOfSetOne;
    uint32_t chunks;
    std::vector<size_t> setSizes;
  };
  // Lightmap j of set s belongs in chunk 2 * s + j. Set 1 therefore starts at chunk 2, and without
  // its second file the bundle ends after chunks 0, 1 and 2, giving a count of 3.
  for (const Case& c : {Case{true, 4, {2, 2}}, Case{false, 3, {2, 1}}}) {
    SCOPED_TRACE(c.chunks);
    // A bundle left by the previous case would be read in place of the loose files.
    std::remove(Bundle().c_str());
    WriteLoose(Loose(0), 0xFF000010u);
    WriteLoose(Loose(1), 0xFF000011u);
    WriteLoose(Loose(0, 1), 0xFF000020u);
    if (c.secondOfSetOne)
      WriteLoose(Loose(1, 1), 0xFF000021u);
    else
      std::remove(Loose(1, 1).c_str());
    CLightmapRegistry registry;
    auto mesh = MakeMesh(2);
    auto instance = Place(mesh.get());
    ASSERT_EQ(registry.GetEntries().size(), 1u);
    const LightmapEntry& entry = registry.GetEntries()[0];
    ASSERT_EQ(entry.sets.size(), c.setSizes.size());
    for (size_t s = 0; s < entry.sets.size(); ++s) EXPECT_EQ(entry.sets[s].size(), c.setSizes[s]);
    EXPECT_EQ(GetChunkCount(Bundle().c_str()), c.chunks);
    // Chunk 2 is set 1's first lightmap, chunk 1 still set 0's second.
    CTexture read;
    CChunkFileRef ref;
    ref.Set(Bundle().c_str(), 2);
    ASSERT_TRUE(read.LoadFromFile(&ref, true));
    EXPECT_EQ(FirstTexel(&read), 0xFF000020u);
    ref.Set(Bundle().c_str(), 1);
    ASSERT_TRUE(read.LoadFromFile(&ref, true));
    EXPECT_EQ(FirstTexel(&read), 0xFF000011u);
  }
}

TEST_F(LightmapRegistryTest, BundleChunkCountsGiveWholeSets) {
  struct Case {
    const char* what;
    uint32_t chunks;
    uint32_t claimedCount;  // 0: as written
    bool loads;
    size_t sets;
  };
  // Sets are the held chunks divided by N, rounded down: 5 / 2 gives 2, 3 / 2 gives 1, and 1 / 2
  // gives 0, which counts as a failed load.
  const Case cases[] = {
      {"five chunks for N 2 give two sets", 5, 0, true, 2},
      {"one chunk for N 2 fails", 1, 0, false, 0},
      {"a count past the directory counts only the entries held", 4, 100000, true, 2},
      {"a count of four billion counts only the entries held", 3, 0xFFFFFFFFu, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < c.chunks; ++i) colours.push_back(0xFF000000u | i);
    WriteBundle(Bundle(), colours);
    if (c.claimedCount != 0) {
      std::vector<unsigned char> bytes = vntest::ReadBytes(Bundle());
      // The chunk count is the 32-bit value at byte 4. Only that claim changes; the directory and
      // the chunks stay as written.
      std::memcpy(bytes.data() + 4, &c.claimedCount, 4);
      vntest::WriteBytes(Bundle(), bytes);
      DropCachedFile(Bundle().c_str());
    }
    CLightmapRegistry registry;
    auto mesh = MakeMesh(2);
    auto instance = Place(mesh.get());
    // A failed load shows on the mesh too: its lightmap coordinate set is removed, so later
    // instances do not try again.
    EXPECT_EQ(mesh->GetLightmapSet() != nullptr, c.loads);
    ASSERT_EQ(registry.GetEntries().size(), c.loads ? 1u : 0u);
    if (c.loads) {
      EXPECT_EQ(registry.GetEntries()[0].sets.size(), c.sets);
    }
  }
}

TEST_F(LightmapRegistryTest, AMissingOrUnreadableLooseFileOfSetZeroRemovesTheCoordinateSet) {
  for (bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable);
    // The first file is good in both rounds, so the load fails only at the second, after part of
    // the set has been read.
    WriteLoose(Loose(0), 0xFF102030u);
    std::remove(Loose(1).c_str());
    if (unreadable) vntest::WriteText(Loose(1), "not a texture");
    CLightmapRegistry registry;
    auto mesh = MakeMesh(2);
    auto instance = Place(mesh.get());
    EXPECT_TRUE(instance->m_Lightmaps.empty());
    EXPECT_TRUE(registry.GetEntries().empty());
    EXPECT_EQ(mesh->GetLightmapSet(), nullptr);
    // No bundle of half a set is left to fail the next load.
    EXPECT_FALSE(FileExists(Bundle().c_str()));
  }
}

TEST_F(LightmapRegistryTest, WritingSetZeroStartsANewBundleAndLaterSetsAddToIt) {
  auto a = MakeMap(0xFF0000AAu, 0), b = MakeMap(0xFF0000BBu, 0), c = MakeMap(0xFF0000CCu, 0);
  // Six stale chunks: had set 0 been added to the old bundle instead of replacing it, the count
  // below would not be 2.
  WriteBundle(Bundle(), {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(WriteLightmapBundle(m_Base.c_str(), {a.get(), b.get()}, 0));
  EXPECT_EQ(GetChunkCount(Bundle().c_str()), 2u);
  // Set 1 with two maps goes to chunks 2 and 3, behind set 0. Passing the same texture twice still
  // yields two chunks.
  ASSERT_TRUE(WriteLightmapBundle(m_Base.c_str(), {c.get(), c.get()}, 1));
  EXPECT_EQ(GetChunkCount(Bundle().c_str()), 4u);
  const uint32_t expected[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000CCu};
  for (int32_t i = 0; i < 4; ++i) {
    CTexture read;
    CChunkFileRef ref;
    ref.Set(Bundle().c_str(), i);
    ASSERT_TRUE(read.LoadFromFile(&ref, true));
    // The bundle writer stores palette indices, yet the colours must come back exactly, since so
    // few of them fit in a palette without loss.
    EXPECT_NE(read.GetBitmap()->GetFlags() & kBitmapPalette, 0u) << i;
    EXPECT_EQ(FirstTexel(&read), expected[i]) << i;
  }
}

TEST_F(LightmapRegistryTest, LoadedLightmapsAreBroughtToTheCurrentShift) {
  struct Case {
    const char* what;
    uint32_t baked;
    bool doubleMode;
    uint32_t colour, expected;
  };
  // Going from 0 to 1 halves each colour channel: FF, 80, 01 become 7F, 40, 00. Going from 1 to 0
  // first limits a channel to 7F so that doubling cannot overflow: FF and 80 both end at FE, and
  // 40 becomes 80.
  const Case cases[] = {
      {"baked 0, loaded at 1: channels halved, alpha kept", 0, true, 0x80FF8001u, 0x807F4000u},
      {"baked 1, loaded at 0: limited, then doubled", 1, false, 0xFFFF8040u, 0xFFFEFE80u},
      {"same shift: untouched", 1, true, 0xFFFF8040u, 0xFFFF8040u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBundle(Bundle(), {c.colour, c.colour}, c.baked);
    // The mode is set before placing because the shift is applied during the load, by comparing
    // the recorded shift with the current one.
    if (c.doubleMode)
      UseDoubleLightingModulation();
    else
      UseStandardLightingModulation();
    CLightmapRegistry registry;
    auto mesh = MakeMesh(2);
    auto instance = Place(mesh.get());
    ASSERT_EQ(instance->m_Lightmaps.size(), 2u);
    // Both chunks hold the same bytes and so share one bitmap: it is
    // shifted once.
    for (CTexture* map : instance->m_Lightmaps) {
      EXPECT_EQ(FirstTexel(map), c.expected);
      // Both textures must record the new shift, even though the bitmap they share was changed
      // only once; a stale flag would call for another shift later.
      EXPECT_EQ((map->GetFlags() & kLightmapShiftMask) >> kLightmapShiftBits, c.doubleMode ? 1u : 0u);
    }
  }
}

TEST_F(LightmapRegistryTest, APalettisedLightmapShiftsItsPaletteOnly) {
  auto a = MakeMap(0xFF804020u, 0), b = MakeMap(0xFF2040FFu, 0);
  // Writing the bundle turns both into indices of one palette.
  ASSERT_TRUE(WriteLightmapBundle(m_Base.c_str(), {a.get(), b.get()}, 0));
  CTextureBitmap* bitmap = b->GetBitmap();
  ASSERT_NE(bitmap->GetFlags() & kBitmapPalette, 0u);
  // A copy, not a reference, so that the comparison after the shift is against the old indices.
  const std::vector<uint8_t> indices = bitmap->GetTexels();
  const size_t entries = bitmap->GetPalette().size();
  UseDoubleLightingModulation();
  // Halves the palette entry of b, 20 40 FF to 10 20 7F. The bundle was written earlier and still
  // holds the unshifted colours, so the load further down halves them once, not twice.
  ASSERT_TRUE(ShiftLightmapToCurrentMode(b.get()));
  EXPECT_EQ(bitmap->GetTexels(), indices);
  EXPECT_EQ(bitmap->GetPalette().size(), entries);
  EXPECT_EQ(bitmap->GetDesc().m_BytesPerTexel, 1u);
  EXPECT_EQ(FirstTexel(b.get()), 0xFF10207Fu);
  // And through a load of the bundle.
  CLightmapRegistry registry;
  auto mesh = MakeMesh(2);
  auto instance = Place(mesh.get());
  ASSERT_EQ(instance->m_Lightmaps.size(), 2u);
  EXPECT_EQ(FirstTexel(instance->m_Lightmaps[0]), 0xFF402010u);
  EXPECT_EQ(FirstTexel(instance->m_Lightmaps[1]), 0xFF10207Fu);
}

TEST_F(LightmapRegistryTest, AChunkThatFailsStaysEmptyUnshiftedAndNotUploaded) {
  WriteBundle(Bundle(), {0xFF808080u, 0xFF808080u});
  // Chunk 1's bytes become garbage of the same size.
  std::vector<unsigned char> bytes = vntest::ReadBytes(Bundle());
  CChunkFileEntry entry;
  // Reads the directory entry of chunk 1, at byte 8 + 76 = 84, to find its contents. The directory
  // itself stays intact, so the count is still 2 and only the decoding of that chunk fails.
  std::memcpy(&entry, bytes.data() + 8 + 76, sizeof entry);
  std::memset(bytes.data() + entry.m_Offset, 0xEE, entry.m_Size);
  vntest::WriteBytes(Bundle(), bytes);
  DropCachedFile(Bundle().c_str());
  UseDoubleLightingModulation();
  CLightmapRegistry registry;
  auto mesh = MakeMesh(2);
  auto instance = Place(mesh.get());
  ASSERT_EQ(instance->m_Lightmaps.size(), 2u);
  EXPECT_EQ(FirstTexel(instance->m_Lightmaps[0]), 0xFF404040u);
  CTexture* failed = instance->m_Lightmaps[1];
  // The failed lightmap keeps its slot as a texture without texels, so the faces' lightmap indices
  // still match the list.
  EXPECT_TRUE(failed->GetBitmap() == nullptr || !failed->GetBitmap()->HasTexels());
  // In double mode a shifted map would record 1 here; 0 shows that the empty one was passed over.
  EXPECT_EQ(failed->GetFlags() & kLightmapShiftMask, 0u);
  ASSERT_EQ(m_Renderer.m_Uploads.size(), 1u);
  EXPECT_EQ(m_Renderer.m_Uploads[0], instance->m_Lightmaps[0]);
}

TEST_F(LightmapRegistryTest, WithoutShadowMapsTheLightMovesIntoVertexColours) {
  // Must come before placing: the load itself decides between keeping the lightmaps and moving
  // their light into the mesh.
  SetShadowMaps(false);
  WriteBundle(Bundle(), {0xFF102030u, 0xFF405060u});
  CLightmapRegistry registry;
  auto mesh = MakeMesh(2);
  auto first = Place(mesh.get());
  EXPECT_TRUE(first->m_Lightmaps.empty());
  EXPECT_TRUE(registry.GetEntries().empty());
  EXPECT_EQ(mesh->GetLightmapSet(), nullptr);
  // Exactly one of the two flags may remain, or the baked light would be taken from both sources
  // or from neither.
  EXPECT_EQ(mesh->m_SourceFlags & (kSourceLightmap | kSourceVertexColour), kSourceVertexColour);
  EXPECT_EQ(m_Renderer.m_Uploads.size(), 0u);
  for (uint32_t f = 0; f < mesh->m_FaceCount; ++f)
    for (const MeshCorner& corner : mesh->m_Faces[f].m_Corners)
      EXPECT_EQ(corner.m_Colour, f % 2 == 0 ? 0xFF102030u : 0xFF405060u) << f;
  // A later instance finds no coordinate set and draws with the colours.
  auto second = Place(mesh.get());
  EXPECT_TRUE(second->m_Lightmaps.empty());
  EXPECT_TRUE(registry.GetEntries().empty());
}

TEST(LightmapBaseName, FollowsTheLevelFolderUnlessANameIsGiven) {
  CShadedMesh mesh;
  struct Case {
    const char* file;
    const char* name;
    const char* expected;
  };
  // The file name from its last separator on, separator included, follows the level folder, hence
  // the double slash in lvl//site. A name with no separator gets no folder, and a given name is
  // returned unchanged.
  const Case cases[] = {
      {"data/levels/demo/site.mesh", nullptr, "lvl//site"},
      {"objects\\house.mesh", nullptr, "lvl/\\house"},
      {"house.mesh", nullptr, "house"},
      {"data/levels/demo/site.mesh", "given", "given"},
  };
  for (const Case& c : cases) {
    mesh.m_FileName = c.file;
    EXPECT_EQ(BuildLightmapBaseName(&mesh, c.name, "lvl/"), c.expected) << c.file;
  }
  // Without a level folder the bundle stays beside the mesh.
  mesh.m_FileName = "data/levels/demo/site.mesh";
  EXPECT_EQ(BuildLightmapBaseName(&mesh, nullptr, ""), "data/levels/demo/site");
}

}  // namespace
