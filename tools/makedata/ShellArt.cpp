// The front end's art sets: the maker's splash animation, the main menu, the
// play-mode choice, the profile page with its two dialogs, the challenge and
// instant-action lists, the options, the credits, the mascot's menus and
// picture pages, and the in-game exit menu and quit dialog. Pages
// whose buttons stand at the screen's corner are laid out on 800 x 600, the
// display mode of the menus; dialogs are small panels centred on the screen.
// Flat shapes with their captions drawn in, so a player can read every
// button.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/makedata/ArtSetWriter.h"
#include "tools/makedata/ArtText.h"
#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {

// The image starts filled throughout and the border is then painted over it. With the default
// borderWidth of 0 the border test fails for each pixel, so the border colour is ignored and the
// image stays one flat colour.
ArgbImage Fill(int width, int height, uint32_t fill, uint32_t border = 0, int borderWidth = 0) {
  ArgbImage image{width, height, std::vector<uint32_t>(size_t(width) * height, fill)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The four tests give a border of equal width on all sides: at width 300 and borderWidth 3
      // it takes columns 0 to 2 and 297 to 299. It lies inside the image, so the sprite's size
      // does not change.
      if (x < borderWidth || y < borderWidth || x >= width - borderWidth || y >= height - borderWidth)
        image.At(x, y) = border;
    }
  }
  return image;
}

// Draws a caption in the colour, its top-left at (x, y); centred on x when
// asked. Without a font the image stays as it is.
void Caption(ArgbImage& image, const char* text, int emPixels, uint32_t colour, int x, int y, bool centred) {
  DrawText(image, text, emPixels, colour, x, y, centred);
}

// A button's looks for its states: normal, under the pointer, pressed.
std::vector<ArgbImage> Button(int width, int height, const char* text, uint32_t fill) {
  // The pressed face is the fill at half brightness. The mask clears the lowest bit of each
  // channel first, so that the shift cannot carry it into the channel below, and the alpha is put
  // back afterwards: 0xFF8A4A24 becomes 0xFF452512.
  std::vector<ArgbImage> frames = {
      Fill(width, height, fill, 0xFF202020u, 2), Fill(width, height, fill, 0xFFFFFFFFu, 2),
      Fill(width, height, 0xFF000000u | ((fill & 0xFEFEFEu) >> 1), 0xFFFFFFFFu, 2)};
  // The caption size follows the height in steps: a 44-pixel button gets 20, a 34-pixel one 16 and
  // a 16-pixel scroll arrow 12. The limits are exclusive, so a height of exactly 36 still gets 16.
  const int em = height > 36 ? 20 : height > 24 ? 16 : 12;
  for (ArgbImage& frame : frames) CentreText(frame, text, em, 0xFFFFFFFFu);
  return frames;
}

// A button's looks with an arrow; the end look (no further to go) a dim
// arrow on a dark face.
std::vector<ArgbImage> ArrowButton(int width, int height, ArrowWay way, uint32_t fill) {
  // The empty caption leaves the three faces bare, and the arrow is then drawn on top of each, so
  // arrow buttons keep the same state order and border colours as captioned ones.
  std::vector<ArgbImage> frames = Button(width, height, "", fill);
  for (ArgbImage& frame : frames) DrawArrow(frame, way, 0xFFFFFFFFu);
  return frames;
}
// Returns a single image, not three states, because an arrow at its end has no hover or pressed
// look. Callers wrap it with One and place it at the size and position of the live arrow, so the
// two can be exchanged without a jump.
ArgbImage ArrowEnd(int width, int height, ArrowWay way) {
  ArgbImage image = Fill(width, height, 0xFF303038u, 0xFF505058u, 2);
  DrawArrow(image, way, 0xFF78787Eu);
  return image;
}

