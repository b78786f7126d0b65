// The shipped art sets' buttons and pictures, each frame drawn by the game's
// own sprite code into a 16-bit surface: every one carries a caption, an
// arrow or a picture (pixels that stand out of its face), not a plain
// square; and the buttons that an art set places itself do not overlap.
// Covers the sets the front-end picture test cannot open on their own: the
// launcher, the in-game display, the results, the objective panel and the
// in-game dialogs. Their first frames are saved side by side in the build
// folder ("screen-pictures/art-set-buttons.ppm").

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "render/device/SurfaceLock.h"
#include "ui/ArtSet.h"
#include "ui/ScreenFormat.h"
#include "ui/Sprite.h"

namespace {

constexpr int kSize = 1400;

struct Drawn {
  int32_t rect[4] = {0, 0, -1, -1};
  int ink = 0;
  std::vector<uint16_t> pixels;  // the rectangle's, row by row
};

// Every first frame side by side, for a person to look at.
class ContactSheet {
 public:
  static constexpr int kCellW = 210, kCellH = 70, kColumns = 6;
  void Add(const Drawn& drawn) {
    const int cell = m_Count++;
    const int rows = cell / kColumns + 1;
    m_Pixels.resize(size_t(kCellW) * kColumns * size_t(kCellH) * size_t(rows), 0x2104u);
    const int w = drawn.rect[2] - drawn.rect[0] + 1, h = drawn.rect[3] - drawn.rect[1] + 1;
    const int left = (cell % kColumns) * kCellW + 2, top = (cell / kColumns) * kCellH + 2;
    for (int y = 0; y < std::min(h, kCellH - 4); ++y) {
      for (int x = 0; x < std::min(w, kCellW - 4); ++x)
        m_Pixels[size_t(top + y) * kCellW * kColumns + size_t(left + x)] = drawn.pixels[size_t(y) * size_t(w) + size_t(x)];
    }
  }
  void Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    const size_t width = size_t(kCellW) * kColumns;
    out << "P6\n" << width << " " << m_Pixels.size() / width << "\n255\n";
    for (uint16_t c : m_Pixels) {
      const char rgb[3] = {char((c >> 11) * 255 / 31), char((c >> 5 & 63) * 255 / 63), char((c & 31) * 255 / 31)};
      out.write(rgb, 3);
    }
  }

 private:
  int m_Count = 0;
  std::vector<uint16_t> m_Pixels;
};

// Draws the sprite's frame at its own place on a cleared surface and counts
// the pixels of its inside (3 in from the rim) far from the colour most of
// the inside has.
Drawn DrawFrame(CSprite* sprite, int frame) {
  static std::vector<uint16_t> pixels(size_t(kSize) * kSize);
  std::fill(pixels.begin(), pixels.end(), uint16_t(0));
  CSurfaceLock surface;
  surface.m_Pixels = pixels.data();
  surface.m_Width = kSize;
  surface.m_Height = kSize;
  surface.m_Pitch = kSize * 2;
  surface.m_BitsPerPixel = 16;
  surface.m_RedMask = 0xF800;
  surface.m_GreenMask = 0x7E0;
  surface.m_BlueMask = 0x1F;
  surface.m_BitCount = 16;
  surface.m_BytesPerTexel = 2;
  sprite->SetFrame(frame);
  // Frames placed left of or above the sprite's origin land inside too.
  sprite->m_PosX = 300.0f;
  sprite->m_PosY = 300.0f;
  Drawn drawn;
  sprite->GetRect(drawn.rect);
  sprite->Draw(&surface, 0, 0, false, 0);
  std::map<uint16_t, int> counts;
  std::vector<uint16_t> inside;
  for (int y = std::max(drawn.rect[1] + 3, 0); y <= std::min(drawn.rect[3] - 3, kSize - 1); ++y) {
    for (int x = std::max(drawn.rect[0] + 3, 0); x <= std::min(drawn.rect[2] - 3, kSize - 1); ++x) {
      const uint16_t c = pixels[size_t(y) * kSize + size_t(x)];
      inside.push_back(c);
      ++counts[c];
    }
  }
  for (int y = drawn.rect[1]; y <= drawn.rect[3]; ++y) {
    for (int x = drawn.rect[0]; x <= drawn.rect[2]; ++x) {
      const bool in = x >= 0 && y >= 0 && x < kSize && y < kSize;
      drawn.pixels.push_back(in ? pixels[size_t(y) * kSize + size_t(x)] : uint16_t(0));
    }
  }
  if (inside.empty()) return drawn;
  const uint16_t face =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const auto channels = [](uint16_t c) {
    return std::vector<int>{(c >> 11) * 255 / 31, (c >> 5 & 63) * 255 / 63, (c & 31) * 255 / 31};
  };
  const std::vector<int> faceRgb = channels(face);
  for (uint16_t c : inside) {
    const std::vector<int> rgb = channels(c);
    int distance = 0;
    for (int i = 0; i < 3; ++i) distance += std::abs(rgb[size_t(i)] - faceRgb[size_t(i)]);
    if (distance > 150) ++drawn.ink;
  }
  return drawn;
}

