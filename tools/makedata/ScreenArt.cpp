// The art sets of the in-game screens: the objective panel
// ("Data/UI/ingameUI/ResultsScreen/results.bin"), the promotion screen
// ("data/ui/ingameui/victory/victory.bin", a backdrop per rank and the four
// rank emblems), the results screen
// ("Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin": backdrop, the
// three buttons, the 21 frames of a measure's bar, the life and building
// icons, and the list box and scroll bar sprites), and the demo level's load
// screen ("data/ui/loadscreen/demoload.bin"). Every screen's backdrop is the
// sprite "Backdrop". Plain shapes in flat colours, so the files stay small.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/makedata/ArtSetWriter.h"
#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {

ArgbImage Panel(int width, int height, uint32_t fill, uint32_t border, int borderWidth = 2) {
  ArgbImage image{width, height, std::vector<uint32_t>(size_t(width) * height, fill)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < borderWidth || y < borderWidth || x >= width - borderWidth || y >= height - borderWidth)
        image.At(x, y) = border;
    }
  }
  return image;
}

// A backdrop whose colour darkens row by row (each row one run).
ArgbImage Shaded(int width, int height, uint32_t top, uint32_t border) {
  ArgbImage image = Panel(width, height, 0, border, 3);
  for (int y = 3; y < height - 3; ++y) {
    const uint32_t shade = uint32_t(96 * y / height);
    uint32_t colour = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const uint32_t channel = (top >> (8 * c)) & 0xFF;
      colour |= (channel > shade ? channel - shade : 0) << (8 * c);
    }
    for (int x = 3; x < width - 3; ++x) image.At(x, y) = colour;
  }
  return image;
}

// A button's three looks: normal, under the pointer, pressed.
std::vector<ArgbImage> ButtonFrames(int width, int height, uint32_t fill) {
  return {Panel(width, height, fill, 0xFF202020u), Panel(width, height, fill, 0xFFFFFFFFu),
          Panel(width, height, 0xFF000000u | ((fill & 0xFEFEFEu) >> 1), 0xFFFFFFFFu)};
}

// The bar of a measure: frame i filled i twentieths of the way.
std::vector<ArgbImage> BarFrames() {
  constexpr int kWidth = 300, kHeight = 24;
  std::vector<ArgbImage> frames;
  for (int i = 0; i <= 20; ++i) {
    ArgbImage image = Panel(kWidth, kHeight, 0xFF302818u, 0xFF806040u);
    const int filled = (kWidth - 4) * i / 20;
    for (int y = 2; y < kHeight - 2; ++y) {
      for (int x = 2; x < 2 + filled; ++x) image.At(x, y) = 0xFFF1782Fu;
    }
    frames.push_back(image);
  }
  return frames;
}

// A rank emblem: a badge with as many chevrons as the rank, drawn in over
// four frames.
std::vector<ArgbImage> EmblemFrames(int rank) {
  std::vector<ArgbImage> frames;
  for (int step = 1; step <= 4; ++step) {
    ArgbImage image = Panel(120, 120, 0xFF203048u, 0xFFD0B040u, 4);
    for (int chevron = 0; chevron < rank; ++chevron) {
      const int top = 20 + chevron * 22;
      const int reach = 50 * step / 4;
      for (int d = 0; d < reach; ++d) {
        for (int t = 0; t < 6; ++t) {
          image.At(60 - d, top + d / 3 + t) = 0xFFD0B040u;
          image.At(59 + d, top + d / 3 + t) = 0xFFD0B040u;
        }
      }
    }
    frames.push_back(image);
  }
  return frames;
}

bool WriteObjectiveArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  AddPlacedSprite(writer, "Backdrop", {Shaded(720, 500, 0xFF3A5A78u, 0xFFF1782Fu)});
  AddPlacedSprite(writer, "close_button", ButtonFrames(28, 28, 0xFFA03020u), 680, 12);
  return writer.Write(path.string(), "Varnholt art set: objective panel");
}