// A page backdrop: a dark gradient with a title and panels where the page
// puts its lists and texts.
struct PanelRect {
  // All four edges are inclusive: a list from 388 to 731 is 344 pixels wide. Code that derives a
  // width or height from them must add 1.
  int left, top, right, bottom;
};
// Paints in three layers, each over the last: the gradient, the panels, then the title. The title
// may be null for pages that draw their own or have none.
ArgbImage Page(int width, int height, uint32_t tint, const char* title,
               const std::vector<PanelRect>& panels) {
  ArgbImage image = Fill(width, height, 0xFF000000u);
  for (int y = 0; y < height; ++y) {
    // The amount taken off each channel grows from 0 in the top row to 109 in the last row of a
    // 600-pixel page.
    const uint32_t shade = uint32_t(110 * y / height);
    uint32_t colour = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const uint32_t channel = (tint >> (8 * c)) & 0xFF;
      // The comparison stops the unsigned subtraction from wrapping round to a bright value. For
      // the tint 0xFF6A3A20 the blue channel, 32, reaches 0 at row 175 and stays there, while red
      // goes on darkening down to row 579.
      colour |= (channel > shade ? channel - shade : 0) << (8 * c);
    }
    for (int x = 0; x < width; ++x) image.At(x, y) = colour;
  }
  for (const PanelRect& p : panels) {
    // The drawn panel reaches 4 pixels past the rectangle on each side: 2 of dark margin and then
    // a 2-pixel orange frame. Sprites placed beside a panel have to allow for those 4 pixels.
    for (int y = p.top - 4; y <= p.bottom + 4; ++y) {
      for (int x = p.left - 4; x <= p.right + 4; ++x) {
        // The margin and frame can fall outside the page when a rectangle lies near its edge;
        // those pixels are skipped, since At would be given a position the image does not have.
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const bool edge = x < p.left - 2 || y < p.top - 2 || x > p.right + 2 || y > p.bottom + 2;
        image.At(x, y) = edge ? 0xFFF1782Fu : 0xFF141A22u;
      }
    }
  }
  if (title != nullptr) Caption(image, title, 34, 0xFFF1C040u, width / 2, 24, true);
  return image;
}

// Makes the frame list of a sprite that has just one look. The image is taken by value, so a
// caller may move a finished page in or pass a copy and keep its own.
std::vector<ArgbImage> One(ArgbImage image) {
  return {std::move(image)};
}

// The list sprites of a scrolling list, the bar right of the list.
void ListSprites(CArtSetWriter& writer, const PanelRect& list, const char* highlight, const char* down,
                 const char* up, const char* track, const char* knob) {
  // The add-one follows from the inclusive edges, so the highlight covers the full width of a list
  // row. The sprite names are parameters because the pages spell them differently, such as
  // "hilite" and "Highlight".
  const int width = list.right - list.left + 1;
  AddPlacedSprite(writer, highlight, One(Fill(width, 22, 0xFF405870u, 0xFFF1782Fu, 1)));
  // The bar starts 6 pixels right of the list's last column, which clears the frame Page draws up
  // to 4 pixels past it.
  AddPlacedSprite(writer, up, ArrowButton(16, 16, ArrowWay::kUp, 0xFF808080u), list.right + 6, list.top);
  AddPlacedSprite(writer, down, ArrowButton(16, 16, ArrowWay::kDown, 0xFF808080u), list.right + 6,
                  list.bottom - 15);
  // The track fills exactly what the two 16-pixel arrows leave. For a list from 142 to 345 the up
  // arrow takes rows 142 to 157, the track 172 rows from 158 to 329, and the down arrow 330 to
  // 345. The list's bottom must be more than 31 below its top, or the track would have no height.
  AddPlacedSprite(writer, track, One(Fill(16, list.bottom - list.top - 31, 0xFF303030u, 0xFF606060u, 1)),
                  list.right + 6, list.top + 16);
  // The knob and the highlight are given no place here, unlike the arrows and the track, whose
  // offsets come from the list's rectangle.
  AddPlacedSprite(writer, knob, One(Fill(16, 24, 0xFFB0B0B0u, 0xFF404040u, 1)));
}

