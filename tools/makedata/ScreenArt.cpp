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
#include "tools/makedata/ArtText.h"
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

// A button's three looks: normal, under the pointer, pressed; the caption
// centred on each.
std::vector<ArgbImage> ButtonFrames(int width, int height, uint32_t fill, const std::string& caption = {}) {
  std::vector<ArgbImage> frames = {Panel(width, height, fill, 0xFF202020u), Panel(width, height, fill, 0xFFFFFFFFu),
                                   Panel(width, height, 0xFF000000u | ((fill & 0xFEFEFEu) >> 1), 0xFFFFFFFFu)};
  if (!caption.empty()) {
    const int em = height > 36 ? 20 : height > 24 ? 16 : height > 18 ? 13 : 11;
    for (ArgbImage& frame : frames) CentreText(frame, caption, em, 0xFFFFFFFFu);
  }
  return frames;
}

// A button's looks with an arrow on each.
std::vector<ArgbImage> ArrowFrames(int width, int height, uint32_t fill, ArrowWay way) {
  std::vector<ArgbImage> frames = ButtonFrames(width, height, fill);
  for (ArgbImage& frame : frames) DrawArrow(frame, way, 0xFFFFFFFFu);
  return frames;
}

// A button's looks with a picture drawn by the function on each.
template <typename Draw>
std::vector<ArgbImage> PictureFrames(int width, int height, uint32_t fill, Draw draw) {
  std::vector<ArgbImage> frames = ButtonFrames(width, height, fill);
  for (ArgbImage& frame : frames) draw(frame);
  return frames;
}