bool WriteVictoryArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  const uint32_t rankColours[] = {0xFF40506Au, 0xFF4A6A40u, 0xFF6A5A30u, 0xFF703030u};
  std::vector<ArgbImage> backdrops;
  for (uint32_t colour : rankColours) backdrops.push_back(Shaded(640, 480, colour, 0xFFD0B040u));
  AddPlacedSprite(writer, "Backdrop", backdrops);
  const char* names[] = {"Crew", "Firefighter", "Crewboss", "Incident"};
  for (int rank = 1; rank <= 4; ++rank)
    AddPlacedSprite(writer, names[rank - 1], EmblemFrames(rank), 0, 0, 150.0f);
  return writer.Write(path.string(), "Varnholt art set: promotion screen");
}

bool WriteResultsArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  // Frame 0 for instant action, frame 1 for a challenge.
  AddPlacedSprite(writer, "Backdrop",
                  {Shaded(720, 590, 0xFF40566Au, 0xFFF1782Fu), Shaded(720, 590, 0xFF504060u, 0xFFF1782Fu)});
  // The buttons carry their places on the screen, below the lists.
  AddPlacedSprite(writer, "quit_button", ButtonFrames(150, 30, 0xFF803028u), 30, 552);
  AddPlacedSprite(writer, "retry_button", ButtonFrames(150, 30, 0xFF806028u), 285, 552);
  AddPlacedSprite(writer, "continue_button", ButtonFrames(150, 30, 0xFF307028u), 540, 552);
  AddPlacedSprite(writer, "bar", BarFrames());
  AddPlacedSprite(writer, "life", {Panel(36, 36, 0xFFE0C0A0u, 0xFF603020u)});
  AddPlacedSprite(writer, "building", {Panel(36, 36, 0xFF909090u, 0xFF402010u)});
  // The list and scroll bar sprites of the toolkit's lists.
  AddPlacedSprite(writer, "Highlight", {Panel(300, 22, 0xFF506070u, 0xFFF1782Fu, 1)});
  AddPlacedSprite(writer, "UpArrow", ButtonFrames(16, 16, 0xFF808080u));
  AddPlacedSprite(writer, "DownArrow", ButtonFrames(16, 16, 0xFF808080u), 0, 200);
  AddPlacedSprite(writer, "ScrollBack", {Panel(16, 184, 0xFF303030u, 0xFF606060u, 1)}, 0, 16);
  AddPlacedSprite(writer, "Nub", {Panel(16, 24, 0xFFB0B0B0u, 0xFF404040u, 1)});
  return writer.Write(path.string(), "Varnholt art set: results screen");
}

// The load screen of the demo level: a backdrop, tips and the match, for
// each of the three display widths.
bool WriteLoadScreenArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  const struct { int width, height; } sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}};
  const char* backdrops[] = {"Background_800", "Background_1024", "Background_1280"};
  const char* tips[] = {"Tip_800", "Tip_1024", "Tip_1280"};
  for (int i = 0; i < 3; ++i) {
    AddPlacedSprite(writer, backdrops[i],
                    {Shaded(sizes[i].width, sizes[i].height, 0xFF5A3A28u, 0xFF000000u)});
    const uint32_t tipColours[] = {0xFF305070u, 0xFF507030u, 0xFF703050u};
    std::vector<ArgbImage> tipFrames;
    for (uint32_t colour : tipColours)
      tipFrames.push_back(Panel(sizes[i].width / 2, 60, colour, 0xFFFFFFFFu));
    AddPlacedSprite(writer, tips[i], tipFrames, sizes[i].width / 4, sizes[i].height / 8);
  }
  // One frame a display width: a match head, lit when the rules are set up.
  std::vector<ArgbImage> match;
  for (int i = 0; i < 3; ++i) match.push_back(Panel(16 + 8 * i, 16 + 8 * i, 0xFFFF8020u, 0xFF801000u));
  AddPlacedSprite(writer, "Match", match);
  return writer.Write(path.string(), "Varnholt art set: demo load screen");
}