// The maker's animation: the name brightening in over twelve frames, three
// seconds in all.
bool WriteSplash(const std::filesystem::path& path) {
  CArtSetWriter writer;
  std::vector<ArgbImage> frames;
  for (int i = 0; i < 12; ++i) {
    ArgbImage frame = Fill(640, 480, 0xFF000000u);
    // Runs from 40 in the first frame to exactly 255 in the last, where i is 11; a different frame
    // count needs a different divisor, or the level would miss or pass 255.
    const uint32_t level = uint32_t(40 + 215 * i / 11);
    // Green is three quarters and blue one quarter of the red level, so the hue stays a warm gold
    // while it brightens; the last frame's ink is 0xFFFFBF3F.
    const uint32_t ink = 0xFF000000u | level << 16 | (level * 3 / 4) << 8 | (level / 4);
    // Together with the test on r below, this leaves five rings a frame, 6 pixels further out each
    // time: radii 7 to 11 in the first frame and 73 to 77 in the last. The factor 0.6 flattens
    // them into ellipses, so the largest reaches about 46 pixels below its centre at row 200 and
    // stays clear of the name at 330.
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
  // The 250 is the time of one frame in milliseconds; twelve of them make the three seconds.
  AddPlacedSprite(writer, "movie", frames, 0, 0, 250.0f);
  return writer.Write(path.string(), "Varnholt art set: maker's splash");
}

bool WriteMainMenu(const std::filesystem::path& path) {
  CArtSetWriter writer;
  AddPlacedSprite(writer, "Background", One(Page(800, 600, 0xFF6A3A20u, "VARNHOLT", {})));
  // The first column is the sprite's name and stays fixed; the second is the caption drawn into
  // the image. Two captions go through ArtString, so the strings must have been loaded before this
  // runs.
  const std::string buttons[][2] = {{"Play", "Play"},
                                    {"Settings", ArtString("Shell_Options", "Options")},
                                    {"Update", "Update"},
                                    {"Credits", "Credits"},
                                    {"Pellow", "Pellow"},
                                    {"Quit", ArtString("Shell_Quit", "Quit")}};
  // The buttons are centred across, as (800 - 240) / 2 is 280, and stand 60 apart, which leaves 16
  // pixels between them. The count must match the table's rows.
  for (int i = 0; i < 6; ++i)
    AddPlacedSprite(writer, buttons[i][0].c_str(), Button(240, 44, buttons[i][1].c_str(), 0xFF8A4A24u), 280,
                    170 + 60 * i);
  return writer.Write(path.string(), "Varnholt art set: main menu");
}

bool WritePlaySelect(const std::filesystem::path& path) {
  CArtSetWriter writer;
  AddPlacedSprite(writer, "Background", One(Page(640, 400, 0xFF3A4A6Au, "Choose how to play", {})));
  // Named strings, not temporaries inside the calls, keep the text that c_str points to alive
  // while the buttons are drawn.
  const std::string challenges = ArtString("Shell_Challenges", "Challenges") + " (C)";
  const std::string instant = ArtString("Shell_InstantAction", "Instant Action") + " (I)";
  AddPlacedSprite(writer, "Challenge", Button(240, 80, challenges.c_str(), 0xFF3A6A3Au), 50, 120);
  AddPlacedSprite(writer, "InstantAction", Button(240, 80, instant.c_str(), 0xFF6A5A2Au), 350, 120);
  AddPlacedSprite(writer, "Back", Button(200, 44, "Back", 0xFF6A2A2Au), 220, 300);
  return writer.Write(path.string(), "Varnholt art set: play-mode choice");
}

bool WriteSelectProfile(const std::filesystem::path& path) {
  CArtSetWriter writer;
  // The same rectangle goes to Page and to ListSprites, so the panel's frame and the scroll bar
  // move together when it changes.
  const PanelRect list{388, 142, 731, 345};
  AddPlacedSprite(writer, "Background",
                  One(Page(800, 600, 0xFF2A4A5Au, "Who is playing?", {list, {54, 107, 336, 507}})));
  AddPlacedSprite(writer, "NewProfile", Button(166, 38, "New (N)", 0xFF3A6A3Au), 388, 362);
  AddPlacedSprite(writer, "DeleteProfile", Button(166, 38, "Delete", 0xFF6A2A2Au), 565, 362);
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back", 0xFF6A2A2Au), 54, 530);
  AddPlacedSprite(writer, "Start", Button(170, 44, "Start", 0xFF3A6A3Au), 561, 530);
  // After the highlight come the down arrow's name and then the up arrow's. Exchanging the two
  // would still compile but put each arrow's name on the other's picture and place.
  ListSprites(writer, list, "hilite", "DownArrow", "UpArrow", "scrollBknd", "nub");
  // The page and both dialogs share one art set, so each backdrop has its own name. The offsets of
  // OK and Cancel fit inside this 370 x 170 panel and are not page positions.
  ArgbImage dialog = Fill(370, 170, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(dialog, "Type your name", 20, 0xFFFFFFFFu, 185, 30, true);
  // The name field, 274 x 28 pixels with a one-pixel outline. Its inner rows, 84 to 109, leave
  // room for the 20-pixel cursor below.
  for (int y = 83; y <= 110; ++y) {
    for (int x = 48; x <= 321; ++x)
      dialog.At(x, y) = (y == 83 || y == 110 || x == 48 || x == 321) ? 0xFFF1782Fu : 0xFF0A0E12u;
  }
  AddPlacedSprite(writer, "ProfileBackground", One(dialog));
  AddPlacedSprite(writer, "OK", Button(110, 34, "OK", 0xFF3A6A3Au), 60, 124);
  AddPlacedSprite(writer, "Cancel", Button(110, 34, "Cancel", 0xFF6A2A2Au), 200, 124);
  // The second frame has zero alpha throughout, so playing the two frames in turn, 400
  // milliseconds each, makes the cursor blink.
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
      One(Page(800, 600, 0xFF4A3A5Au, ArtString("Shell_Challenges", "Challenges").c_str(), {list, {56, 109, 336, 342}, {69, 384, 324, 505}})));
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back", 0xFF6A2A2Au), 56, 530);
  AddPlacedSprite(writer, "Start", Button(170, 44, "Start", 0xFF3A6A3Au), 561, 530);
  AddPlacedSprite(writer, "LeftArrow", ArrowButton(44, 30, ArrowWay::kLeft, 0xFF5A5A7Au), 388, 100);
  AddPlacedSprite(writer, "RightArrow", ArrowButton(44, 30, ArrowWay::kRight, 0xFF5A5A7Au), 687, 100);
  // The end looks repeat the size and position of the live arrows above; change both pairs
  // together.
  AddPlacedSprite(writer, "LeftArrowEnd", One(ArrowEnd(44, 30, ArrowWay::kLeft)), 388, 100);
  AddPlacedSprite(writer, "RightArrowEnd", One(ArrowEnd(44, 30, ArrowWay::kRight)), 687, 100);
  ListSprites(writer, list, "Highlight", "DownArrow", "UpArrow", "ScrollBack", "Nub");
  return writer.Write(path.string(), "Varnholt art set: challenge list");
}

bool WriteInstantAction(const std::filesystem::path& path) {
  CArtSetWriter writer;
  // The title is null, so the page starts with just its gradient and four panels, and everything
  // else is drawn into it before it is handed over below.
  ArgbImage page = Page(800, 600, 0xFF5A4A2Au, nullptr,
                        {{85, 183, 305, 414}, {470, 379, 674, 402}, {94, 115, 297, 146}, {396, 66, 754, 314}});
  // The scenario slider between its arrows: a track with a mark for each of
  // the season's nine scenarios, where the nub stops (426 + 33.5 each).
  Caption(page, "Scenario", 16, 0xFFF1C040u, 560, 440, true);
  for (int y = 481; y <= 486; ++y) {
    for (int x = 416; x <= 722; ++x) page.At(x, y) = (y == 481 || y == 486) ? 0xFF806040u : 0xFF141A22u;
  }
  for (int i = 0; i < 9; ++i) {
    // Multiplying before halving keeps the 33.5-pixel step from adding up rounding errors: the
    // marks fall at 435, 468, 502 and so on to 703. The 9 is half the nub's width of 18, so a mark
    // lies under the middle of a nub whose left edge is at 426 plus the step.
    const int x = 426 + (67 * i) / 2 + 9;
    for (int y = 477; y <= 490; ++y) page.At(x, y) = 0xFFB09070u;
  }
  // The move gives the page's pixels away, so all drawing into it has to come before this line.
  AddPlacedSprite(writer, "Background", One(std::move(page)));
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back", 0xFF6A2A2Au), 56, 540);
  AddPlacedSprite(writer, "Start", Button(170, 44, "Start", 0xFF3A6A3Au), 574, 540);
  const struct {
    const char* name;
    ArrowWay way;
    int x, y;
  } arrows[] = {{"LeftArrow", ArrowWay::kLeft, 370, 466},      {"RightArrow", ArrowWay::kRight, 730, 466},
                {"SeedLeftArrow", ArrowWay::kLeft, 430, 376},  {"SeedRightArrow", ArrowWay::kRight, 680, 376},
                {"SeasonLeftArrow", ArrowWay::kLeft, 50, 115}, {"SeasonRightArrow", ArrowWay::kRight, 304, 115}};
  for (const auto& a : arrows) AddPlacedSprite(writer, a.name, ArrowButton(36, 28, a.way, 0xFF5A5A7Au), a.x, a.y);
  // Here just the season arrows have an end look. Their places repeat the last two rows of the
  // table above and must follow any change there.
  AddPlacedSprite(writer, "SeasonLeftArrowEnd", One(ArrowEnd(36, 28, ArrowWay::kLeft)), 50, 115);
  AddPlacedSprite(writer, "SeasonRightArrowEnd", One(ArrowEnd(36, 28, ArrowWay::kRight)), 304, 115);
  AddPlacedSprite(writer, "Pick", Button(140, 36, "Pick", 0xFF7A6A2Au), 500, 500);
  AddPlacedSprite(writer, "Nub", One(Fill(18, 18, 0xFFF1782Fu, 0xFF402010u, 2)));
  return writer.Write(path.string(), "Varnholt art set: instant action");
}

bool WriteExitMenu(const std::filesystem::path& path) {
  CArtSetWriter writer;
  ArgbImage panel = Fill(300, 240, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(panel, "Paused", 22, 0xFFFFFFFFu, 150, 12, true);
  AddPlacedSprite(writer, "background", One(panel));
  // The three buttons are centred in the 300-pixel panel with 40 on each side, and stand 56 apart,
  // which leaves 12 pixels between them.
  AddPlacedSprite(writer, "close", Button(220, 44, "Resume (Esc)", 0xFF3A6A3Au), 40, 60);
  AddPlacedSprite(writer, "retry", Button(220, 44, "Retry", 0xFF6A5A2Au), 40, 116);
  AddPlacedSprite(writer, "exit", Button(220, 44, "Exit", 0xFF6A2A2Au), 40, 172);
  return writer.Write(path.string(), "Varnholt art set: exit menu");
}

bool WriteAreYouSure(const std::filesystem::path& path) {
  CArtSetWriter writer;
  // As wide as the exit menu: centred on an 800 x 600 screen it stays
  // clear of the display's right-hand panels.
  ArgbImage panel = Fill(300, 160, 0xFF24303Cu, 0xFFF1782Fu, 3);
  Caption(panel, "Quit this scenario?", 20, 0xFFFFFFFFu, 150, 36, true);
  AddPlacedSprite(writer, "AreYouSure", One(panel));
  // The two buttons leave 30 pixels at either side of the narrower panel: Yes covers columns 30 to
  // 139 and No 160 to 269.
  AddPlacedSprite(writer, "Yes", Button(110, 34, "Yes", 0xFF6A2A2Au), 30, 100);
  AddPlacedSprite(writer, "No", Button(110, 34, "No", 0xFF3A6A3Au), 160, 100);
  return writer.Write(path.string(), "Varnholt art set: quit dialog");
}

// A choice of the options page: its normal look, under the pointer, and
// chosen (lit).
std::vector<ArgbImage> Choice(int width, int height, const char* text) {
  // The third frame means chosen, not pressed as in Button, which is why it is brighter and not
  // darker.
  std::vector<ArgbImage> frames = {Fill(width, height, 0xFF2A3440u, 0xFF5A6470u, 2),
                                   Fill(width, height, 0xFF2A3440u, 0xFFFFFFFFu, 2),
                                   Fill(width, height, 0xFFC0601Eu, 0xFFFFE0A0u, 2)};
  // Caption centres across but takes y as the top of the text, so the height is centred by hand: a
  // 34-pixel choice puts its text at row 7.
  for (ArgbImage& frame : frames) Caption(frame, text, 15, 0xFFFFFFFFu, width / 2, (height - 19) / 2, true);
  return frames;
}

bool WriteOptions(const std::filesystem::path& path) {
  CArtSetWriter writer;
  ArgbImage page = Page(800, 600, 0xFF2A4A3Au, ArtString("Shell_Options", "Options").c_str(), {});
  const struct {
    const char* text;
    int y;
  } labels[] = {{"Screen size", 104}, {"Colours", 184}, {"Detail", 264}, {"Shadows", 344},
                {"Sound", 104},       {"Music", 184},   {"Ambient", 264}};
  // The index picks the column: the first four labels stand at 60 and the rest at 470. Adding a
  // label on the left means changing the 4 as well as the count.
  for (int i = 0; i < 7; ++i)
    Caption(page, labels[i].text, 18, 0xFFF1C040u, i < 4 ? 60 : 470, labels[i].y, false);
  AddPlacedSprite(writer, "background", One(std::move(page)));
  const struct {
    const char* name;
    const char* text;
    int x, y;
  } choices[] = {{"screen800", "800 x 600", 60, 130},    {"screen1024", "1024 x 768", 185, 130},
                 {"screen1280", "1280 x 960", 310, 130}, {"colorhigh", "16 bit", 60, 210},
                 {"colortrue", "32 bit", 185, 210},      {"detaillow", "Low", 60, 290},
                 {"detailmed", "Medium", 185, 290},      {"detailhigh", "High", 310, 290},
                 {"shadowmap", "Shadow maps", 60, 370},  {"shadowvertex", "Vertex shadows", 220, 370}};
  // The shadow choices have the longer captions.
  for (const auto& c : choices) {
    // The width is chosen by the name's prefix, so a new choice whose name starts with "shadow"
    // becomes wide too. Either way the columns keep a gap of 10: 60 + 115 to 185, and 60 + 150 to
    // 220.
    const int width = std::strncmp(c.name, "shadow", 6) == 0 ? 150 : 115;
    AddPlacedSprite(writer, c.name, Choice(width, 34, c.text), c.x, c.y);
  }
  // Thirteen steps a bar, silence first, each a little taller.
  const struct {
    // The precision in the format pads to two digits, giving names from "Sound00" to "Sound12".
    // The longest, "Ambient12", fits the 16-byte buffer with its terminator.
    const char* format;
    int y;
  } bars[] = {{"Sound%.2d", 130}, {"Music%.2d", 210}, {"Ambient%.2d", 290}};
  for (const auto& bar : bars) {
    for (int i = 0; i < 13; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), bar.format, i);
      // Heights run from 10 to 34 in steps of 2.
      const int height = 10 + 2 * i;
      std::vector<ArgbImage> frames = {Fill(18, height, 0xFF39424Cu, 0xFF5A6470u, 1),
                                       Fill(18, height, 0xFF39424Cu, 0xFFFFFFFFu, 1),
                                       Fill(18, height, 0xFFF1782Fu, 0xFFFFE0A0u, 1)};
      // Subtracting the height lines all the steps up along one bottom edge, 34 below the bar's y:
      // in the sound bar the first step starts at row 154 and the last at 130. A pitch of 22
      // leaves 4 pixels between the 18-pixel steps.
      AddPlacedSprite(writer, name, frames, 470 + 22 * i, bar.y + 34 - height);
    }
  }
  AddPlacedSprite(writer, "back", Button(200, 44, "Back (Enter)", 0xFF6A2A2Au), 300, 520);
  return writer.Write(path.string(), "Varnholt art set: options");
}

