// The front end's art sets: the maker's splash animation, the main menu, the
// play-mode choice, the profile page with its two dialogs, the challenge and
// instant-action lists, and the in-game exit menu and quit dialog. Pages
// whose buttons stand at the screen's corner are laid out on 800 x 600, the
// display mode of the menus; dialogs are small panels centred on the screen.
// Flat shapes with their captions drawn in, so a player can read every
// button.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/font/TextFont.h"
#include "tools/makedata/ArtSetWriter.h"
#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {

ArgbImage Fill(int width, int height, uint32_t fill, uint32_t border = 0, int borderWidth = 0) {
  ArgbImage image{width, height, std::vector<uint32_t>(size_t(width) * height, fill)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < borderWidth || y < borderWidth || x >= width - borderWidth || y >= height - borderWidth)
        image.At(x, y) = border;
    }
  }
  return image;
}

// Draws a caption in the colour, its top-left at (x, y); centred on x when
// asked. Without a font the image stays as it is.
void Caption(ArgbImage& image, const char* text, int emPixels, uint32_t colour, int x, int y, bool centred) {
  plat::font::CTextFont font;
  if (!font.Create("DejaVu Sans", emPixels, true, false)) return;
  const int32_t count = int32_t(std::strlen(text));
  const int32_t width = font.GetTextWidth(text, count);
  const int32_t height = font.GetHeight();
  std::vector<uint8_t> coverage(size_t(width + 4) * size_t(height + 2), 0);
  font.DrawLine(text, count, 1, 0, coverage.data(), width + 4, height + 2, width + 4, 1);
  const int left = centred ? x - width / 2 : x;
  for (int row = 0; row < height + 2; ++row) {
    for (int column = 0; column < width + 4; ++column) {
      const uint8_t ink = coverage[size_t(row) * size_t(width + 4) + size_t(column)];
      const int px = left + column, py = y + row;
      if (ink < 96 || px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
      image.At(px, py) = colour;
    }
  }
}

// A button's looks for its states: normal, under the pointer, pressed.
std::vector<ArgbImage> Button(int width, int height, const char* text, uint32_t fill) {
  std::vector<ArgbImage> frames = {
      Fill(width, height, fill, 0xFF202020u, 2), Fill(width, height, fill, 0xFFFFFFFFu, 2),
      Fill(width, height, 0xFF000000u | ((fill & 0xFEFEFEu) >> 1), 0xFFFFFFFFu, 2)};
  const int em = height > 36 ? 20 : height > 24 ? 15 : 11;
  for (ArgbImage& frame : frames)
    Caption(frame, text, em, 0xFFFFFFFFu, width / 2, (height - em * 5 / 4) / 2, true);
  return frames;
}

// A page backdrop: a dark gradient with a title and panels where the page
// puts its lists and texts.
struct PanelRect {
  int left, top, right, bottom;
};
ArgbImage Page(int width, int height, uint32_t tint, const char* title,
               const std::vector<PanelRect>& panels) {
  ArgbImage image = Fill(width, height, 0xFF000000u);
  for (int y = 0; y < height; ++y) {
    const uint32_t shade = uint32_t(110 * y / height);
    uint32_t colour = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const uint32_t channel = (tint >> (8 * c)) & 0xFF;
      colour |= (channel > shade ? channel - shade : 0) << (8 * c);
    }
    for (int x = 0; x < width; ++x) image.At(x, y) = colour;
  }
  for (const PanelRect& p : panels) {
    for (int y = p.top - 4; y <= p.bottom + 4; ++y) {
      for (int x = p.left - 4; x <= p.right + 4; ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const bool edge = x < p.left - 2 || y < p.top - 2 || x > p.right + 2 || y > p.bottom + 2;
        image.At(x, y) = edge ? 0xFFF1782Fu : 0xFF141A22u;
      }
    }
  }
  if (title != nullptr) Caption(image, title, 34, 0xFFF1C040u, width / 2, 24, true);
  return image;
}

