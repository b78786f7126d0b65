// The world on the data folder the build installs: both constants files
// load, the enumerations hold the demo names, and the demo level loads
// without an error line; every sound the game names is there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ini/IniReader.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtWorld.h"

using namespace vntest;

namespace {

TEST(DemoData, TheWorldLoadsTheShippedConstantsAndTheDemoLevel) {
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  LogCapture log;
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  EXPECT_FALSE(log.Contains("Error Loading File")) << log.Text();
  ASSERT_NE(world->GetConstants(), nullptr);
  ASSERT_NE(world->GetFireConstants(), nullptr);

  auto* units = dynamic_cast<CEnumParamDef*>(FindParamType("UnitType"));
  ASSERT_NE(units, nullptr);
  ASSERT_EQ(units->GetNumItems(), 10u);
  EXPECT_STREQ(units->GetItemName(3), "Civilian");
  EXPECT_STREQ(units->GetItemName(6), "pumptruck");
  EXPECT_STREQ(units->GetItemName(8), "superscoop");
  auto* fuels = dynamic_cast<CEnumParamDef*>(FindParamType("FuelType"));
  ASSERT_NE(fuels, nullptr);
  ASSERT_EQ(fuels->GetNumItems(), GetNumFuels(*world->GetFireConstants()));
  EXPECT_STREQ(fuels->GetItemName(0), "None");
  // Grass, dry grass and dirt of the demo level's ground types char to its
  // burnt ground; rock and burnt ground stay.
  const FireConstants& fire = *world->GetFireConstants();
  CIniFileReader groundTypes;
  ASSERT_TRUE(groundTypes.Load("data/levels/demo/groundtypes.ini"));
  ASSERT_EQ(GetNumGroundCharMappings(fire), 5u);
  for (uint32_t type = 0; type < 5; ++type) {
    const std::string section = "TextureSet0" + std::to_string(type + 1);
    const std::string name = groundTypes.GetValue(section.c_str(), "Name", "");
    uint32_t count = 0;
    const int32_t* chars = GetGroundCharMapping(fire, type, &count);
    if (name == "Rock" || name == "Burnt Ground") {
      EXPECT_EQ(count, 0u) << name;
      continue;
    }
    ASSERT_EQ(count, 1u) << name;
    const std::string target = "TextureSet0" + std::to_string(chars[0] + 1);
    EXPECT_EQ(groundTypes.GetValue(target.c_str(), "Name", ""), "Burnt Ground") << name;
  }

  world->Tick(0.033f);  // the AI manager, as the first frame makes it
  log.Clear();
  world->LoadLevel("data/levels/demo/demo.ini", nullptr);
  ASSERT_NE(world->GetLevel(), nullptr);
  // No run of the demo level is recorded: the rules layer's lookup of the
  // scenario statistics reports the missing file, and only that may.
  std::string text = log.Text();
  const std::string stats = "Error Loading File: 'data/simstats.dat'";
  for (size_t at; (at = text.find(stats)) != std::string::npos;) text.erase(at, stats.size());
  for (const char* bad : {"Error", "error", "not found", "Warning", "Could not"}) {
    EXPECT_EQ(text.find(bad), std::string::npos) << bad << " in:\n" << log.Text();
  }
  world->Tick(0.033f);
  world->CloseLevel(true);
}

// The string literals of text that name a "data/sounds/....wav" file by a
// fixed path (no "%" in it).
std::vector<std::string> SoundLiterals(const std::string& text) {
  static const std::string kOpen = "\"data/sounds/";
  std::vector<std::string> out;
  for (size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at + 1)) {
    const size_t close = text.find('"', at + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(at + 1, close - at - 1);
    const size_t stem = kOpen.size() - 1;
    if (name.size() > stem + 4 && name.compare(name.size() - 4, 4, ".wav") == 0 &&
        name.find('%') == std::string::npos)
      out.push_back(name);
  }
  return out;
}

// Every sound file the game's code names by a fixed path is shipped: a plain
// name as it stands, a "select_*.wav" pattern with at least one numbered
// variant. A name built at run time ("%d") is not a fixed path; the empty
// "ui/.wav" is the HUD's deliberately silent click.
TEST(DemoData, EverySoundTheCodeNamesIsShipped) {
  const std::filesystem::path source(VN_SOURCE_DIR);
  std::set<std::string> names;
  for (const char* folder : {"app", "screens", "rules", "units", "fire", "framework", "sound", "ui",
                             "editors", "render", "core", "launcher"}) {
    if (!std::filesystem::exists(source / folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string body = text.str();
      for (const std::string& name : SoundLiterals(body)) names.insert(name);
    }
  }
  ASSERT_GT(names.size(), 20u) << "the scan found the game's sounds";
  const std::string data = std::string(VN_BUILD_DIR) + "/";
  for (const std::string& name : names) {
    if (name == "data/sounds/ui/.wav") continue;
    if (name.find('*') != std::string::npos) {
      EXPECT_FALSE(ExpandNumberedFiles((data + name).c_str()).empty()) << name;
    } else {
      EXPECT_TRUE(std::filesystem::is_regular_file(data + name)) << name;
    }
  }
}

}  // namespace