bool WriteCredits(const std::filesystem::path& path) {
  CArtSetWriter writer;
  ArgbImage page = Page(800, 600, 0xFF4A3A2Au, "Credits", {});
  // A light sheet under the field's black text.
  for (int y = 88; y <= 529; ++y) {
    for (int x = 62; x <= 737; ++x) {
      const bool edge = x < 65 || y < 91 || x > 734 || y > 526;
      page.At(x, y) = edge ? 0xFFF1782Fu : 0xFFEDE4CCu;
    }
  }
  AddPlacedSprite(writer, "Background", One(std::move(page)));
  AddPlacedSprite(writer, "Back", Button(170, 44, "Back (Esc)", 0xFF6A2A2Au), 315, 544);
  return writer.Write(path.string(), "Varnholt art set: credits");
}

// The mascot: a round face in a ranger's hat, drawn into the image at (cx, cy).
void Mascot(ArgbImage& image, int cx, int cy, int radius) {
  // Clips each pixel to the image, so the figure may reach over an edge.
  auto put = [&](int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.At(x, y) = colour;
  };
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      // Squared distances avoid a square root. With radius 60, pixels up to 3600 belong to the
      // face, and those from 3249, which is 57 squared, form its dark outline.
      const int d = x * x + y * y;
      if (d <= radius * radius)
        put(cx + x, cy + y, d >= (radius - 3) * (radius - 3) ? 0xFF3A2410u : 0xFFB07A48u);
    }
  }
  for (int side : {-1, 1}) {
    for (int y = -5; y <= 5; ++y) {
      for (int x = -5; x <= 5; ++x) {
        // Two round eyes of radius 5, a third of the radius to either side of the centre and a
        // sixth above it: for radius 60, at 20 across and 10 up.
        if (x * x + y * y <= 25) put(cx + side * radius / 3 + x, cy - radius / 6 + y, 0xFF101010u);
      }
    }
  }
  for (int x = -radius / 3; x <= radius / 3; ++x)
    put(cx + x, cy + radius / 3 + x * x / (radius / 2), 0xFF101010u);
  // The hat comes last because it covers the top of the face. Its rows run upwards from the brim
  // and lose 2 pixels on each side per row: for radius 60 the half width goes from 90 at 45 above
  // the centre to 52 at 64 above.
  for (int y = 0; y < radius / 3; ++y) {
    const int half = radius + radius / 2 - y * 2;
    for (int x = -half; x <= half; ++x) put(cx + x, cy - radius - y + radius / 4, 0xFF6A5A2Au);
  }
}