std::vector<ArgbImage> One(ArgbImage image) {
  return {std::move(image)};
}

// The list sprites of a scrolling list, the bar right of the list.
void ListSprites(CArtSetWriter& writer, const PanelRect& list, const char* highlight, const char* down,
                 const char* up, const char* track, const char* knob) {
  const int width = list.right - list.left + 1;
  AddPlacedSprite(writer, highlight, One(Fill(width, 22, 0xFF405870u, 0xFFF1782Fu, 1)));
  AddPlacedSprite(writer, up, Button(16, 16, "", 0xFF808080u), list.right + 6, list.top);
  AddPlacedSprite(writer, down, Button(16, 16, "", 0xFF808080u), list.right + 6, list.bottom - 15);
  AddPlacedSprite(writer, track, One(Fill(16, list.bottom - list.top - 31, 0xFF303030u, 0xFF606060u, 1)),
                  list.right + 6, list.top + 16);
  AddPlacedSprite(writer, knob, One(Fill(16, 24, 0xFFB0B0B0u, 0xFF404040u, 1)));
}

// The maker's animation: the name brightening in over twelve frames, three
// seconds in all.
bool WriteSplash(const std::filesystem::path& path) {
  CArtSetWriter writer;
  std::vector<ArgbImage> frames;
  for (int i = 0; i < 12; ++i) {
    ArgbImage frame = Fill(640, 480, 0xFF000000u);
    const uint32_t level = uint32_t(40 + 215 * i / 11);
    const uint32_t ink = 0xFF000000u | level << 16 | (level * 3 / 4) << 8 | (level / 4);
    for (int r = 0; r < 12 + 6 * i; ++r) {
      for (int a = 0; a < 360; a += 2) {
        const double angle = a * 3.14159265358979 / 180.0;
        const int x = 320 + int(r * std::cos(angle)), y = 200 + int(r * std::sin(angle) * 0.6);
        if (r > 6 * i + 6) frame.At(x, y) = ink;
      }
    }
    Caption(frame, "Quorlwick Games", 40, ink, 320, 330, true);
    frames.push_back(std::move(frame));
  }
  AddPlacedSprite(writer, "movie", frames, 0, 0, 250.0f);
  return writer.Write(path.string(), "Varnholt art set: maker's splash");
}

bool WriteMainMenu(const std::filesystem::path& path) {
  CArtSetWriter writer;
  AddPlacedSprite(writer, "Background", One(Page(800, 600, 0xFF6A3A20u, "VARNHOLT", {})));
  const char* buttons[][2] = {{"Play", "Play"},       {"Settings", "Settings"}, {"Update", "Update"},
                              {"Credits", "Credits"}, {"Pellow", "Pellow"},     {"Quit", "Quit"}};
  for (int i = 0; i < 6; ++i)
    AddPlacedSprite(writer, buttons[i][0], Button(240, 44, buttons[i][1], 0xFF8A4A24u), 280, 170 + 60 * i);
  return writer.Write(path.string(), "Varnholt art set: main menu");
}

bool WritePlaySelect(const std::filesystem::path& path) {
  CArtSetWriter writer;
  AddPlacedSprite(writer, "Background", One(Page(640, 400, 0xFF3A4A6Au, "Choose how to play", {})));
  AddPlacedSprite(writer, "Challenge", Button(240, 80, "Challenges (C)", 0xFF3A6A3Au), 50, 120);
  AddPlacedSprite(writer, "InstantAction", Button(240, 80, "Instant Action (I)", 0xFF6A5A2Au), 350, 120);
  AddPlacedSprite(writer, "Back", Button(200, 44, "Back", 0xFF6A2A2Au), 220, 300);
  return writer.Write(path.string(), "Varnholt art set: play-mode choice");
}

