// The launcher's menu, headless: its switches, its string table, its buttons
// and how they answer the mouse.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ArtSetFixture.h"
#include "TestSupport.h"
#include "launcher/LauncherScreen.h"
#include "platform/bitmap/MemoryBitmap.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/time/Time.h"
#include "render/device/bitmap/QWDib.h"
#include "ui/StringTable.h"
#include "ui/UIElement.h"

using namespace vntest;

namespace {

// A menu art set: a backdrop and the named 40 x 20 buttons, one below the
// other from (100, 100), 30 pixels apart.
void WriteMenuArt(const std::string& path, const std::vector<std::string>& buttons) {
  FixtureArt art;
  art.chunks.push_back({8, 8, {}, 15});
  art.chunks.push_back({40, 20, {}, 15});
  art.sprites.push_back({"BackGround", {FixtureFrame{{-1, 0, 0, 0}, 100.0f, 0, {WholeChunk(art, 0)}}}});
  int y = 100;
  for (const std::string& name : buttons) {
    FixtureFrame frame{{100, y, 139, y + 19}, 100.0f, 0, {WholeChunk(art, 1, 100, y)}};
    art.sprites.push_back({name, {frame, frame, frame}});
    y += 30;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteBytes(path, BuildFixtureArt(art));
}

class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    plat::time::SetTimeSource([this] { return m_Now; });
    LoadLauncherStrings(m_Strings, "eng");
    Launcher() = LauncherState();
    Launcher().strings = &m_Strings;
  }
  ~LauncherTest() override {
    plat::time::SetTimeSource({});
    plat::input::ResetMouse();
    plat::input::ResetKeyboard();
    Launcher() = LauncherState();
  }

  // Mouse at (x, y), button as given, then one tick 34 ms later.
  void TickAt(CLauncherScreen& screen, int x, int y, bool down) {
    plat::input::MouseButtonEvent(1, down, x, y);
    m_Now += 34;
    screen.Tick();
  }

  ScopedTempDir m_Dir;
  CStringTable m_Strings;
  uint32_t m_Now = 1000;
};

}  // namespace