ArgbImage MascotPage(const char* title) {
  ArgbImage page = Page(800, 600, 0xFF3A5A2Au, title, {});
  // The hat spans columns 40 to 220 here, which leaves the column from 300 on free for the menus'
  // buttons.
  Mascot(page, 130, 170, 60);
  return page;
}

// Picture pages: a title and a few lines each.
struct PageText {
  // Holds plain pointers and copies no text, so the strings must outlive it; the tables below use
  // literals.
  const char* title;
  std::vector<const char*> lines;
};

// Each page becomes one frame of a single sprite, in the order given, so turning a page means
// showing the next frame.
std::vector<ArgbImage> TextPages(int width, int height, const std::vector<PageText>& pages) {
  std::vector<ArgbImage> frames;
  for (size_t n = 0; n < pages.size(); ++n) {
    ArgbImage frame = Fill(width, height, 0xFFEDE4CCu, 0xFFF1782Fu, 3);
    Caption(frame, pages[n].title, 26, 0xFF6A2A10u, width / 2, 24, true);
    int y = 90;
    // Lines are not wrapped, so each must fit the width as written. An empty line draws nothing
    // but still moves y down by 30, which makes the gap between paragraphs.
    for (const char* line : pages[n].lines) {
      Caption(frame, line, 18, 0xFF202020u, 40, y, false);
      y += 30;
    }
    const std::string number = std::to_string(n + 1) + " / " + std::to_string(pages.size());
    // A full 600-pixel page has its number at row 510, above the buttons that start at 545; a
    // 400-pixel memo has no buttons inside it and gets its number at 370.
    Caption(frame, number.c_str(), 14, 0xFF606060u, width / 2, height - (height >= 600 ? 90 : 30), true);
    frames.push_back(std::move(frame));
  }
  return frames;
}