// The display's four art sets for an 800 x 600 screen. The code places most
// sprites at their panel's origin; the frames' offsets put them in place.
bool WriteHUDArt(const std::filesystem::path& folder) {
  const uint32_t kOrange = 0xFFF1782Fu;
  CArtSetWriter hud;
  // Top-left: backdrop, objective and exit buttons, collapse bar, and the
  // purchase buttons (placed at 1 or 54 across and 50 down a row) with their
  // clocks.
  AddPlacedSprite(hud, "Background", {Shaded(112, 372, 0xFF3A4A5Au, kOrange)});
  AddPlacedSprite(hud, "Objective", ButtonFrames(50, 22, 0xFF306080u), 4, 4);
  AddPlacedSprite(hud, "exit_button", ButtonFrames(50, 22, 0xFF803028u), 58, 4);
  AddPlacedSprite(hud, "CollapseButton", ButtonFrames(104, 18, 0xFF505050u), 4, 32);
  const struct {
    const char* name;
    uint32_t colour;
  } purchases[] = {
      {"Grunt", 0xFFC0A040u},        {"GruntGroup", 0xFFC0A040u}, {"Hotshot", 0xFFC06040u},
      {"HotshotGroup", 0xFFC06040u}, {"Backburner", 0xFFC04040u}, {"BackburnerGroup", 0xFFC04040u},
      {"Bombradier", 0xFF60A060u},   {"Bulldozer", 0xFFD0B020u},  {"Pumptruck", 0xFFB03030u},
      {"Helicopter", 0xFF4060C0u},   {"Chinhook", 0xFF3050A0u},   {"Superscoop", 0xFFD0D040u}};
  std::vector<ArgbImage> buttonFrames;
  for (const auto& p : purchases) {
    std::vector<ArgbImage> frames = ButtonFrames(50, 48, p.colour);
    frames.push_back(Panel(50, 48, 0xFF404040u, 0xFF202020u));  // disabled
    AddPlacedSprite(hud, p.name, frames, 3, 60);
  }
  std::vector<ArgbImage> clock;
  for (int i = 0; i < 8; ++i) {
    ArgbImage image{50, 48, std::vector<uint32_t>(size_t(50) * 48, 0u)};
    const int filled = 48 * (8 - i) / 8;
    for (int y = 48 - filled; y < 48; ++y) {
      for (int x = 0; x < 50; ++x) image.At(x, y) = 0x80000000u;
    }
    clock.push_back(image);
  }
  AddPlacedSprite(hud, "Timer", clock, 3, 60);
  AddPlacedSprite(hud, "BigMiniBackground", {Panel(348, 350, 0xFF202830u, kOrange, 4)});
  AddPlacedSprite(hud, "banner_popup", {Shaded(420, 110, 0xFF30404Au, kOrange)});
  AddPlacedSprite(hud, "icon_tray", {Panel(200, 34, 0xFF303840u, kOrange)});
  const char* icons[] = {"Grunt_icon",     "Hotshot_icon",   "Backburner_icon", "Bombradier_icon",
                         "Bulldozer_icon", "Pumptruck_icon", "Helicopter_icon", "Chinook_icon"};
  for (int i = 0; i < 8; ++i)
    AddPlacedSprite(hud, icons[i], {Panel(24, 24, 0xFF5080A0u + uint32_t(i) * 0x1000u, 0xFF101010u)});
  AddPlacedSprite(hud, "PausePopup", {Panel(200, 60, 0xFF802020u, 0xFFFFFFFFu)}, 400, 300);
  bool ok = hud.Write((folder / "hud.bin").string(), "Varnholt art set: in-game display, top left");

  // Bottom right: the panel (frame 0 commands, frame 1 statistics), its
  // command buttons, the tabs above it, the wind backdrop, idle and danger.
  CArtSetWriter rb;
  AddPlacedSprite(rb, "Background",
                  {Shaded(180, 150, 0xFF3A4A5Au, kOrange), Shaded(180, 150, 0xFF2A3A4Au, kOrange)});
  for (const char* name : {"GetHealth", "CutTree", "Shovel", "WideDitch", "SetFire", "PutOutFire", "Enter",
                           "Exit", "RemoteCamp", "Helipad", "Delete"})
    AddPlacedSprite(rb, name, ButtonFrames(48, 46, 0xFF607080u));
  AddPlacedSprite(rb, "fire_weather_background", {Panel(180, 24, 0xFF303840u, kOrange)});
  AddPlacedSprite(rb, "fire_stat_button", ButtonFrames(40, 20, 0xFFA04020u), 4, 2);
  AddPlacedSprite(rb, "weather_stat_button", ButtonFrames(40, 20, 0xFF2060A0u), 48, 2);
  AddPlacedSprite(rb, "cur_weather_button", ButtonFrames(40, 20, 0xFF408040u), 92, 2);
  AddPlacedSprite(rb, "future_weather_button", ButtonFrames(40, 20, 0xFF806040u), 136, 2);
  AddPlacedSprite(rb, "Wind_Background", {Shaded(180, 100, 0xFF2A3A4Au, kOrange)});
  AddPlacedSprite(rb, "IdleWorker", ButtonFrames(40, 40, 0xFFC0C040u));
  AddPlacedSprite(rb, "DangerWorker",
                  {Panel(40, 40, 0xFFE02020u, 0xFFFFFFFFu), Panel(40, 40, 0xFF801010u, 0xFFFFFFFFu)});
  ok = rb.Write((folder / "rightbottom" / "hud_rightbottom.bin").string(),
                "Varnholt art set: in-game display, bottom right") &&
       ok;

  // Bottom left: speed, camera and pause buttons over their backdrop; each
  // is placed at the screen's bottom edge and lifted into the panel.
  CArtSetWriter lb;
  AddPlacedSprite(lb, "Background", {Shaded(200, 60, 0xFF3A4A5Au, kOrange)});
  const char* left[] = {"Speed1X",     "Speed2X",  "Speed3X", "ZoomIn", "ZoomOut", "RotateLeft",
                        "RotateRight", "TiltDown", "TiltUp",  "Play",   "Stop"};
  for (int i = 0; i < 11; ++i)
    AddPlacedSprite(lb, left[i], ButtonFrames(16, 18, 0xFF708090u), 6 + 17 * i, -30);
  ok = lb.Write((folder / "leftbottom" / "leftbottom.bin").string(),
                "Varnholt art set: in-game display, bottom left") &&
       ok;

  // Top right: the map's backdrop and its six buttons along its foot.
  CArtSetWriter rt;
  AddPlacedSprite(rt, "Background", {Shaded(230, 200, 0xFF202830u, kOrange)});
  const char* filters[] = {"Button1", "Button2", "Button3", "Button4", "Zoom", "SmokeRender"};
  for (int i = 0; i < 6; ++i)
    AddPlacedSprite(rt, filters[i], ButtonFrames(30, 20, 0xFF506070u), -220 + 34 * i, 176);
  ok = rt.Write((folder / "righttop" / "righttop.bin").string(),
                "Varnholt art set: in-game display, top right") &&
       ok;
  return ok;
}

}  // namespace

bool WriteScreenArt(const std::string& dataFolder) {
  const std::filesystem::path data(dataFolder);
  // One folder "ui" whatever spelling the screens use: names are found
  // without regard to case, and two spellings would make two folders.
  bool ok = WriteObjectiveArt(data / "ui" / "ingameui" / "resultsscreen" / "results.bin");
  ok = WriteVictoryArt(data / "ui" / "ingameui" / "victory" / "victory.bin") && ok;
  ok = WriteResultsArt(data / "ui" / "ingameui" / "realresultscreen" / "realresultscreen.bin") && ok;
  ok = WriteLoadScreenArt(data / "ui" / "loadscreen" / "demoload.bin") && ok;
  ok = WriteHUDArt(data / "ui" / "ingameui" / "hud") && ok;
  return ok;
}

}  // namespace vnmake
