// The demo data of the end-of-scenario screens: each art set holds the
// sprites the screens look up (by name, without regard to case), and every
// bar frame has its note.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"

namespace {

// Copies the built demo data into a scratch directory, then checks it in two passes: a table of
// sprites loaded through the art set code, and the numbered bar notes looked up as plain files.
// Both passes use relative paths, so the copy has to come first.
TEST(EndScreenData, TheArtSetsHoldTheScreensSpritesAndEveryBarHasItsNote) {
  vntest::ScopedTempDir dir;
  for (const char* folder : {"data/ui", "data/sounds/ui"}) {
    // The recursive copy creates the target folder but not its missing parents: data/sounds must
    // exist before data/sounds/ui can be copied.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                          std::filesystem::copy_options::recursive);
  }
  // Some rows spell the path Data/UI while the copy lies under data/ui, so on a case-sensitive
  // file system loading must ignore case too.
  const struct {
    const char* file;
    const char* sprite;
    // Compared for equality, so an extra frame fails as well as a missing one.
    int frames;
  } sprites[] = {
      {"Data/UI/ingameUI/ResultsScreen/results.bin", "backdrop", 1},
      {"Data/UI/ingameUI/ResultsScreen/results.bin", "close_button", 3},
      {"data/ui/ingameui/victory/victory.bin", "Backdrop", 4},
      {"data/ui/ingameui/victory/victory.bin", "Crew", 4},
      {"data/ui/ingameui/victory/victory.bin", "Firefighter", 4},
      {"data/ui/ingameui/victory/victory.bin", "Crewboss", 4},
      {"data/ui/ingameui/victory/victory.bin", "Incident", 4},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "Backdrop", 2},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "quit_button", 3},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "retry_button", 3},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "continue_button", 3},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "bar", 21},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "life", 1},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "building", 1},
      {"Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", "Nub", 1},
      {"data/ui/loadscreen/demoload.bin", "Match", 3},
  };
  for (const auto& s : sprites) {
    // A fresh set for each row keeps rows independent; results.bin is loaded twice.
    CArtSet art;
    ASSERT_TRUE(art.Load(s.file, false)) << s.file;
    CSprite* sprite = art.CreateSprite(s.sprite);
    // Stops the test here, since the next line dereferences the sprite.
    ASSERT_NE(sprite, nullptr) << s.file << " " << s.sprite;
    EXPECT_EQ(sprite->GetFrameCount(), s.frames) << s.sprite;
  }
  // The bound is inclusive: 0.wav to 20.wav make 21 notes, matching the 21 frames of "bar" above.
  for (int i = 0; i <= 20; ++i) {
    const std::string note = "data/sounds/ui/bars/" + std::to_string(i) + ".wav";
    EXPECT_TRUE(std::filesystem::is_regular_file(note)) << note;
  }
}

}  // namespace
