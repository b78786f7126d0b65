#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/registry/Registry.h"

namespace reg = plat::registry;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_Old) {
      setenv(m_Name.c_str(), m_Old->c_str(), 1);
    } else {
      unsetenv(m_Name.c_str());
    }
  }

 private:
  std::string m_Name;
  std::optional<std::string> m_Old;
};

class RegistryTest : public ::testing::Test {
 protected:
  vntest::ScopedTempDir m_Dir;
  ScopedEnv m_Config{"XDG_CONFIG_HOME", (m_Dir.Path() + "/config").c_str()};
};

}  // namespace

TEST_F(RegistryTest, InstallFolderRoundTripsThroughAnySpellingOfTheKey) {
  EXPECT_EQ(reg::GetStoreFile(), m_Dir.Path() + "/config/varnholt/registry.txt");
  reg::Key key;
  EXPECT_FALSE(reg::OpenKey("Software\\QuorlwickGames\\Varnholt\\", &key));
  ASSERT_TRUE(reg::CreateKey("Software\\QuorlwickGames\\Varnholt\\", &key));
  EXPECT_TRUE(std::filesystem::exists(reg::GetStoreFile()));
  ASSERT_TRUE(reg::SetString(key, "InstallDirectory", "/opt/varnholt"));
  reg::CloseKey(&key);
  EXPECT_FALSE(key.IsOpen());

  for (const char* spelling : {"Software\\QuorlwickGames\\Varnholt\\", "software/quorlwickgames/VARNHOLT",
                               "\\Software\\\\QuorlwickGames\\Varnholt"}) {
    reg::Key again;
    ASSERT_TRUE(reg::OpenKey(spelling, &again)) << spelling;
    EXPECT_EQ(again.Path(), "Software\\QuorlwickGames\\Varnholt");
    std::string value;
    EXPECT_TRUE(reg::GetString(again, "installdirectory", &value)) << spelling;
    EXPECT_EQ(value, "/opt/varnholt");
  }
  // A second create opens the existing key and keeps its values.
  reg::Key created;
  ASSERT_TRUE(reg::CreateKey("SOFTWARE\\QuorlwickGames\\Varnholt", &created));
  std::string value;
  EXPECT_TRUE(reg::GetString(created, "InstallDirectory", &value));
  EXPECT_FALSE(reg::OpenKey("Software\\QuorlwickGames", &created));  // parents are keys of their own
  EXPECT_FALSE(reg::CreateKey("\\\\", &created));
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndTheirLastWrite) {
  reg::Key key;
  ASSERT_TRUE(reg::CreateKey("Software\\Test", &key));
  ASSERT_TRUE(reg::SetDword(key, "Count", 42));
  ASSERT_TRUE(reg::SetDword(key, "COUNT", 0xFFFFFFFFu));
  ASSERT_TRUE(reg::SetString(key, "Name", "first"));
  ASSERT_TRUE(reg::SetString(key, "name", "second"));

  uint32_t number = 0;
  std::string text;
  EXPECT_TRUE(reg::GetDword(key, "count", &number));
  EXPECT_EQ(number, 0xFFFFFFFFu);
  EXPECT_TRUE(reg::GetString(key, "Name", &text));
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(reg::GetString(key, "Count", &text));  // a number is not a string
  EXPECT_FALSE(reg::GetDword(key, "Name", &number));
  EXPECT_FALSE(reg::GetDword(key, "Missing", &number));

  // A value can change its type.
  ASSERT_TRUE(reg::SetString(key, "Count", "many"));
  EXPECT_FALSE(reg::GetDword(key, "Count", &number));
  EXPECT_TRUE(reg::GetString(key, "Count", &text));
  EXPECT_EQ(text, "many");

  reg::Key closed;
  EXPECT_FALSE(reg::SetString(closed, "x", "y"));
  EXPECT_FALSE(reg::GetString(closed, "x", &text));
}

TEST_F(RegistryTest, AnyTextSurvivesTheStoreFile) {
  reg::Key key;
  ASSERT_TRUE(reg::CreateKey("Software\\Odd]Key=", &key));
  const std::string texts[] = {
      "C:\\Games\\Varnholt\\", "two\nlines\r\n", "a=b", "[not a key]", "", "trailing\\"};
  for (size_t i = 0; i < std::size(texts); ++i) {
    std::string name = "v=" + std::to_string(i) + "]\\";
    ASSERT_TRUE(reg::SetString(key, name, texts[i]));
  }
  reg::Key again;
  ASSERT_TRUE(reg::OpenKey("Software\\Odd]Key=", &again));
  for (size_t i = 0; i < std::size(texts); ++i) {
    std::string value = "unset";
    EXPECT_TRUE(reg::GetString(again, "v=" + std::to_string(i) + "]\\", &value)) << i;
    EXPECT_EQ(value, texts[i]) << i;
  }
}

TEST_F(RegistryTest, DamagedStoreLinesAreSkipped) {
  std::filesystem::create_directories(m_Dir.Path() + "/config/varnholt");
  vntest::WriteText(reg::GetStoreFile(),
                    "sz:Orphan=before any key\n"
                    "[Software\\\\Game]\n"
                    "garbage line\n"
                    "dword:Big=99999999999\n"
                    "dword:Word=12x\n"
                    "qword:Other=1\n"
                    "dword:Good=7\n"
                    "sz:Text=ok");
  reg::Key key;
  ASSERT_TRUE(reg::OpenKey("Software\\Game", &key));
  uint32_t number = 0;
  std::string text;
  EXPECT_FALSE(reg::GetDword(key, "Big", &number));
  EXPECT_FALSE(reg::GetDword(key, "Word", &number));
  EXPECT_FALSE(reg::GetDword(key, "Other", &number));
  EXPECT_TRUE(reg::GetDword(key, "Good", &number));
  EXPECT_EQ(number, 7u);
  EXPECT_TRUE(reg::GetString(key, "Text", &text));
  EXPECT_EQ(text, "ok");
}

TEST(Registry, StoreFolderFallsBackToTheHomeFolder) {
  vntest::ScopedTempDir dir;
  ScopedEnv home("HOME", dir.Path().c_str());
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(reg::GetStoreFile(), dir.Path() + "/.config/varnholt/registry.txt");
    reg::Key key;
    ASSERT_TRUE(reg::CreateKey("Software\\Test", &key));  // creates ~/.config/varnholt
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/.config/varnholt/registry.txt"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(reg::GetStoreFile(), dir.Path() + "/.config/varnholt/registry.txt");
  }
}