bool WriteMascotMenus(const std::filesystem::path& shell) {
  bool ok = true;
  {
    // Each block has a writer of its own, because the menus are separate files that reuse sprite
    // names such as "Background" and "Back".
    CArtSetWriter writer;
    AddPlacedSprite(writer, "Background", One(MascotPage("Pellow's Corner")));
    const char* buttons[][2] = {{"History", "Pellow's history"},
                                {"Learn", "Learn with Pellow"},
                                {"Year", "Memos"},
                                {"Visit", "Visit the web site"},
                                {"Back", "Back (Esc)"}};
    for (int i = 0; i < 5; ++i)
      AddPlacedSprite(writer, buttons[i][0],
                      Button(260, 44, buttons[i][1], i == 4 ? 0xFF6A2A2Au : 0xFF4A6A2Au), 300, 150 + 64 * i);
    // Write stands before the && so that it runs even after an earlier failure; with ok first, one
    // failed file would stop the later ones from being written.
    ok = writer.Write((shell / "pellowmain" / "pellowmain.bin").string(), "Varnholt art set: mascot menu") &&
         ok;
  }
  {
    CArtSetWriter writer;
    AddPlacedSprite(writer, "Background", One(MascotPage("Pellow's History")));
    AddPlacedSprite(writer, "History", Button(260, 44, "How it began", 0xFF4A6A2Au), 300, 170);
    AddPlacedSprite(writer, "Story", Button(260, 44, "Pellow's story", 0xFF4A6A2Au), 300, 234);
    AddPlacedSprite(writer, "Back", Button(260, 44, "Back (Esc)", 0xFF6A2A2Au), 300, 420);
    ok = writer.Write((shell / "pellowhistory" / "pellowhistory.bin").string(),
                      "Varnholt art set: mascot history") &&
         ok;
  }
  {
    CArtSetWriter writer;
    AddPlacedSprite(writer, "Background", One(MascotPage("Learn with Pellow")));
    const char* buttons[][2] = {{"Could", "What could happen?"}, {"Good", "Good habits"},
                                {"Science", "Fire science"},     {"Who", "Who fights fires"},
                                {"Tool", "Tools of the trade"},  {"Back", "Back (Esc)"}};
    // The extra 30 sets Back apart from the lessons: it starts at 460, 46 pixels below the button
    // above it instead of the usual 16. Both tests on 5 refer to the table's last row.
    for (int i = 0; i < 6; ++i)
      AddPlacedSprite(writer, buttons[i][0],
                      Button(260, 44, buttons[i][1], i == 5 ? 0xFF6A2A2Au : 0xFF4A6A2Au), 300,
                      130 + 60 * i + (i == 5 ? 30 : 0));
    ok = writer.Write((shell / "pellowlearn" / "pellowlearn.bin").string(),
                      "Varnholt art set: mascot lessons") &&
         ok;
  }
  {
    CArtSetWriter writer;
    AddPlacedSprite(writer, "Background", One(MascotPage("Pellow's Memos")));
    AddPlacedSprite(writer, "Memo", Button(260, 44, "Read the memos", 0xFF4A6A2Au), 300, 200);
    AddPlacedSprite(writer, "Back", Button(260, 44, "Back (Esc)", 0xFF6A2A2Au), 300, 420);
    ok = writer.Write((shell / "pellowmemo" / "pellowmemo.bin").string(), "Varnholt art set: mascot memos") &&
         ok;
  }
  return ok;
}

