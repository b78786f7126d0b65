/*
 * Checks the life of the binary settings file: writing defaults, loading them back, refusing
 * damaged files and saving without losing the earlier one. The tests run in a temporary directory
 * with a captured log and a fake machine, so the defaults come out the same on every computer.
 * Load returns true only for a usable file; otherwise the settings hold the defaults, and what
 * happens to the file depends on whether it was missing, damaged or unreadable. The tests edit raw
 * bytes at fixed offsets, so they depend on the layout of a 100-byte header followed by 32-byte
 * binding records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "FakeSystemProbe.h"
#include "TestSupport.h"
#include "core/settings/GameSettings.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The caller
// must make sure that four bytes follow it.
uint32_t U32At(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// Overwrites in place and never grows the buffer, so the four bytes must already exist.
void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

void PutF32(Bytes& bytes, size_t offset, float value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// Gives the settings as file bytes without touching the disk, so that two objects can be compared
// in full with one check.
Bytes Image(const CSettings& settings) {
  std::vector<uint8_t> image;
  settings.Serialize(image);
  return Bytes(image.begin(), image.end());
}

// The file a fresh installation writes, made by the game's own defaults.
Bytes DefaultImage() {
  // The file name is relative, so a directory of its own keeps this file apart from the one under
  // test.
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  CGameSettings settings;
  // SetDefaults saves the file itself, which is why no Save follows. The fixture's fake probe is
  // already in place and decides the preset that ends up in these bytes.
  settings.SetDefaults();
  return vntest::ReadBytes("settings.dat");
}

// Gives each test an empty directory, a fresh log and a fixed machine. The probe installs itself
// when it is built and removes itself when it is destroyed, so settings objects made in a test
// body find it.
class SettingsFile : public ::testing::Test {
 protected:
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FakeSystemProbe m_Probe;  // a fast machine: the high preset
};

TEST_F(SettingsFile, MissingFileWritesDefaultsThatLoadBackEqual) {
  CGameSettings first;
  // False means that no file was used, not that the settings are unusable: the defaults are in
  // force and have just been written.
  EXPECT_FALSE(first.Load());
  // A first start is normal: nothing alarming is said.
  EXPECT_FALSE(m_Log.Contains("Error")) << m_Log.Text();
  EXPECT_FALSE(m_Log.Contains("settings.dat")) << m_Log.Text();
  EXPECT_TRUE(m_Log.Contains("Default Settings Set To High!\n"));

  Bytes bytes = vntest::ReadBytes("settings.dat");
  // The size is the 100-byte header plus 71 records of eight 4-byte codes: 100 + 71 * 32 = 2372.
  ASSERT_EQ(bytes.size(), 2372u);
  // The header begins with the version, 42 for the game, and ends with the record count at offset
  // 96.
  EXPECT_EQ(U32At(bytes, 0), 42u);
  EXPECT_EQ(U32At(bytes, 96), 71u);
  EXPECT_TRUE(vntest::TemporaryFiles().empty());

  const CSettingsData& data = first.GetData();
  EXPECT_EQ(data.m_Fullscreen, 1);
  EXPECT_EQ(data.m_Width, 1024u);
  EXPECT_EQ(data.m_Height, 768u);
  EXPECT_EQ(data.m_BitsPerPixel, 32u);
  EXPECT_EQ(data.m_FeatureFlags, 7u);
  EXPECT_EQ(data.m_Gamma, 1.0f);
  const CAudioSettingsData& audio = first.GetAudio();
  EXPECT_EQ(audio.m_Volume1, 1.0f);
  EXPECT_EQ(audio.m_Volume2, 0.7f);
  EXPECT_EQ(audio.m_Volume3, 0.9f);
  EXPECT_EQ(audio.m_SoundQuality, 1.0f);
  EXPECT_EQ(audio.m_Plain3DSound + audio.m_Flag2 + audio.m_InvertMouse + audio.m_Flag4, 4);
  EXPECT_EQ(audio.m_MouseSensitivity, 1.0f);
  EXPECT_EQ(audio.m_NetworkRate, 100000u);
  EXPECT_EQ(audio.m_ReducedDetail, 0);
  EXPECT_EQ(audio.m_OverallDetail, 1.0f);

  m_Log.Clear();
  CGameSettings second;
  EXPECT_TRUE(second.Load());
  EXPECT_EQ(Image(second), Image(first));
  // The serialized form must equal the file byte for byte, so Serialize and the file share one
  // layout.
  EXPECT_EQ(Image(second), bytes);
  EXPECT_FALSE(m_Log.Contains("Default Settings"));
}

TEST_F(SettingsFile, DefaultBindingTable) {
  struct Row {
    uint32_t action, keyboard, keyboard2, mouse, joystick;
  };
  // Keyboard codes as Windows virtual-key numbers.
  const Row rows[] = {
      {1, 27, 0, 0, 0},    {2, 80, 0, 0, 0},    {3, 79, 0, 0, 0},  {4, 35, 0, 0, 0},    {5, 32, 0, 0, 0},
      {6, 8, 0, 0, 0},     {7, 9, 0, 0, 0},     {9, 73, 0, 0, 0},  {14, 82, 0, 0, 0},   {15, 34, 0, 5, 0},
      {16, 33, 0, 6, 0},   {17, 97, 0, 4, 0},   {18, 90, 0, 0, 0}, {21, 38, 87, 0, 39}, {22, 40, 83, 0, 40},
      {23, 37, 65, 0, 33}, {24, 39, 68, 0, 34}, {25, 71, 0, 0, 0}, {26, 84, 0, 0, 0},   {29, 0, 0, 10, 35},
      {30, 0, 0, 9, 36},   {31, 0, 0, 7, 33},   {32, 0, 0, 8, 34}, {33, 74, 0, 4, 4},   {34, 17, 0, 0, 10},
      {35, 16, 0, 0, 1},   {36, 45, 0, 0, 9},   {37, 17, 0, 0, 0}, {38, 16, 0, 0, 0},   {39, 17, 0, 0, 0},
      {40, 46, 0, 0, 0},   {41, 16, 0, 0, 0},   {42, 68, 0, 0, 2}, {43, 13, 0, 2, 0},   {48, 0, 0, 1, 1},
      {49, 34, 0, 0, 0},   {50, 33, 0, 0, 0},   {51, 49, 0, 0, 2}, {52, 50, 0, 0, 3},   {53, 51, 0, 0, 4},
      {54, 52, 0, 0, 5},   {56, 112, 0, 0, 0},  {57, 77, 0, 0, 0}, {58, 68, 0, 0, 0},   {59, 87, 0, 0, 0},
      {60, 66, 0, 0, 0},   {61, 84, 0, 0, 0},   {62, 69, 0, 0, 0}, {63, 70, 0, 0, 0},   {64, 76, 0, 0, 0},
      {65, 85, 0, 0, 0},   {66, 82, 0, 0, 0},   {67, 83, 0, 0, 0}, {68, 46, 0, 0, 0},   {69, 85, 0, 0, 0},
      {70, 67, 0, 0, 0},
  };
  // Starts at zero, so actions without a row, such as 0 and 8, are expected to be unbound. Slots 0
  // and 5 to 7 are never filled from the rows and must be zero for every action.
  uint32_t expected[71][8] = {};
  for (const Row& row : rows) {
    // Slots 1 to 4 take the two keyboard codes, the mouse and the joystick. Row 21 therefore
    // expects 38 in slot 1, 87 in slot 2, nothing in slot 3 and 39 in slot 4.
    expected[row.action][1] = row.keyboard;
    expected[row.action][2] = row.keyboard2;
    expected[row.action][3] = row.mouse;
    expected[row.action][4] = row.joystick;
  }
  CGameSettings settings;
  settings.SetDefaultBindings();
  ASSERT_EQ(settings.GetBindingCount(), 71u);
  for (uint32_t action = 0; action < 71; ++action) {
    for (uint32_t slot = 0; slot < 8; ++slot) {
      EXPECT_EQ(settings.GetBinding(slot, action), expected[action][slot])
          << "action " << action << " slot " << slot;
    }
  }
}

TEST_F(SettingsFile, UnusableFilesGiveTheDefaults) {
  const Bytes good = DefaultImage();
  ASSERT_EQ(good.size(), 2372u);
  // Every bad file carries values a fresh installation would not choose, so
  // taking any of them shows.
  Bytes marked = good;
  // The settings data follows the 4-byte version, so its members lie four bytes further on in the
  // file: gamma at 28 and width at 40.
  PutF32(marked, 4 + 24, 2.5f);  // gamma
  PutU32(marked, 4 + 36, 640);   // width

  auto cut = [&](size_t size) { return Bytes(marked.begin(), marked.begin() + size); };
  // Sets a count and a file length independently, so a case can make them disagree. Added bytes
  // are zero.
  auto withCount = [&](uint32_t count, size_t size) {
    Bytes bytes = marked;
    bytes.resize(size, 0);
    PutU32(bytes, 96, count);
    return bytes;
  };
  auto withVersion = [&](uint32_t version) {
    Bytes bytes = marked;
    PutU32(bytes, 0, version);
    return bytes;
  };
  // Long enough to pass a check on the header size, so the text has to be refused by its content:
  // its first four bytes are not version 42.
  Bytes text(3000, ' ');
  std::string ini = "[Settings]\r\nWidth=1024\r\nHeight=768\r\n";
  std::copy(ini.begin(), ini.end(), text.begin());

  // The cut files end one byte short of the header and of the last record. A count of 72 needs 100
  // + 72 * 32 = 2404 bytes, more than the file has. With 0xFFFFFFFF the same sum in 32 bits would
  // wrap to 68 and seem to fit. The case beyond the table limit has all the bytes it claims, so
  // only the limit can refuse it.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"header cut short", cut(99)},
      {"last record cut short", cut(2371)},
      {"count larger than the records", withCount(72, 2372)},
      {"count that overflows the size", withCount(0xFFFFFFFFu, 2372)},
      {"count beyond any table", withCount(kMaxBindingCount + 1, 100 + 32 * (kMaxBindingCount + 1))},
      {"engine version", withVersion(33)},
      {"newer version", withVersion(43)},
      {"foreign text", text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vntest::WriteBytes("settings.dat", c.bytes);
    // Removes the copy kept by the case before, so the one found below must come from this load.
    std::filesystem::remove("settings.dat.bad");
    m_Log.Clear();
    CGameSettings settings;
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.GetData().m_Gamma, 1.0f);
    EXPECT_EQ(settings.GetData().m_Width, 1024u);
    EXPECT_EQ(settings.GetBindingCount(), 71u);
    // The damaged file is replaced by the defaults at once, and kept beside.
    EXPECT_EQ(vntest::ReadBytes("settings.dat"), good);
    EXPECT_EQ(vntest::ReadBytes("settings.dat.bad"), c.bytes);
    EXPECT_TRUE(m_Log.Contains("'settings.dat' is damaged or of another version, kept as 'settings.dat.bad'"));
  }
}

TEST_F(SettingsFile, EngineSettingsFileIsReplacedByTheGames) {
  CSettings engine;
  engine.SetDefaults();
  Bytes engineFile = vntest::ReadBytes("settings.dat");
  // The base class writes a file of the same shape with 56 records and version 33, so only the
  // version tells the two kinds apart.
  ASSERT_EQ(engineFile.size(), 100u + 32u * 56u);
  EXPECT_EQ(U32At(engineFile, 0), 33u);

  CGameSettings game;
  EXPECT_FALSE(game.Load());
  Bytes gameFile = vntest::ReadBytes("settings.dat");
  EXPECT_EQ(gameFile.size(), 2372u);
  EXPECT_EQ(U32At(gameFile, 0), 42u);
}

TEST_F(SettingsFile, ShortTableFromAnOlderFileAnswersUnbound) {
  Bytes bytes = DefaultImage();
  // Keeps the header and the records of actions 0 to 2. The count must be lowered with it, or the
  // file would be refused as too short.
  bytes.resize(100 + 3 * 32);
  PutU32(bytes, 96, 3);
  PutF32(bytes, 4 + 24, 1.5f);
  bytes.insert(bytes.end(), {0xDE, 0xAD});  // trailing bytes are ignored
  vntest::WriteBytes("settings.dat", bytes);

  CGameSettings settings;
  ASSERT_TRUE(settings.Load());
  EXPECT_EQ(settings.GetData().m_Gamma, 1.5f);
  EXPECT_EQ(settings.GetBindingCount(), 3u);
  EXPECT_EQ(settings.GetBinding(1, 2), 80u);
  // Pairs of slot and action just past an end and far past it: action 3 with three records, slot 8
  // with eight slots, and the largest unsigned value for both.
  const uint32_t outside[][2] = {{1, 3}, {1, 70}, {3, 1000}, {1, 0xFFFFFFFFu}, {8, 1}, {0xFFFFFFFFu, 1}};
  for (const auto& [slot, action] : outside) {
    EXPECT_EQ(settings.GetBinding(slot, action), 0u) << slot << "/" << action;
    settings.SetBinding(slot, action, 65, true);  // ignored, nothing grows
  }
  EXPECT_EQ(settings.GetBindingCount(), 3u);
  EXPECT_EQ(settings.GetBinding(1, 2), 80u);
}

TEST_F(SettingsFile, SetBindingSwapsOnlyWhenExclusive) {
  struct Case {
    const char* name;
    uint32_t code;
    bool exclusive;
    uint32_t action21, action2, action0;
  } cases[] = {
      // Action 21 holds Up (38) and action 2 holds P (80) on the keyboard.
      {"exclusive takes the code and gives the old one away", 80, true, 80, 38, 0},
      {"shared code", 80, false, 80, 80, 0},
      {"unbinding hands the old code to no one", 0, true, 0, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameSettings settings;
    settings.SetDefaultBindings();
    // Action 21 starts with 38. Taking 80 exclusively hands that 38 to action 2, which held 80.
    // Code 0 means unbound and must not be searched for, or the first unbound action, here action
    // 0, would receive the 38.
    settings.SetBinding(kSlotKeyboard, 21, c.code, c.exclusive);
    EXPECT_EQ(settings.GetBinding(kSlotKeyboard, 21), c.action21);
    EXPECT_EQ(settings.GetBinding(kSlotKeyboard, 2), c.action2);
    EXPECT_EQ(settings.GetBinding(kSlotKeyboard, 0), c.action0);
    EXPECT_EQ(settings.GetBinding(kSlotKeyboard2, 21), 87u);  // other slots untouched
  }
}

TEST_F(SettingsFile, FailedSaveKeepsTheEarlierFile) {
  CGameSettings settings;
  // The directory is empty, so this load creates the default file that the failed save must leave
  // alone.
  settings.Load();
  const Bytes before = vntest::ReadBytes("settings.dat");

  settings.GetData().m_Gamma = 1.7f;
  m_Log.Clear();
  {
    // The complete file needs 2372 bytes, so the write breaks off partway. The limit ends with
    // this block, which lets the save further down succeed.
    vntest::ScopedFileSizeLimit limit(100);  // the new file runs out of room
    EXPECT_FALSE(settings.Save());
  }
  EXPECT_TRUE(m_Log.Contains("Error Creating File: 'settings.dat' - File too large!\n"));
  // This holds only if the new contents are written elsewhere and take the file's place once
  // complete.
  EXPECT_EQ(vntest::ReadBytes("settings.dat"), before);

  EXPECT_TRUE(settings.Save());
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);  // no temporary file is left beside it
  CGameSettings reloaded;
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetData().m_Gamma, 1.7f);
}

TEST_F(SettingsFile, SaveFindsTheFileWhateverItsLetterCase) {
  CGameSettings settings;
  settings.Load();
  std::filesystem::rename("settings.dat", "Settings.DAT");
  settings.GetData().m_Gamma = 0.8f;
  ASSERT_TRUE(settings.Save());
  // The save must go into the existing Settings.DAT. A second file in lower case would leave two
  // sets of settings side by side.
  EXPECT_FALSE(std::filesystem::exists("settings.dat"));
  CGameSettings reloaded;
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetData().m_Gamma, 0.8f);
}

}  // namespace

// A settings file that is there but cannot be read still holds the user's
// choices: the session runs on the defaults, says so once, and never saves
// over it, even when the player changes a setting.
TEST_F(SettingsFile, AFileThatCannotBeReadIsLeftAsItWas) {
  const Bytes before = DefaultImage();
  struct Case {
    const char* what;
    bool folder;
    const char* reason;
  } cases[] = {
      {"a folder in its place", true, "it is a folder"},
      {"no permission to read it", false, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.folder && geteuid() == 0) continue;  // the owner of every file reads it anyway
    // The case before leaves a folder under this name, which has to go before a file can be
    // written there.
    std::filesystem::remove_all("settings.dat");
    if (c.folder) {
      std::filesystem::create_directory("settings.dat");
    } else {
      vntest::WriteBytes("settings.dat", before);
      // Takes away reading but leaves writing allowed, so the save below has to be refused because
      // of the failed load and not by the file's own permissions.
      std::filesystem::permissions("settings.dat", std::filesystem::perms::owner_write);
    }
    m_Log.Clear();
    CGameSettings settings;
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.GetData().m_Width, 1024u);  // the defaults, for this session
    settings.GetData().m_Gamma = 1.7f;
    EXPECT_FALSE(settings.Save());
    const std::string line = std::string("'settings.dat' cannot be read (") + c.reason +
                             "); using defaults for this session, the file is left as it is.";
    EXPECT_TRUE(m_Log.Contains(line)) << m_Log.Text();
    // The first and the last match are at the same place, so the line appears once although both
    // Load and Save ran.
    EXPECT_EQ(m_Log.Text().find(line), m_Log.Text().rfind(line));  // once
    EXPECT_EQ(std::filesystem::is_directory("settings.dat"), c.folder);
    EXPECT_FALSE(std::filesystem::exists("settings.dat.bad"));
    EXPECT_TRUE(vntest::TemporaryFiles().empty());
    if (!c.folder) {
      // Reading must be allowed again before the contents can be compared.
      std::filesystem::permissions("settings.dat", std::filesystem::perms::owner_all);
      EXPECT_EQ(vntest::ReadBytes("settings.dat"), before);
    }
  }
}