bool WriteSelectProfile(const std::filesystem::path& path) {
  CArtSetWriter writer;
  const PanelRect list{388, 142, 731, 345};
  AddPlacedSprite(writer, "Background",
                  One(Page(800, 600, 0xFF2A4A5Au, "Who is playing?", {list, {54, 107, 336, 507}})));
  AddPlacedSprite(writer, "NewProfile", Button(166, 38, "New (N)", 0xFF3A6A3Au), 388, 362);
  AddPlacedSprite(writer, "DeleteProfile", Button(166, 38, "Delete", 0xFF6A2A2Au), 565, 362);
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back", 0xFF6A2A2Au), 54, 530);
  AddPlacedSprite(writer, "Start", Button(170, 44, "Start", 0xFF3A6A3Au), 561, 530);
  ListSprites(writer, list, "hilite", "DownArrow", "UpArrow", "scrollBknd", "nub");
  ArgbImage dialog = Fill(370, 170, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(dialog, "Type your name", 20, 0xFFFFFFFFu, 185, 30, true);
  for (int y = 83; y <= 110; ++y) {
    for (int x = 48; x <= 321; ++x)
      dialog.At(x, y) = (y == 83 || y == 110 || x == 48 || x == 321) ? 0xFFF1782Fu : 0xFF0A0E12u;
  }
  AddPlacedSprite(writer, "ProfileBackground", One(dialog));
  AddPlacedSprite(writer, "OK", Button(110, 34, "OK", 0xFF3A6A3Au), 60, 124);
  AddPlacedSprite(writer, "Cancel", Button(110, 34, "Cancel", 0xFF6A2A2Au), 200, 124);
  AddPlacedSprite(writer, "Cursor", {Fill(2, 20, 0xFFFFFFFFu), Fill(2, 20, 0x00000000u)}, 0, 0, 400.0f);
  ArgbImage sure = Fill(360, 160, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(sure, "Delete this profile?", 20, 0xFFFFFFFFu, 180, 36, true);
  AddPlacedSprite(writer, "SureBackground", One(sure));
  AddPlacedSprite(writer, "Yes", Button(110, 34, "Yes", 0xFF6A2A2Au), 60, 100);
  AddPlacedSprite(writer, "No", Button(110, 34, "No", 0xFF3A6A3Au), 190, 100);
  return writer.Write(path.string(), "Varnholt art set: profile page and dialogs");
}

bool WriteChallengeList(const std::filesystem::path& path) {
  CArtSetWriter writer;
  const PanelRect list{388, 143, 731, 461};
  AddPlacedSprite(
      writer, "Background",
      One(Page(800, 600, 0xFF4A3A5Au, "Challenges", {list, {56, 109, 336, 342}, {69, 384, 324, 505}})));
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back", 0xFF6A2A2Au), 56, 530);
  AddPlacedSprite(writer, "Start", Button(170, 44, "Start", 0xFF3A6A3Au), 561, 530);
  AddPlacedSprite(writer, "LeftArrow", Button(44, 30, "<", 0xFF5A5A7Au), 388, 100);
  AddPlacedSprite(writer, "RightArrow", Button(44, 30, ">", 0xFF5A5A7Au), 687, 100);
  AddPlacedSprite(writer, "LeftArrowEnd", One(Fill(44, 30, 0xFF303038u, 0xFF505058u, 2)), 388, 100);
  AddPlacedSprite(writer, "RightArrowEnd", One(Fill(44, 30, 0xFF303038u, 0xFF505058u, 2)), 687, 100);
  ListSprites(writer, list, "Highlight", "DownArrow", "UpArrow", "ScrollBack", "Nub");
  return writer.Write(path.string(), "Varnholt art set: challenge list");
}

bool WriteInstantAction(const std::filesystem::path& path) {
  CArtSetWriter writer;
  AddPlacedSprite(
      writer, "Background",
      One(Page(800, 600, 0xFF5A4A2Au, nullptr,
               {{85, 183, 305, 414}, {470, 379, 674, 402}, {94, 115, 297, 146}, {396, 66, 754, 314}})));
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back", 0xFF6A2A2Au), 56, 540);
  AddPlacedSprite(writer, "Start", Button(170, 44, "Start", 0xFF3A6A3Au), 574, 540);
  const struct {
    const char* name;
    const char* text;
    int x, y;
  } arrows[] = {{"LeftArrow", "<", 370, 466},      {"RightArrow", ">", 730, 466},
                {"SeedLeftArrow", "<", 430, 376},  {"SeedRightArrow", ">", 680, 376},
                {"SeasonLeftArrow", "<", 50, 115}, {"SeasonRightArrow", ">", 304, 115}};
  for (const auto& a : arrows) AddPlacedSprite(writer, a.name, Button(36, 28, a.text, 0xFF5A5A7Au), a.x, a.y);
  AddPlacedSprite(writer, "SeasonLeftArrowEnd", One(Fill(36, 28, 0xFF303038u, 0xFF505058u, 2)), 50, 115);
  AddPlacedSprite(writer, "SeasonRightArrowEnd", One(Fill(36, 28, 0xFF303038u, 0xFF505058u, 2)), 304, 115);
  AddPlacedSprite(writer, "Pick", Button(140, 36, "Pick", 0xFF7A6A2Au), 500, 500);
  AddPlacedSprite(writer, "Nub", One(Fill(18, 18, 0xFFF1782Fu, 0xFF402010u, 2)));
  return writer.Write(path.string(), "Varnholt art set: instant action");
}

bool WriteExitMenu(const std::filesystem::path& path) {
  CArtSetWriter writer;
  ArgbImage panel = Fill(300, 240, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(panel, "Paused", 22, 0xFFFFFFFFu, 150, 12, true);
  AddPlacedSprite(writer, "background", One(panel));
  AddPlacedSprite(writer, "close", Button(220, 44, "Resume (Esc)", 0xFF3A6A3Au), 40, 60);
  AddPlacedSprite(writer, "retry", Button(220, 44, "Retry", 0xFF6A5A2Au), 40, 116);
  AddPlacedSprite(writer, "exit", Button(220, 44, "Exit", 0xFF6A2A2Au), 40, 172);
  return writer.Write(path.string(), "Varnholt art set: exit menu");
}

bool WriteAreYouSure(const std::filesystem::path& path) {
  CArtSetWriter writer;
  ArgbImage panel = Fill(360, 160, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(panel, "Quit this scenario?", 20, 0xFFFFFFFFu, 180, 36, true);
  AddPlacedSprite(writer, "AreYouSure", One(panel));
  AddPlacedSprite(writer, "Yes", Button(110, 34, "Yes", 0xFF6A2A2Au), 60, 100);
  AddPlacedSprite(writer, "No", Button(110, 34, "No", 0xFF3A6A3Au), 190, 100);
  return writer.Write(path.string(), "Varnholt art set: quit dialog");
}

}  // namespace

bool WriteShellArt(const std::string& dataFolder) {
  // One folder "ui" whatever spelling the screens use: names are found
  // without regard to case.
  const std::filesystem::path shell = std::filesystem::path(dataFolder) / "ui" / "shell";
  const std::filesystem::path inGame = std::filesystem::path(dataFolder) / "ui" / "ingameui";
  bool ok = WriteSplash(shell / "splash" / "quorlsplash.bin");
  ok = WriteMainMenu(shell / "main" / "main.bin") && ok;
  ok = WritePlaySelect(shell / "playselect" / "playselect.bin") && ok;
  ok = WriteSelectProfile(shell / "selectprofile" / "selectprofile.bin") && ok;
  ok = WriteChallengeList(shell / "challenge" / "challenge.bin") && ok;
  ok = WriteInstantAction(shell / "instantaction" / "instantaction.bin") && ok;
  ok = WriteExitMenu(inGame / "exitmenu" / "exitmenu.bin") && ok;
  ok = WriteAreYouSure(inGame / "areyousurescreen" / "areyousurescreen.bin") && ok;
  return ok;
}

}  // namespace vnmake