// Shared by the topic pages and the memo page, so the buttons stand in the same place on both.
void PageButtons(CArtSetWriter& writer) {
  AddPlacedSprite(writer, "Prev", Button(150, 40, "< Prev", 0xFF4A6A2Au), 60, 545);
  AddPlacedSprite(writer, "Back", Button(150, 40, "Back (Esc)", 0xFF6A2A2Au), 325, 545);
  AddPlacedSprite(writer, "Next", Button(150, 40, "Next >", 0xFF4A6A2Au), 590, 545);
}

bool WriteMascotPages(const std::filesystem::path& shell) {
  bool ok = true;
  {
    // Each topic's sprite is a whole page, centred on the screen under the
    // three buttons at its foot.
    CArtSetWriter writer;
    // The sprite names match those of the topic buttons in the history and lesson menus, so a
    // topic added there needs a row here under the same name.
    const struct {
      const char* sprite;
      std::vector<PageText> pages;
    } topics[] = {
        {"History",
         {{"How it began",
           {"Long ago a badger cub was found", "beside a burnt trail, paws singed.", "",
            "Rangers nursed him back to health", "and named him Pellow."}},
          {"Growing up",
           {"Pellow grew up at the ranger station,", "watching crews head out each summer.", "",
            "He learned that most wildland fires", "are started by people."}}}},
        {"Story",
         {{"Pellow's story",
           {"Pellow travels to schools and fairs", "to tell children about fire safety.", "",
            "His message is simple:", "only you can stop careless fires."}},
          {"Pellow today",
           {"Today Pellow's hat is known", "in every forest of the land.", "", "When you see it, remember",
            "to take care with fire outdoors."}}}},
        {"Science",
         {{"The fire triangle",
           {"A fire needs three things:", "fuel, heat and air.", "", "Take away any one of them",
            "and the fire goes out."}},
          {"Wind and slope",
           {"Wind pushes flames onto new fuel.", "Fire climbs hills faster than it", "runs down them.", "",
            "Dry grass burns quickest of all."}}}},
        {"Tool",
         {{"Hand tools",
           {"Crews cut fire lines with shovels,", "rakes and axes down to bare soil.", "",
            "A fire line leaves the fire", "nothing more to burn."}},
          {"Engines and aircraft",
           {"Pump trucks spray water along roads.", "Helicopters and air tankers drop",
            "water and retardant from above."}}}},
        {"Good",
         {{"Good habits",
           {"Keep campfires small and in a ring.", "Never leave a fire alone.", "",
            "Drown it, stir it, and feel it:", "cold to the touch before you go."}}}},
        {"Could",
         {{"What could happen?",
           {"A spark from a mower in dry grass,", "a cigarette from a car window,", "",
            "an unwatched campfire in the wind:", "each can start a wildland fire."}}}},
        {"Who",
         {{"Who fights fires",
           {"Hand crews, engine crews, smoke", "jumpers and pilots work together.", "",
            "Lookouts spot the smoke first", "and call it in."}}}},
    };
    // The frame count varies by topic: "History" has two pages and "Good" one.
    for (const auto& t : topics) AddPlacedSprite(writer, t.sprite, TextPages(800, 600, t.pages));
    PageButtons(writer);
    ok = writer.Write((shell / "pellowgeneraldisplay" / "pellowgeneraldisplay.bin").string(),
                      "Varnholt art set: mascot topic pages") &&
         ok;
  }
  {
    CArtSetWriter writer;
    AddPlacedSprite(writer, "Background", One(Page(800, 600, 0xFF3A5A2Au, nullptr, {})));
    PageButtons(writer);
    // The memo lies above the buttons, clear of them.
    const std::vector<PageText> memos = {
        {"Memo: spring", {"Clear dead leaves from gutters and", "away from the walls of your home."}},
        {"Memo: summer", {"Check for fire bans before you camp.", "Keep water and a shovel close by."}},
        {"Memo: autumn", {"Burn garden waste only when allowed,", "and never on a windy day."}}};
    // The memo is centred across, with 80 on either side of its 640 pixels, and ends at row 459,
    // well above the buttons at 545.
    AddPlacedSprite(writer, "Memo", TextPages(640, 400, memos), 80, 60);
    ok = writer.Write((shell / "pellowmemodisplay" / "pellowmemodisplay.bin").string(),
                      "Varnholt art set: mascot memo pages") &&
         ok;
  }
  return ok;
}

}  // namespace