TEST(LauncherArguments, SwitchesAreReadWithoutRegardToCase) {
  struct Case {
    const char* line;
    const char* language;
    bool update;
  } cases[] = {
      {"", "eng", false},
      {"-LANG=FRE", "fre", false},
      {"-update -lang=ger", "ger", true},
      {"_execl two", "eng", false},
      {"-Update", "eng", true},
      // The code becomes part of a file name: letters and digits only.
      {"-lang=../../etc/x", "eng", false},
      {"-lang=de_x", "de", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    bool update = !c.update;
    EXPECT_EQ(ParseLauncherArguments(c.line, &update), c.language);
    EXPECT_EQ(update, c.update);
  }
  EXPECT_EQ(ParseLauncherArguments("-lang=" + std::string(100, 'a'), nullptr).size(), 63u);
}

TEST(LauncherStrings, TheLanguagesFileOrTheBuiltInTable) {
  ScopedTempDir dir;
  std::filesystem::create_directories("data");
  const std::u16string french =
      u"\xFEFF"
      u"FIELD_ID=\"UPDATE_COMPLETE\"\r\nTEXT=\"Mise à jour terminée.<BR>\"\r\n";
  std::vector<unsigned char> bytes;
  for (char16_t c : french) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  WriteBytes("data/updater.fre", bytes);

  CStringTable fromFile;
  LoadLauncherStrings(fromFile, ParseLauncherArguments("-LANG=FRE", nullptr));
  EXPECT_EQ(fromFile.GetEntryCount(), 1u);
  EXPECT_STREQ(fromFile.GetText("UPDATE_COMPLETE"),
               "Mise \xE0 jour termin\xE9"
               "e.\r\n");

  CStringTable builtIn;
  LoadLauncherStrings(builtIn, ParseLauncherArguments("", nullptr));
  EXPECT_EQ(builtIn.GetEntryCount(), 22u);
  EXPECT_EQ(builtIn.GetVersion(), 11);
  EXPECT_STREQ(builtIn.GetText("ERR_VER_COMPRESS"),
               "Error decompressing version file!\r\nPlease run the updater as an Administrator.\r\n");
  EXPECT_STREQ(builtIn.GetText("CURRENT_FILE"), "Current File:");
}

TEST_F(LauncherTest, TheMenuHasItsButtonsAndExitOnlyWithItsSprite) {
  WriteMenuArt("Data/UI/Updater/Main.bin", {"Play", "Publisher", "Quorlwick", "Update", "Exit"});
  {
    CLauncherScreen screen;
    ASSERT_TRUE(screen.Init("/opt/varnholt/VNUpdater"));
    EXPECT_EQ(screen.GetFolderPrefix(), "/opt/varnholt/");
    EXPECT_EQ(screen.GetUIManager().GetNumElements(), 5);
    EXPECT_NE(screen.GetUIManager().FindElement(10), nullptr);
    EXPECT_EQ(screen.GetWindowWidth(), 8);
  }
  WriteMenuArt("Data/UI/Updater/Main.bin", {"Play", "Publisher", "Quorlwick", "Update"});
  CLauncherScreen screen;
  ASSERT_TRUE(screen.Init(""));
  EXPECT_EQ(screen.GetUIManager().GetNumElements(), 4);
  EXPECT_EQ(screen.GetUIManager().FindElement(10), nullptr);
}

TEST_F(LauncherTest, TheUpdateSwitchStartsAnUpdateOnTheFirstStep) {
  WriteMenuArt("Data/UI/Updater/Main.bin", {"Play", "Publisher", "Quorlwick", "Update"});
  Launcher().autoUpdate = true;
  CLauncherScreen screen;
  ASSERT_TRUE(screen.Init(""));
  ASSERT_NE(screen.GetUIManager().FindElement(4), nullptr);
  EXPECT_EQ(screen.GetUIManager().FindElement(4)->m_State, kUIClicked);
  EXPECT_EQ(screen.GetUpdater(), nullptr);
  screen.Step(0, 0, false);
  ASSERT_NE(screen.GetUpdater(), nullptr);
  EXPECT_EQ(screen.GetUIManager().FindElement(4)->m_State, kUINormal);
  screen.GetUpdater()->Join();  // no server is set: it cannot connect
  EXPECT_TRUE(screen.IsUpdateDialogOpen());
  EXPECT_NE(screen.GetUpdater()->GetStatus().GetText().find("Error Connecting to Server"), std::string::npos);
  // The menu is inert until OK is pressed: a click on Update does nothing.
  screen.Step(110, 195, true);
  screen.Step(110, 195, false);
  screen.Step(0, 0, false);
  EXPECT_EQ(screen.GetUIManager().FindElement(4)->m_State, kUINormal);
  screen.Step(CUpdateDialog::kOkLeft + 5, CUpdateDialog::kOkTop + 5, true);
  screen.Step(CUpdateDialog::kOkLeft + 5, CUpdateDialog::kOkTop + 5, false);
  EXPECT_FALSE(screen.IsUpdateDialogOpen());
}

TEST_F(LauncherTest, ClicksInTheFirstHalfSecondAreIgnored) {
  WriteMenuArt("Data/UI/Updater/Main.bin", {"Play", "Publisher", "Quorlwick", "Update", "Exit"});
  Launcher().startTime = m_Now;
  CLauncherScreen screen;
  ASSERT_TRUE(screen.Init(""));
  // Exit is the fifth button, at (100, 220).
  TickAt(screen, 110, 225, true);
  TickAt(screen, 110, 225, false);
  EXPECT_FALSE(screen.IsQuitting());
  m_Now += 500;
  TickAt(screen, 110, 225, true);
  TickAt(screen, 110, 225, false);
  TickAt(screen, 110, 225, false);
  EXPECT_TRUE(screen.IsQuitting());
}

// A click as a mouse makes it, press and release both between two steps,
// is one click: the step after it sees the press, the next the release.
TEST_F(LauncherTest, AQuickClickBetweenTwoStepsIsAClick) {
  WriteMenuArt("Data/UI/Updater/Main.bin", {"Play", "Publisher", "Quorlwick", "Update", "Exit"});
  Launcher().startTime = m_Now;
  CLauncherScreen screen;
  ASSERT_TRUE(screen.Init(""));
  const auto quickClick = [&] {
    plat::input::MouseButtonEvent(1, true, 110, 225);
    plat::input::MouseButtonEvent(1, false, 110, 225);
    m_Now += 34;
    screen.Tick();
  };
  // Exit is the fifth button, at (100, 220). In the first half second a
  // quick click is ignored as a held one is.
  TickAt(screen, 110, 225, false);
  quickClick();
  TickAt(screen, 110, 225, false);
  TickAt(screen, 110, 225, false);
  EXPECT_FALSE(screen.IsQuitting());
  m_Now += 500;
  TickAt(screen, 110, 225, false);
  quickClick();
  TickAt(screen, 110, 225, false);
  TickAt(screen, 110, 225, false);
  EXPECT_TRUE(screen.IsQuitting());
}

TEST_F(LauncherTest, PlayWithoutTheGameSaysSoAndStays) {
  WriteMenuArt("Data/UI/Updater/Main.bin", {"Play", "Publisher", "Quorlwick", "Update"});
  CLauncherScreen screen;
  ASSERT_TRUE(screen.Init(""));
  LogCapture log;
  screen.GetUIManager().SetStateIfId(1, kUIClicked);
  screen.Step(0, 0, false);
  EXPECT_TRUE(log.Contains("Game not found.")) << log.Text();
  EXPECT_FALSE(screen.IsQuitting());
}

// What the window shows is the menu's 5-5-5 picture copied whole into the
// window's 32-bit picture, as the window presenter locks it: a backdrop whose
// columns all differ lands column for column, none squeezed, shifted or with
// its channels mixed.
TEST_F(LauncherTest, TheMenuPictureReachesTheWindowPictureColumnForColumn) {
  constexpr int kWidth = 640, kHeight = 480;
  const auto backdrop = [](int x, int y) -> uint32_t {
    const uint32_t red = (x * 8) & 0xF8, green = (x / 32 * 24 + y) & 0xF8, blue = (y * 8 + x / 4) & 0xF8;
    return (red << 16) | (green << 8) | blue;
  };
  FixtureArt art;
  art.chunks.push_back({kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight), 15});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) art.chunks[0].argb[size_t(y) * kWidth + x] = 0xFF000000u | backdrop(x, y);
  art.sprites.push_back({"BackGround", {FixtureFrame{{-1, 0, 0, 0}, 100.0f, 0, {WholeChunk(art, 0)}}}});
  std::filesystem::create_directories("Data/UI/Updater");
  WriteBytes("Data/UI/Updater/Main.bin", BuildFixtureArt(art));

  CLauncherScreen screen;
  ASSERT_TRUE(screen.Init(""));
  ASSERT_EQ(screen.GetWindowWidth(), kWidth);
  screen.RealizeHalftonePalette();
  QWDib* menu = screen.GetBitmap().Get();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetBitDepth(), 15);

  // The window picture is larger than the menu, as on a desktop that gives
  // the window a little more room; the rest stays black.
  plat::bitmap::MemoryBitmap window;
  ASSERT_TRUE(window.Create(kWidth + 7, kHeight + 3, 32));
  ASSERT_EQ(menu->BltToDC(window.Target(), 0, 0), 1);
  int wrong = 0;
  for (int y = 0; y < kHeight + 3 && wrong < 5; ++y) {
    for (int x = 0; x < kWidth + 7 && wrong < 5; ++x) {
      // Four bytes a pixel: blue, green, red, unused.
      const uint32_t expected = x < kWidth && y < kHeight ? backdrop(x, y) : 0;
      const uint8_t* px = window.Row(y) + 4 * x;
      const uint32_t got = (px[2] << 16) | (px[1] << 8) | px[0];
      if (got != expected) {
        ++wrong;
        ADD_FAILURE() << "window pixel " << x << "," << y << ": " << std::hex << got << ", menu " << expected;
      }
    }
  }
}