struct ArtSetCase {
  const char* file;
  std::vector<const char*> sprites;
  bool placed;  // the set places its buttons on the screen itself
};

TEST(DemoArtCaptions, EveryButtonAndPictureOfTheShippedSetsCarriesACaptionOrAPicture) {
  vntest::LogCapture log;
  const int keptDepth = ScreenBitDepth;
  ScreenBitDepth = 16;
  const std::vector<ArtSetCase> sets = {
      {"ui/updater/main.bin", {"Play", "Publisher", "Quorlwick", "Update", "Exit"}, true},
      {"ui/ingameui/realresultscreen/realresultscreen.bin",
       {"quit_button", "retry_button", "continue_button"},
       true},
      {"ui/ingameui/realresultscreen/realresultscreen.bin", {"UpArrow", "DownArrow", "life", "building"}, false},
      {"ui/ingameui/resultsscreen/results.bin", {"close_button"}, true},
      {"ui/ingameui/exitmenu/exitmenu.bin", {"close", "retry", "exit"}, true},
      {"ui/ingameui/areyousurescreen/areyousurescreen.bin", {"Yes", "No"}, true},
      {"ui/ingameui/hud/hud.bin",
       {"Objective", "exit_button", "CollapseButton", "Grunt", "GruntGroup", "Hotshot", "HotshotGroup", "Backburner",
        "BackburnerGroup", "Bombradier", "Bulldozer", "Pumptruck", "Helicopter", "Chinhook", "Superscoop",
        "Grunt_icon", "Hotshot_icon", "Backburner_icon", "Bombradier_icon", "Bulldozer_icon", "Pumptruck_icon",
        "Helicopter_icon", "Chinook_icon", "PausePopup"},
       false},
      {"ui/ingameui/hud/rightbottom/hud_rightbottom.bin",
       {"GetHealth", "CutTree", "Shovel", "WideDitch", "SetFire", "PutOutFire", "Enter", "Exit", "RemoteCamp",
        "Helipad", "Delete", "fire_stat_button", "weather_stat_button", "cur_weather_button",
        "future_weather_button", "IdleWorker", "DangerWorker"},
       false},
      {"ui/ingameui/hud/leftbottom/leftbottom.bin",
       {"Speed1X", "Speed2X", "Speed3X", "ZoomIn", "ZoomOut", "RotateLeft", "RotateRight", "TiltDown", "TiltUp",
        "Play", "Stop"},
       true},
      {"ui/ingameui/hud/righttop/righttop.bin", {"Button1", "Button2", "Button3", "Button4", "Zoom", "SmokeRender"},
       true},
      {"ui/shell/challenge/challenge.bin", {"LeftArrow", "RightArrow", "LeftArrowEnd", "RightArrowEnd"}, false},
      {"ui/shell/instantaction/instantaction.bin",
       {"LeftArrow", "RightArrow", "SeedLeftArrow", "SeedRightArrow", "SeasonLeftArrow", "SeasonRightArrow",
        "SeasonLeftArrowEnd", "SeasonRightArrowEnd"},
       false},
  };
  ContactSheet sheet;
  std::filesystem::create_directories(std::string(VN_BUILD_DIR) + "/screen-pictures");
  for (const ArtSetCase& set : sets) {
    const std::string path = std::string(VN_BUILD_DIR) + "/data/" + set.file;
    CArtSet art;
    ASSERT_TRUE(art.Load(path.c_str(), false)) << path;
    std::vector<std::pair<std::string, Drawn>> placed;
    for (const char* name : set.sprites) {
      CSprite* sprite = art.CreateSprite(name);
      ASSERT_NE(sprite, nullptr) << set.file << ": " << name;
      for (int frame = 0; frame < sprite->GetFrameCount(); ++frame) {
        const Drawn drawn = DrawFrame(sprite, frame);
        EXPECT_GE(drawn.ink, 6) << set.file << ": " << name << " frame " << frame << " is a plain face";
        if (frame == 0) {
          placed.emplace_back(name, drawn);
          sheet.Add(drawn);
        }
      }
    }
    if (!set.placed) continue;
    for (size_t a = 0; a < placed.size(); ++a) {
      for (size_t b = a + 1; b < placed.size(); ++b) {
        const int32_t* p = placed[a].second.rect;
        const int32_t* q = placed[b].second.rect;
        const bool overlap = p[0] <= q[2] && q[0] <= p[2] && p[1] <= q[3] && q[1] <= p[3];
        EXPECT_FALSE(overlap) << set.file << ": " << placed[a].first << " overlaps " << placed[b].first;
      }
    }
  }
  sheet.Save(std::string(VN_BUILD_DIR) + "/screen-pictures/art-set-buttons.ppm");
  ScreenBitDepth = keptDepth;
}

}  // namespace
