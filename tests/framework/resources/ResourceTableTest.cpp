/*
 * Writes small meshes, textures, Targas, sounds and parameter texts to disk and checks how
 * CResourceTable names, types, loads, keeps and drops them. Register turns a path into an index
 * without loading, Get or GetCount then loads on demand, and Unload or Mininuke empties a record
 * but leaves its index. Loaded resources come back as void*, so a test casts to the class that
 * fits the record's type. The tests that write files use relative paths and create a ScopedTempDir
 * first. The last test leaves the table aside and checks the folder scans.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/params/ParamTestTypes.h"
#include "MeshFiles.h"
#include "TestSupport.h"
#include "WaveFixtures.h"
#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/GameSettings.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureLoader.h"
#include "render/scene/MeshLoader.h"
#include "sound/OggFile.h"
#include "sound/WaveFile.h"

namespace {

// The resource table loads through the loaders the engine registers at
// start-up (installed for the test program as the program does).

using vntest::ScopedTempDir;
using vntest::WriteEmptyMeshFile;
using vntest::WriteText;
using vntest::WriteWave;

// Creates the folder for each prefix that ends before a slash, outermost first, because a folder
// needs its parent. "data/fx/smoke1.tex" gives "data", then "data/fx"; the part after the last
// slash is taken as the file name and not created. Results are not checked, so a folder that
// already exists does not stop the loop.
void MakeFolders(const std::string& path) {
  std::string built;
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    built = path.substr(0, slash);
    plat::fs::CreateDirectory(built);
    start = slash + 1;
  }
}

// The default text is one byte long, and the folder scan test below relies on that when it expects
// a size of 1.
void Touch(const std::string& path, const std::string& text = "x") {
  MakeFolders(path);
  WriteText(path, text);
}

// A texture file of 4 x 4 texels of one colour.
void WriteTextureFile(const std::string& path, uint32_t colour) {
  // SaveToFile comes last, so the folders are made first, as in the other writers here.
  MakeFolders(path);
  std::vector<uint32_t> texels(16, colour);
  CTexture texture;
  // The masks place red, green and blue below an alpha in the top byte, so a colour reads as
  // 0xAARRGGBB: 0xFF808080 is an opaque grey.
  texture.Create(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "made", true);
  // A fatal assertion leaves just this helper. The calling test carries on and fails again where
  // it needs the file.
  ASSERT_TRUE(texture.SaveToFile(path.c_str(), 0));
}

// An uncompressed 32-bit Targa of one colour.
void WriteTarga(const std::string& path, uint32_t width, uint32_t height, uint32_t colour) {
  MakeFolders(path);
  // A Targa header is 18 bytes. Starting from zeros leaves the image id, colour map and origin
  // fields empty, so the texels follow the header directly.
  std::vector<unsigned char> file(18, 0);
  file[2] = 2;
  // Width and height are 16-bit little-endian fields: a width of 3 is stored as 3, 0.
  file[12] = uint8_t(width);
  file[13] = uint8_t(width >> 8);
  file[14] = uint8_t(height);
  file[15] = uint8_t(height >> 8);
  file[16] = 32;
  // Eight alpha bits per texel. The row order bits stay 0, which cannot matter here because the
  // whole image has one colour.
  file[17] = 8;
  for (uint32_t i = 0; i < width * height; ++i) {
    // Lowest byte first gives the blue, green, red, alpha order of a 32-bit Targa: 0x8020C020 is
    // written as 20 C0 20 80.
    for (int shift = 0; shift < 32; shift += 8) file.push_back(uint8_t(colour >> shift));
  }
  vntest::WriteBytes(path, file);
}

// Reads the middle of the texture. The test images have a single colour, so resizing or mip levels
// should leave this value unchanged. The pointer must really be a CTexture, since static_cast from
// void* checks nothing.
uint32_t Sample(void* texture) {
  uint32_t colour = 0;
  return static_cast<CTexture*>(texture)->SamplePixel(colour, 0.5f, 0.5f);
}

// The user's settings with the given sound quality, for the life of the object.
class ScopedSoundQuality {
 public:
  // SetSettings receives the address of a member, so the object has to outlive whatever reads the
  // settings. The destructor sets null instead of the former pointer; nesting two of these would
  // therefore leave the outer one without settings.
  explicit ScopedSoundQuality(float quality) {
    m_Settings.GetAudio().m_SoundQuality = quality;
    SetSettings(&m_Settings);
  }
  ~ScopedSoundQuality() { SetSettings(nullptr); }

 private:
  CGameSettings m_Settings;
};

}  // namespace

// The file is written with mixed case and asked for in other spellings. The record keeps one form,
// lower case with forward slashes, and lookups compare against that form, which is why three
// spellings give index 0 and a single record.
TEST(ResourceTable, EverySpellingOfAPathIsOneRecordFoundWhateverTheCaseOnDisk) {
  ScopedTempDir dir;
  MakeFolders("Data/Meshes/Tree.Mesh");
  WriteEmptyMeshFile("Data/Meshes/Tree.Mesh");
  CResourceTable table;
  int32_t index = table.Register("Data\\Meshes\\Tree.MESH");
  ASSERT_EQ(index, 0);
  EXPECT_EQ(table.Register("data/meshes/tree.mesh"), index);
  EXPECT_EQ(table.Register("DATA/Meshes\\TREE.mesh"), index);
  EXPECT_EQ(table.GetNumRecords(), 1u);
  EXPECT_STREQ(table.GetPath(index), "data/meshes/tree.mesh");
  EXPECT_EQ(table.GetType(index), kResourceMesh);
  // The load is put off until Get below, so the order of these two checks matters.
  EXPECT_FALSE(table.IsLoaded(index));  // registering loads nothing

  auto* mesh = static_cast<CShadedMesh*>(table.Get(index));
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(table.IsLoaded(index));
  EXPECT_EQ(table.Get(index), mesh);  // loaded once, then kept
  EXPECT_EQ(table.GetCount(index), 1u);
  // A single file is also offered as an array of one, which lets callers treat it like a numbered
  // family.
  ASSERT_NE(table.GetArray(index), nullptr);
  EXPECT_EQ(table.GetArray(index)[0], mesh);
  // Load by path ends at the same record, so it hands out the pointer Get already made instead of
  // a second mesh.
  EXPECT_EQ(table.Load("DATA\\MESHES\\TREE.MESH"), mesh);
}

TEST(ResourceTable, RefusesWhatItCannotRegister) {
  ScopedTempDir dir;
  Touch("data/readme");
  CResourceTable table;
  // A null path, a missing file and an overlong path are all refused with -1 and leave no record
  // behind. The count of 0 below depends on that.
  EXPECT_EQ(table.Register(nullptr), -1);
  EXPECT_EQ(table.Register("data/missing.mesh"), -1);
  EXPECT_EQ(table.Load("data/missing.mesh"), nullptr);
  // A path longer than the table takes names no file, even if a cut copy of
  // it would.
  std::string longPath = "data/" + std::string(300, 'a') + ".wav";
  EXPECT_EQ(table.Register(longPath.c_str()), -1);
  EXPECT_EQ(table.GetNumRecords(), 0u);

  // A file without a known extension is a record that never loads.
  int32_t plain = table.Register("data/readme");
  ASSERT_GE(plain, 0);
  EXPECT_EQ(table.GetType(plain), kResourceNull);
  EXPECT_EQ(table.Get(plain), nullptr);
  EXPECT_EQ(table.GetCount(plain), 0u);
  EXPECT_EQ(table.GetArray(plain), nullptr);

  // Indices out of range answer the empty results.
  for (int32_t bad : {-1, 1, 1000}) {
    EXPECT_EQ(table.Get(bad), nullptr);
    EXPECT_EQ(table.GetPath(bad), nullptr);
    EXPECT_EQ(table.GetType(bad), kResourceNull);
    EXPECT_FALSE(table.IsLoaded(bad));
    EXPECT_FALSE(table.IsPersistent(bad));
    // Nothing is returned to compare; the call just has to come back without touching a record.
    table.Unload(bad);
  }
}

TEST(ResourceTable, TypeFollowsTheLastExtensionInAnyCase) {
  // The less obvious rows: "a.wav.bak" counts by its last extension, the dot in "d.mesh/a" belongs
  // to a folder and not to the file, "a.meshes" must not match on its beginning, and "a.null" does
  // not name a type.
  struct Case {
    const char* path;
    uint32_t type;
  } cases[] = {
      {"a.mesh", kResourceMesh},
      {"a.TEX", kResourceTex},
      {"a.Tga", kResourceTga},
      {"a.cconst", kResourceCreatureConst},
      {"a.VCONST", kResourceVehicleConst},
      {"a.wav", kResourceWav},
      {"a.psys", kResourcePsys},
      {"a.ogg", kResourceOgg},
      {"a.txt", kResourceNull},
      {"a", kResourceNull},
      {"a.meshes", kResourceNull},
      {"a.wav.bak", kResourceNull},
      {"d.mesh/a", kResourceNull},
      {"a.null", kResourceNull},
  };
  // GetTypeFromPath is static and looks at the text alone, so none of these files needs to exist.
  for (const Case& c : cases) EXPECT_EQ(CResourceTable::GetTypeFromPath(c.path), c.type) << c.path;
}

TEST(ResourceTable, MissingTargaFallsBackToItsCachedTexture) {
  ScopedTempDir dir;
  // Smoke has a cached texture but no Targa, while fire has both files in different colours, so
  // the sampled colour tells which one was read.
  WriteTextureFile("data/textures/Smoke.TEX", 0xFF808080u);
  WriteTarga("data/textures/fire.tga", 2, 2, 0xFFFF0000u);
  WriteTextureFile("data/textures/fire.tex", 0xFFFF8000u);
  // The cache is newer than its Targa file, so the cache is read.
  uint64_t now = 0;
  ASSERT_TRUE(plat::fs::GetLastWriteTime("data/textures/fire.tga", &now));
  // Setting the Targa's time back settles which file is newer; both were written moments ago and
  // their times could be equal.
  ASSERT_TRUE(plat::fs::SetLastWriteTime("data/textures/fire.tga", now - 10000000));

  CResourceTable table;
  EXPECT_EQ(table.Register("data/textures/none.tga"), -1);  // neither file
  // Register accepts the .tga name because its .tex stands in for it, whatever the case on disk.
  int32_t smoke = table.Register("Data\\Textures\\smoke.tga");
  ASSERT_GE(smoke, 0);
  EXPECT_STREQ(table.GetPath(smoke), "data/textures/smoke.tga");
  EXPECT_EQ(table.GetType(smoke), kResourceTga);
  auto* texture = static_cast<CTexture*>(table.Get(smoke));
  ASSERT_NE(texture, nullptr);
  // The record keeps the path and type that were asked for, while the texture names the file it
  // really came from.
  EXPECT_STREQ(GetTextureFileName(texture), "data/textures/smoke.tex");
  EXPECT_EQ(Sample(texture), 0xFF808080u);
  EXPECT_EQ(texture->GetEnvironmentValue(), -0.5f);

  int32_t fire = table.Register("data/textures/fire.tga");
  ASSERT_GE(fire, 0);
  auto* fireTexture = static_cast<CTexture*>(table.Get(fire));
  ASSERT_NE(fireTexture, nullptr);
  EXPECT_STREQ(GetTextureFileName(fireTexture), "data/textures/fire.tex");
  EXPECT_EQ(Sample(fireTexture), 0xFFFF8000u);  // the cache, not the older Targa
}

TEST(ResourceTable, TargaGetsItsTextureCache) {
  ScopedTempDir dir;
  WriteTarga("data/textures/leaf.tga", 3, 5, 0x8020C020u);
  // The capture starts before the first load, because the line about creating the cache is written
  // during that Get.
  vntest::LogCapture log;
  {
    CResourceTable table;
    int32_t leaf = table.Register("data/textures/leaf.tga");
    ASSERT_GE(leaf, 0);
    void* texture = table.Get(leaf);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Sample(texture), 0x8020C020u);
    // Made square, power of two, with mip levels, in standard ARGB.
    EXPECT_EQ(static_cast<CTexture*>(texture)->GetBitmap()->GetDesc().m_Width, 8u);
    EXPECT_EQ(static_cast<CTexture*>(texture)->GetBitmap()->GetDesc().m_LevelCount, 4u);
  }
  EXPECT_TRUE(log.Contains("Creating cached targa named:data/textures/leaf.tex\n"));
  const std::vector<unsigned char> cache = vntest::ReadBytes("data/textures/leaf.tex");
  // Guards the reads of bytes 116 and 117 on the next line.
  ASSERT_GT(cache.size(), 120u);
  // The shift binds tighter than the or, so this joins two little-endian bytes: 0x00 and 0x30 give
  // 0x3000, which is 12288.
  EXPECT_EQ(cache[102 + 14] | cache[102 + 15] << 8, 12288);  // LZO

  // The cache is now newer than the Targa: it is read, not rebuilt.
  uint64_t now = 0;
  ASSERT_TRUE(plat::fs::GetLastWriteTime("data/textures/leaf.tga", &now));
  ASSERT_TRUE(plat::fs::SetLastWriteTime("data/textures/leaf.tga", now - 10000000));
  // Without clearing, the line from the first load would still be in the log and the check for no
  // rebuild would fail.
  log.Clear();
  CResourceTable table;
  // A new table has no loaded record, so this Get must go to the disk. If Register gave -1, Get
  // would answer null and the assertion below would catch it.
  void* cached = table.Get(table.Register("data/textures/leaf.tga"));
  ASSERT_NE(cached, nullptr);
  EXPECT_FALSE(log.Contains("Creating cached targa"));
  EXPECT_STREQ(GetTextureFileName(static_cast<CTexture*>(cached)), "data/textures/leaf.tex");
  EXPECT_EQ(Sample(cached), 0x8020C020u);

  // A Targa that cannot be read gives no texture and no cache.
  Touch("data/textures/bad.tga", "not an image");
  EXPECT_EQ(table.Get(table.Register("data/textures/bad.tga")), nullptr);
  EXPECT_FALSE(plat::fs::Exists("data/textures/bad.tex"));
}

// A texture cache newer than its Targa but unusable is built again from the
// Targa, instead of giving no texture on every start.
TEST(ResourceTable, ADamagedTextureCacheIsRebuiltFromItsTarga) {
  ScopedTempDir dir;
  WriteTarga("data/textures/leaf.tga", 3, 5, 0x8020C020u);
  {
    vntest::LogCapture quiet;
    CResourceTable table;
    ASSERT_NE(table.Get(table.Register("data/textures/leaf.tga")), nullptr);
  }
  // These bytes serve twice: each case damages a copy of them, and each rebuild must reproduce
  // them exactly.
  const std::vector<unsigned char> good = vntest::ReadBytes("data/textures/leaf.tex");
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* line;  // also said, beside the rebuild
  } cases[] = {
      {"cut short", std::vector<unsigned char>(good.begin(), good.begin() + 120), nullptr},
      {"emptied", {}, nullptr},
      {"a newer version", [&] {
         auto b = good;
         // Little-endian FF 7F is 0x7FFF, the version 32767 named in the expected line.
         b[0] = 0xFF;
         b[1] = 0x7F;
         return b;
       }(),
       "Texture Version is too new for this build: 'data/textures/leaf.tex' (version 32767)!"},
      // The body damaged past its header: texels that no longer decode are
      // named with the file; texels that still decode differ from the sum
      // the cache was keyed by.
      {"coded texels that do not decode", [&] {
         auto b = good;
         // Bytes before 180 stay as they were, so the header still reads well and the failure
         // comes from the texels.
         for (size_t i = 180; i < b.size(); ++i) b[i] = 0xFF;
         return b;
       }(),
       "CTexture: Unknown Texture Data Format! 'data/textures/leaf.tex': the coded texels do not decode"},
      {"a texel byte changed", [&] {
         auto b = good;
         // An exclusive or with a non-zero value always changes the byte, whatever it held.
         b[b.size() - 6] ^= 0x5A;
         return b;
       }(),
       nullptr},
  };
  for (const Case& c : cases) {
    vntest::WriteBytes("data/textures/leaf.tex", c.bytes);
    DropCachedFile("data/textures/leaf.tex");
    uint64_t now = 0;
    ASSERT_TRUE(plat::fs::GetLastWriteTime("data/textures/leaf.tex", &now));
    // The Targa is dated before the damaged cache. Otherwise the cache could be rebuilt for its
    // age, and the line about damage would not be what is tested.
    ASSERT_TRUE(plat::fs::SetLastWriteTime("data/textures/leaf.tga", now - 10000000));
    // A new capture and table for each case keep a line or a loaded texture of one case from
    // satisfying the next.
    vntest::LogCapture log;
    CResourceTable table;
    void* texture = table.Get(table.Register("data/textures/leaf.tga"));
    ASSERT_NE(texture, nullptr) << c.name;
    EXPECT_EQ(Sample(texture), 0x8020C020u) << c.name;
    EXPECT_TRUE(log.Contains("Texture cache 'data/textures/leaf.tex' is damaged; rebuilding it from "
                             "'data/textures/leaf.tga'\n"))
        << c.name << ": " << log.Text();
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.Text();
    }
    // The rebuild must also be written back, or the next start would meet the same damage.
    EXPECT_EQ(vntest::ReadBytes("data/textures/leaf.tex"), good) << c.name;
  }
}

TEST(ResourceTable, NumberedFamilyLoadsInNumberOrder) {
  ScopedTempDir dir;
  // All six names start with the text "x" and three are overwritten below with real waves.
  // "fireX", "fire" and "fire3a" stay as decoys that have no plain number where the star is.
  for (const char* name : {"fire10.wav", "Fire2.WAV", "fire1.wav", "fireX.wav", "fire.wav", "fire3a.wav"}) {
    Touch(std::string("data/sounds/") + name);
  }
  // Each member known by its sample rate.
  WriteWave("data/sounds/fire1.wav", {.rate = 11025});
  WriteWave("data/sounds/Fire2.WAV", {.rate = 22050});
  WriteWave("data/sounds/fire10.wav", {.rate = 44100});
  std::vector<std::string> numbered;
  for (const CNumberedFile& file : ExpandNumberedFiles("data/sounds/fire*.wav"))
    numbered.push_back(file.m_Path);
  // Order goes by value, 1, 2, 10; as text, "10" would come before "2". Each path keeps its
  // spelling from disk.
  EXPECT_EQ(numbered, (std::vector<std::string>{"data/sounds/fire1.wav", "data/sounds/Fire2.WAV",
                                                "data/sounds/fire10.wav"}));

  CResourceTable table;
  int32_t index = table.Register("Data\\Sounds\\Fire*.wav");
  ASSERT_GE(index, 0);
  EXPECT_FALSE(table.IsLoaded(index));
  // GetCount needs the members, so it loads the family that was unloaded one line earlier.
  ASSERT_EQ(table.GetCount(index), 3u);
  void** sounds = table.GetArray(index);
  ASSERT_NE(sounds, nullptr);
  EXPECT_EQ(static_cast<CWaveFile*>(sounds[0])->GetFormat().samplesPerSec, 11025u);
  EXPECT_EQ(static_cast<CWaveFile*>(sounds[1])->GetFormat().samplesPerSec, 22050u);
  EXPECT_EQ(static_cast<CWaveFile*>(sounds[2])->GetFormat().samplesPerSec, 44100u);
  // For a family, Get answers the first member, here number 1.
  EXPECT_EQ(table.Get(index), sounds[0]);

  // A pattern that matches no file is refused like a missing file.
  EXPECT_EQ(table.Register("data/sounds/rain*.wav"), -1);

  // A family of Targa files whose cached textures alone are there.
  WriteTextureFile("data/fx/smoke1.tex", 0xFF404040u);
  WriteTextureFile("data/fx/smoke2.tex", 0xFF505050u);
  int32_t smoke = table.Register("data/fx/smoke*.tga");
  ASSERT_GE(smoke, 0);
  EXPECT_EQ(table.GetType(smoke), kResourceTga);
}

TEST(ResourceTable, SoundQualityPicksTheHighVariant) {
  ScopedTempDir dir;
  // The Ogg files hold just "x", so their variants are told apart by path, whereas the waves are
  // real and carry distinct sample rates.
  for (const char* name : {"music.ogg", "music_hi.ogg"}) Touch(std::string("data/") + name);
  // Told apart by their sample rates.
  WriteWave("data/hit.wav", {.rate = 11025});
  WriteWave("data/hit_hi.wav", {.rate = 44100});
  WriteWave("data/plain.wav", {.rate = 22050});
  // The two kinds switch at different qualities: at 0.5 the wave already uses its high variant and
  // the Ogg file does not. The Ogg limit thus lies above 0.5 and up to 1.0, the wave limit above
  // 0.1 and up to 0.5.
  struct Case {
    float quality;
    const char* ogg;
    uint32_t wavRate;
  } cases[] = {
      {1.0f, "data/music_hi.ogg", 44100},
      {0.5f, "data/music.ogg", 44100},
      {0.1f, "data/music.ogg", 11025},
      {0.0f, "data/music.ogg", 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    ScopedSoundQuality quality(c.quality);
    // A loaded record is kept, so each quality needs a new table. It is declared after the
    // settings and therefore destroyed before them.
    CResourceTable table;
    EXPECT_EQ(static_cast<COggFile*>(table.Load("data/music.ogg"))->GetPath(), c.ogg);
    EXPECT_EQ(static_cast<CWaveFile*>(table.Load("data/hit.wav"))->GetFormat().samplesPerSec, c.wavRate);
    // Without a variant the file itself is used.
    EXPECT_EQ(static_cast<CWaveFile*>(table.Load("data/plain.wav"))->GetFormat().samplesPerSec, 22050u);
  }
}

TEST(ResourceTable, UnloadedRecordsKeepTheirIndexAndReloadOnDemand) {
  ScopedTempDir dir;
  // One byte is enough for a non-null wave or Ogg object here, since the test is about records and
  // not about sound.
  Touch("data/a.wav");
  MakeFolders("data/b.mesh");
  WriteEmptyMeshFile("data/b.mesh");
  Touch("data/c.ogg");
  CResourceTable table;
  int32_t a = table.Register("data/a.wav");
  int32_t b = table.Register("data/b.mesh");
  int32_t c = table.Register("data/c.ogg");
  ASSERT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{0, 1, 2}));
  for (int32_t i : {a, b, c}) ASSERT_NE(table.Get(i), nullptr);

  table.Unload(a);
  EXPECT_FALSE(table.IsLoaded(a));
  EXPECT_TRUE(table.IsLoaded(b));
  EXPECT_EQ(table.GetCount(a), 1u);  // loads again
  EXPECT_TRUE(table.IsLoaded(a));

  // Mininuke empties every record but keeps the list, which is why "data/b.mesh" still registers
  // under its old index.
  table.Mininuke();
  for (int32_t i : {a, b, c}) {
    EXPECT_FALSE(table.IsLoaded(i));
    EXPECT_FALSE(table.IsPersistent(i));
  }
  EXPECT_EQ(table.Register("data/b.mesh"), b);
  EXPECT_NE(table.Get(b), nullptr);

  // A file deleted after registration keeps its record; every request tries
  // again, and the file is found once it is back.
  table.Unload(a);
  ASSERT_TRUE(plat::fs::DeleteFile("data/a.wav"));
  EXPECT_EQ(table.Get(a), nullptr);
  EXPECT_EQ(table.Get(a), nullptr);
  // The known record is found before the disk matters; a new path to a missing file would give -1.
  EXPECT_EQ(table.Register("data/a.wav"), a);
  Touch("data/a.wav");
  EXPECT_NE(table.Get(a), nullptr);

  table.Clear();
  EXPECT_EQ(table.GetNumRecords(), 0u);
  // Clear drops the records themselves, so the old index is now out of range.
  EXPECT_EQ(table.Get(a), nullptr);
}

TEST(ResourceTable, ParameterFilesLoadThroughTheirTypes) {
  ScopedTempDir dir;
  // Made before the first load, because parameter files are read through the types this manager
  // holds.
  ScopedParamManager manager;
  Touch("data/units/crew.cconst", "CreatureConstants = {\r\n\tMass = 80\r\n}\r\n");
  Touch("data/units/bad.cconst", "SomethingElse = {\r\n}\r\n");
  Touch("data/fx/smoke.psys", "ParticleSystem = {\r\n}\r\n");
  CResourceTable table;
  int32_t crew = table.Register("data/units/crew.cconst");
  auto* value = static_cast<uint8_t*>(table.Get(crew));
  ASSERT_NE(value, nullptr);
  float mass = 0.0f;
  // Copying the bytes avoids reading a float through a pointer to another type. Offset 4 skips one
  // 4-byte float.
  std::memcpy(&mass, value + 4, sizeof(mass));  // GravityScalar, then Mass
  EXPECT_EQ(mass, 80.0f);
  table.Unload(crew);
  EXPECT_FALSE(table.IsLoaded(crew));

  // A text of another type, or a type nobody registered, loads nothing.
  EXPECT_EQ(table.Load("data/units/bad.cconst"), nullptr);
  EXPECT_EQ(table.Load("data/fx/smoke.psys"), nullptr);
}

TEST(ResourceTable, FolderScansComeInCaseInsensitiveOrder) {
  ScopedTempDir dir;
  // The names are created out of order and in mixed case, so the sorting must come from the scan.
  // The hidden folder's file must appear in none of the results.
  for (const char* name : {"data/b.ini", "data/A.ini", "data/c.INI", "data/Sub/x.ini", "data/sub2/y.ini",
                           "data/.hidden/z.ini", "data/note.txt"}) {
    Touch(name);
  }
  std::vector<std::string> flat;
  ScanDirectory("data", "*.ini", flat, false);
  EXPECT_EQ(flat, (std::vector<std::string>{"data/A.ini", "data/b.ini", "data/c.INI"}));

  std::vector<std::string> deep;
  // The trailing slash must not be doubled in the resulting paths, which are the same as without
  // it.
  ScanDirectory("data/", "*.ini", deep, true);
  EXPECT_EQ(deep, (std::vector<std::string>{"data/A.ini", "data/b.ini", "data/c.INI", "data/Sub/x.ini",
                                            "data/sub2/y.ini"}));

  std::vector<CFindRecord> records;
  ScanDirectoryFindData("DATA", "*.INI", records, true);
  ASSERT_EQ(records.size(), 5u);
  // Results begin with the folder as the caller spelled it, "DATA", and continue with the names
  // from disk. Index 3 is the first file inside a subfolder.
  EXPECT_EQ(records[3].m_Path, "DATA/Sub/x.ini");
  EXPECT_EQ(records[3].m_Size, 1u);
  EXPECT_NE(records[3].m_LastWriteTime, 0u);

  std::vector<std::string> sorted;
  // With "*" the sorted scan also returns folders, placed after the files: "note.txt" precedes
  // "Sub" although the subfolders are not entered.
  ScanDirectorySorted("data", "*", sorted, false);
  EXPECT_EQ(sorted, (std::vector<std::string>{"data/A.ini", "data/b.ini", "data/c.INI", "data/note.txt",
                                              "data/Sub", "data/sub2"}));
}