bool WriteShellArt(const std::string& dataFolder) {
  // One folder "ui" whatever spelling the screens use: names are found
  // without regard to case.
  const std::filesystem::path shell = std::filesystem::path(dataFolder) / "ui" / "shell";
  const std::filesystem::path inGame = std::filesystem::path(dataFolder) / "ui" / "ingameui";
  // Has to come before the writers, as the main menu, play-mode choice, challenge list and options
  // draw captions they get from ArtString.
  LoadArtStrings(dataFolder);
  bool ok = WriteSplash(shell / "splash" / "quorlsplash.bin");
  // The call stands before && ok throughout, so each set is attempted whatever happened to the
  // others. The result is true when all were written; after a failure the other files may still be
  // there.
  ok = WriteMainMenu(shell / "main" / "main.bin") && ok;
  ok = WritePlaySelect(shell / "playselect" / "playselect.bin") && ok;
  ok = WriteSelectProfile(shell / "selectprofile" / "selectprofile.bin") && ok;
  ok = WriteChallengeList(shell / "challenge" / "challenge.bin") && ok;
  ok = WriteInstantAction(shell / "instantaction" / "instantaction.bin") && ok;
  ok = WriteOptions(shell / "optionsmenu" / "optionsmenu.bin") && ok;
  ok = WriteCredits(shell / "creditsscreen" / "creditsscreen.bin") && ok;
  ok = WriteMascotMenus(shell) && ok;
  ok = WriteMascotPages(shell) && ok;
  ok = WriteExitMenu(inGame / "exitmenu" / "exitmenu.bin") && ok;
  ok = WriteAreYouSure(inGame / "areyousurescreen" / "areyousurescreen.bin") && ok;
  return ok;
}

}  // namespace vnmake