// The bar of a measure: frame i filled i twentieths of the way, in a
// colour the screen's orange text stays readable on (each measure's line
// is written over its bar).
std::vector<ArgbImage> BarFrames() {
  constexpr int kWidth = 300, kHeight = 24;
  std::vector<ArgbImage> frames;
  for (int i = 0; i <= 20; ++i) {
    ArgbImage image = Panel(kWidth, kHeight, 0xFF302818u, 0xFF806040u);
    const int filled = (kWidth - 4) * i / 20;
    for (int y = 2; y < kHeight - 2; ++y) {
      for (int x = 2; x < 2 + filled; ++x) image.At(x, y) = 0xFF2A6A7Au;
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
  AddPlacedSprite(writer, "close_button", ButtonFrames(28, 28, 0xFFA03020u, "X"), 680, 12);
  return writer.Write(path.string(), "Varnholt art set: objective panel");
}

bool WriteVictoryArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  const uint32_t rankColours[] = {0xFF40506Au, 0xFF4A6A40u, 0xFF6A5A30u, 0xFF703030u};
  // Each rank's backdrop says what the player earned and how to go on; the
  // screen closes on a click anywhere, the button only shows where.
  const char* ranks[] = {"Crew", "Firefighter", "Crew Boss", "Incident Commander"};
  const uint32_t kGold = 0xFFF1C040u, kText = 0xFFF0E8D0u;
  std::vector<ArgbImage> backdrops;
  for (int rank = 0; rank < 4; ++rank) {
    ArgbImage backdrop = Shaded(640, 480, rankColours[rank], 0xFFD0B040u);
    DrawText(backdrop, "Promotion!", 32, kGold, 320, 14, true);
    // Right of the emblem, which stands at (40, 60) and is 120 pixels wide.
    DrawText(backdrop, "You have been promoted to", 18, kText, 190, 80, false);
    DrawText(backdrop, ranks[rank], 26, kGold, 190, 106, false);
    ArgbImage button = ButtonFrames(200, 40, 0xFF307028u, "Continue")[0];
    for (int y = 0; y < button.height; ++y) {
      for (int x = 0; x < button.width; ++x) backdrop.At(220 + x, 390 + y) = button.At(x, y);
    }
    DrawText(backdrop, "Click anywhere to go on", 14, kText, 320, 440, true);
    backdrops.push_back(backdrop);
  }
  AddPlacedSprite(writer, "Backdrop", backdrops);
  const char* names[] = {"Crew", "Firefighter", "Crewboss", "Incident"};
  for (int rank = 1; rank <= 4; ++rank)
    AddPlacedSprite(writer, names[rank - 1], EmblemFrames(rank), 0, 0, 150.0f);
  return writer.Write(path.string(), "Varnholt art set: promotion screen");
}

bool WriteResultsArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  // Frame 0 for instant action, frame 1 for a challenge.
  // The instant-action frame names what the screen fills in: the bars'
  // measures, the score column, the lost lives and buildings, the previous
  // best and the new score; the challenge frame only its title.
  ArgbImage instant = Shaded(720, 590, 0xFF40566Au, 0xFFF1782Fu);
  const uint32_t kLabel = 0xFFF1C040u;
  DrawText(instant, "Results", 28, kLabel, 360, 22, true);
  DrawText(instant, "Measure", 16, kLabel, 171, 68, false);
  DrawText(instant, "Score", 16, kLabel, 676 - TextWidth("Score", 16), 68, false);
  // Each label on the line of its row: the screen's lists write a row's
  // measure and score from 103 down, a row every 50 pixels.
  const char* rows[] = {"Area", "Grass", "Young", "Mature", "Money", "Lives lost", "Buildings lost"};
  for (int i = 0; i < 7; ++i) {
    const int right = i < 5 ? 160 : 170;
    DrawText(instant, rows[i], 16, kLabel, right - TextWidth(rows[i], 16), 103 + 50 * i, false);
  }
  DrawText(instant, "Previous best", 16, kLabel, 480 - TextWidth("Previous best", 16), 455, false);
  DrawText(instant, "Your score", 16, kLabel, 480 - TextWidth("Your score", 16), 505, false);
  ArgbImage challenge = Shaded(720, 590, 0xFF504060u, 0xFFF1782Fu);
  DrawText(challenge, "Challenge over", 28, kLabel, 360, 40, true);
  AddPlacedSprite(writer, "Backdrop", {instant, challenge});
  // The buttons carry their places on the screen, below the lists.
  AddPlacedSprite(writer, "quit_button", ButtonFrames(150, 30, 0xFF803028u, "Quit"), 30, 552);
  AddPlacedSprite(writer, "retry_button", ButtonFrames(150, 30, 0xFF806028u, "Retry"), 285, 552);
  AddPlacedSprite(writer, "continue_button", ButtonFrames(150, 30, 0xFF307028u, "Continue"), 540, 552);
  AddPlacedSprite(writer, "bar", BarFrames());
  ArgbImage life = Panel(36, 36, 0xFF30404Cu, 0xFF603020u);
  DrawUnitPicture(life, "crew", 4, 4, 28, 28, 0xFFE0C0A0u);
  AddPlacedSprite(writer, "life", {life});
  ArgbImage building = Panel(36, 36, 0xFF30404Cu, 0xFF402010u);
  // A house: walls, a roof and a door.
  FillRect(building, 8, 16, 20, 14, 0xFFC0B090u);
  for (int y = 0; y < 10; ++y) FillRect(building, 18 - y - 2, 6 + y, 2 * (y + 2) + 1, 1, 0xFFA03020u);
  FillRect(building, 16, 22, 5, 8, 0xFF402010u);
  AddPlacedSprite(writer, "building", {building});
  // The list and scroll bar sprites of the toolkit's lists.
  AddPlacedSprite(writer, "Highlight", {Panel(300, 22, 0xFF506070u, 0xFFF1782Fu, 1)});
  AddPlacedSprite(writer, "UpArrow", ArrowFrames(16, 16, 0xFF808080u, ArrowWay::kUp));
  AddPlacedSprite(writer, "DownArrow", ArrowFrames(16, 16, 0xFF808080u, ArrowWay::kDown), 0, 200);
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
  AddPlacedSprite(hud, "Objective", ButtonFrames(50, 22, 0xFF306080u, "Goals"), 4, 4);
  AddPlacedSprite(hud, "exit_button", ButtonFrames(50, 22, 0xFF803028u, "Menu"), 58, 4);
  AddPlacedSprite(hud, "CollapseButton", ArrowFrames(104, 18, 0xFF505050u, ArrowWay::kUp), 4, 32);
  // Each purchase button shows its unit; a group button shows "x3" too.
  const struct {
    const char* name;
    const char* picture;
    const char* label;
    uint32_t colour;
  } purchases[] = {{"Grunt", "crew", "", 0xFF7A6A30u},
                   {"GruntGroup", "crew", "x3", 0xFF7A6A30u},
                   {"Hotshot", "hotshot", "", 0xFF7A4A30u},
                   {"HotshotGroup", "hotshot", "x3", 0xFF7A4A30u},
                   {"Backburner", "backburner", "", 0xFF7A3A30u},
                   {"BackburnerGroup", "backburner", "x3", 0xFF7A3A30u},
                   {"Bombradier", "carrier", "", 0xFF4A6A40u},
                   {"Bulldozer", "bulldozer", "", 0xFF6A5A30u},
                   {"Pumptruck", "pumptruck", "", 0xFF603838u},
                   {"Helicopter", "helicopter", "", 0xFF3A4A70u},
                   {"Chinhook", "chinook", "", 0xFF304060u},
                   {"Superscoop", "superscoop", "", 0xFF505A30u}};
  const auto unitColour = [](const char* picture) -> uint32_t {
    const std::string kind = picture;
    if (kind == "crew" || kind == "hotshot" || kind == "backburner") return 0xFFF0E0C0u;
    if (kind == "bulldozer" || kind == "superscoop") return 0xFFF0C020u;
    if (kind == "pumptruck") return 0xFFE03020u;
    return 0xFFE0E0E0u;
  };
  for (const auto& p : purchases) {
    std::vector<ArgbImage> frames = ButtonFrames(50, 48, p.colour);
    frames.push_back(Panel(50, 48, 0xFF404040u, 0xFF202020u));  // disabled
    for (size_t f = 0; f < frames.size(); ++f) {
      const uint32_t ink = f == 3 ? 0xFF808080u : unitColour(p.picture);
      DrawUnitPicture(frames[f], p.picture, 6, 6, 38, 34, ink);
      if (p.label[0] != '\0') DrawText(frames[f], p.label, 12, 0xFFFFFFFFu, 46 - TextWidth(p.label, 12), 30, false);
    }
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
  const char* icons[][2] = {{"Grunt_icon", "crew"},          {"Hotshot_icon", "hotshot"},
                            {"Backburner_icon", "backburner"}, {"Bombradier_icon", "carrier"},
                            {"Bulldozer_icon", "bulldozer"},   {"Pumptruck_icon", "pumptruck"},
                            {"Helicopter_icon", "helicopter"}, {"Chinook_icon", "chinook"}};
  for (const auto& icon : icons) {
    ArgbImage image = Panel(24, 24, 0xFF304050u, 0xFF101010u, 1);
    DrawUnitPicture(image, icon[1], 2, 2, 20, 20, unitColour(icon[1]));
    AddPlacedSprite(hud, icon[0], {image});
  }
  ArgbImage pause = Panel(200, 60, 0xFF802020u, 0xFFFFFFFFu);
  CentreText(pause, "Paused", 24, 0xFFFFFFFFu);
  AddPlacedSprite(hud, "PausePopup", {pause}, 400, 300);
  bool ok = hud.Write((folder / "hud.bin").string(), "Varnholt art set: in-game display, top left");

  // Bottom right: the panel (frame 0 commands, frame 1 statistics), its
  // command buttons, the tabs above it, the wind backdrop, idle and danger.
  CArtSetWriter rb;
  // Wide enough that the statistics' labels (from 20 in) end before their
  // values (60 from the screen's edge) and the time line fits; high enough
  // for three rows of commands and the statistics' lines.
  AddPlacedSprite(rb, "Background",
                  {Shaded(250, 165, 0xFF3A4A5Au, kOrange), Shaded(250, 165, 0xFF2A3A4Au, kOrange)});
  const char* commands[][2] = {{"GetHealth", "Heal"}, {"CutTree", "Cut"},     {"Shovel", "Line"},
                               {"WideDitch", "Ditch"}, {"SetFire", "Burn"},   {"PutOutFire", "Douse"},
                               {"Enter", "Enter"},     {"Exit", "Exit"},      {"RemoteCamp", "Camp"},
                               {"Helipad", "Pad"},     {"Delete", "Delete"}};
  for (const auto& command : commands) {
    const std::string kind = command[0];
    std::vector<ArgbImage> frames = ButtonFrames(48, 46, 0xFF506070u);
    for (ArgbImage& frame : frames) {
      // A picture above the word where one says more than the word.
      if (kind == "RemoteCamp") DrawUnitPicture(frame, "camp", 10, 4, 28, 24, 0xFFE0C080u);
      if (kind == "Helipad") DrawUnitPicture(frame, "helipad", 10, 4, 28, 24, 0xFFD0D0D0u);
      DrawText(frame, command[1], 13, 0xFFFFFFFFu, 24, kind == "RemoteCamp" || kind == "Helipad" ? 27 : 14, true);
    }
    AddPlacedSprite(rb, command[0], frames);
  }
  AddPlacedSprite(rb, "fire_weather_background", {Panel(250, 24, 0xFF303840u, kOrange)});
  AddPlacedSprite(rb, "fire_stat_button", ButtonFrames(40, 20, 0xFFA04020u, "Fire"), 4, 2);
  AddPlacedSprite(rb, "weather_stat_button", ButtonFrames(40, 20, 0xFF2060A0u, "Wx"), 48, 2);
  AddPlacedSprite(rb, "cur_weather_button", ButtonFrames(40, 20, 0xFF408040u, "Now"), 92, 2);
  AddPlacedSprite(rb, "future_weather_button", ButtonFrames(40, 20, 0xFF806040u, "Later"), 136, 2);
  AddPlacedSprite(rb, "Wind_Background", {Shaded(250, 100, 0xFF2A3A4Au, kOrange)});
  AddPlacedSprite(rb, "IdleWorker",
                  PictureFrames(40, 40, 0xFF8A8A30u, [](ArgbImage& frame) {
                    DrawUnitPicture(frame, "crew", 6, 4, 28, 22, 0xFFF0E0C0u);
                    DrawText(frame, "Idle", 11, 0xFFFFFFFFu, 20, 25, true);
                  }));
  std::vector<ArgbImage> danger = {Panel(40, 40, 0xFFE02020u, 0xFFFFFFFFu), Panel(40, 40, 0xFF801010u, 0xFFFFFFFFu)};
  for (ArgbImage& frame : danger) CentreText(frame, "!", 26, 0xFFFFFFFFu);
  AddPlacedSprite(rb, "DangerWorker", danger);
  ok = rb.Write((folder / "rightbottom" / "hud_rightbottom.bin").string(),
                "Varnholt art set: in-game display, bottom right") &&
       ok;

  // Bottom left: speed, camera and pause buttons over their backdrop; each
  // is placed at the screen's bottom edge and lifted into the panel.
  CArtSetWriter lb;
  AddPlacedSprite(lb, "Background", {Shaded(200, 60, 0xFF3A4A5Au, kOrange)});
  const char* left[] = {"Speed1X",     "Speed2X",  "Speed3X", "ZoomIn", "ZoomOut", "RotateLeft",
                        "RotateRight", "TiltDown", "TiltUp",  "Play",   "Stop"};
  for (int i = 0; i < 11; ++i) {
    std::vector<ArgbImage> frames;
    switch (i) {
      case 0: frames = ButtonFrames(16, 18, 0xFF506070u, "1"); break;
      case 1: frames = ButtonFrames(16, 18, 0xFF506070u, "2"); break;
      case 2: frames = ButtonFrames(16, 18, 0xFF506070u, "3"); break;
      case 3: frames = ButtonFrames(16, 18, 0xFF506070u, "+"); break;
      case 4: frames = ButtonFrames(16, 18, 0xFF506070u, "-"); break;
      case 5: frames = ArrowFrames(16, 18, 0xFF506070u, ArrowWay::kLeft); break;
      case 6: frames = ArrowFrames(16, 18, 0xFF506070u, ArrowWay::kRight); break;
      case 7: frames = ArrowFrames(16, 18, 0xFF506070u, ArrowWay::kDown); break;
      case 8: frames = ArrowFrames(16, 18, 0xFF506070u, ArrowWay::kUp); break;
      case 9: frames = ArrowFrames(16, 18, 0xFF306040u, ArrowWay::kRight); break;
      default:
        frames = PictureFrames(16, 18, 0xFF603030u, [](ArgbImage& frame) {
          FillRect(frame, 4, 5, 3, 8, 0xFFFFFFFFu);
          FillRect(frame, 9, 5, 3, 8, 0xFFFFFFFFu);
        });
    }
    AddPlacedSprite(lb, left[i], frames, 6 + 17 * i, -30);
  }
  ok = lb.Write((folder / "leftbottom" / "leftbottom.bin").string(),
                "Varnholt art set: in-game display, bottom left") &&
       ok;

  // Top right: the map's backdrop and its six buttons in a column down its
  // right edge (each button stands at the screen's right edge less its
  // width; the offsets bring it into the backdrop). The display draws the
  // map's ring (within 86 pixels of a point 140 in from the right, 110
  // down: never nearer the edge than 54) and the turning compass (from 151
  // down) over whatever lies under them, so the column keeps 44 pixels from
  // the edge and ends above the compass.
  CArtSetWriter rt;
  AddPlacedSprite(rt, "Background", {Shaded(230, 200, 0xFF202830u, kOrange)});
  const char* filters[][2] = {{"Button1", "Unit"}, {"Button2", "Fire"}, {"Button3", "Fuel"},
                              {"Button4", "Map"},  {"Zoom", "Big"},     {"SmokeRender", "Smk"}};
  for (int i = 0; i < 6; ++i)
    AddPlacedSprite(rt, filters[i][0], ButtonFrames(30, 20, 0xFF506070u, filters[i][1]), -14, 4 + 24 * i);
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
