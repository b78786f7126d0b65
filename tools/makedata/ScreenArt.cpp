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

// A frame of one image placed at (x, y) from the sprite's position, hit
// inside its own rectangle.
ArtFrame PlacedFrame(CArtSetWriter& writer, const ArgbImage& image, int x, int y, float duration = 100.0f) {
  ArtFrame frame;
  frame.duration = duration;
  frame.bounds[0] = x;
  frame.bounds[1] = y;
  frame.bounds[2] = x + image.width - 1;
  frame.bounds[3] = y + image.height - 1;
  const int chunk = writer.AddChunk(image);
  if (chunk >= 0) frame.rects.push_back(writer.WholeChunk(chunk, x, y));
  return frame;
}

void AddSprite(CArtSetWriter& writer, const char* name, const std::vector<ArgbImage>& frames, int x = 0,
               int y = 0, float duration = 100.0f) {
  ArtSpriteDef sprite{name, {}};
  for (const ArgbImage& image : frames) sprite.frames.push_back(PlacedFrame(writer, image, x, y, duration));
  writer.AddSprite(std::move(sprite));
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
  AddSprite(writer, "Backdrop", {Shaded(720, 500, 0xFF3A5A78u, 0xFFF1782Fu)});
  AddSprite(writer, "close_button", ButtonFrames(28, 28, 0xFFA03020u), 680, 12);
  return writer.Write(path.string(), "Varnholt art set: objective panel");
}

bool WriteVictoryArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  const uint32_t rankColours[] = {0xFF40506Au, 0xFF4A6A40u, 0xFF6A5A30u, 0xFF703030u};
  std::vector<ArgbImage> backdrops;
  for (uint32_t colour : rankColours) backdrops.push_back(Shaded(640, 480, colour, 0xFFD0B040u));
  AddSprite(writer, "Backdrop", backdrops);
  const char* names[] = {"Crew", "Firefighter", "Crewboss", "Incident"};
  for (int rank = 1; rank <= 4; ++rank) AddSprite(writer, names[rank - 1], EmblemFrames(rank), 0, 0, 150.0f);
  return writer.Write(path.string(), "Varnholt art set: promotion screen");
}

bool WriteResultsArt(const std::filesystem::path& path) {
  CArtSetWriter writer;
  // Frame 0 for instant action, frame 1 for a challenge.
  AddSprite(writer, "Backdrop",
            {Shaded(720, 590, 0xFF40566Au, 0xFFF1782Fu), Shaded(720, 590, 0xFF504060u, 0xFFF1782Fu)});
  // The buttons carry their places on the screen, below the lists.
  AddSprite(writer, "quit_button", ButtonFrames(150, 30, 0xFF803028u), 30, 552);
  AddSprite(writer, "retry_button", ButtonFrames(150, 30, 0xFF806028u), 285, 552);
  AddSprite(writer, "continue_button", ButtonFrames(150, 30, 0xFF307028u), 540, 552);
  AddSprite(writer, "bar", BarFrames());
  AddSprite(writer, "life", {Panel(36, 36, 0xFFE0C0A0u, 0xFF603020u)});
  AddSprite(writer, "building", {Panel(36, 36, 0xFF909090u, 0xFF402010u)});
  // The list and scroll bar sprites of the toolkit's lists.
  AddSprite(writer, "Highlight", {Panel(300, 22, 0xFF506070u, 0xFFF1782Fu, 1)});
  AddSprite(writer, "UpArrow", ButtonFrames(16, 16, 0xFF808080u));
  AddSprite(writer, "DownArrow", ButtonFrames(16, 16, 0xFF808080u), 0, 200);
  AddSprite(writer, "ScrollBack", {Panel(16, 184, 0xFF303030u, 0xFF606060u, 1)}, 0, 16);
  AddSprite(writer, "Nub", {Panel(16, 24, 0xFFB0B0B0u, 0xFF404040u, 1)});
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
    AddSprite(writer, backdrops[i], {Shaded(sizes[i].width, sizes[i].height, 0xFF5A3A28u, 0xFF000000u)});
    const uint32_t tipColours[] = {0xFF305070u, 0xFF507030u, 0xFF703050u};
    std::vector<ArgbImage> tipFrames;
    for (uint32_t colour : tipColours)
      tipFrames.push_back(Panel(sizes[i].width / 2, 60, colour, 0xFFFFFFFFu));
    AddSprite(writer, tips[i], tipFrames, sizes[i].width / 4, sizes[i].height / 8);
  }
  // One frame a display width: a match head, lit when the rules are set up.
  std::vector<ArgbImage> match;
  for (int i = 0; i < 3; ++i) match.push_back(Panel(16 + 8 * i, 16 + 8 * i, 0xFFFF8020u, 0xFF801000u));
  AddSprite(writer, "Match", match);
  return writer.Write(path.string(), "Varnholt art set: demo load screen");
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
  return ok;
}

}  // namespace vnmake
