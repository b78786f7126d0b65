// The 2D toolkit's data: GetText look-ups over the demo's string tables;
// loading a 4 MB art set read in pieces and mapped; drawing 200 sprites into
// an 800 x 600 16-bit surface.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "platform/fs/FileSystem.h"
#include "render/device/SurfaceLock.h"
#include "tests/support/ArtSetFixture.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/StringTable.h"

namespace {

// Truncation replaces a file of the same name, and the stream closes on return, so the caller can
// load the path straight away.
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A disc of opaque and partly covered texels in a square chunk.
vntest::FixtureChunk Disc(int size) {
  vntest::FixtureChunk chunk{size, size, std::vector<uint32_t>(size_t(size) * size, 0), 16};
  // The radius is a little under half the side, which leaves a margin round the disc: for size 48,
  // r is 21.6 about a centre at 24.
  const float r = size * 0.45f, c = size * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d2 = (x - c) * (x - c) + (y - c) * (y - c);
      // Squared distances are compared, so no root is needed. For size 48 alpha is 255 out to
      // about 19.3 texels, 128 from there to 21.6, and 0 beyond.
      const uint32_t alpha = d2 < r * r * 0.8f ? 255u : (d2 < r * r ? 128u : 0u);
      chunk.argb[size_t(y) * size + x] = alpha << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40;
    }
  return chunk;
}

// About 4 MB: thirteen 256 x 256 chunks, a sprite of one frame each.
const std::string& LargeArtSet() {
  // The set is built and written on the first call only; both variants of the load benchmark then
  // open the same file.
  static const std::string path = [] {
    vntest::FixtureArt art;
    for (int c = 0; c < 13; ++c) {
      art.chunks.push_back(Disc(256));
      vntest::FixtureFrame frame;
      // The chunk was pushed above, so index c already names an existing chunk when its rectangle
      // is asked for.
      frame.rects.push_back(vntest::WholeChunk(art, c));
      art.sprites.push_back({"Big" + std::to_string(c), {frame}});
    }
    const std::string file = vnbench::Folder() + "/large.bin";
    WriteFile(file, vntest::BuildFixtureArt(art));
    return file;
  }();
  return path;
}

void BM_GetTextOverDemoTables(benchmark::State& state) {
  CStringTable table;
  // The path starts from the executable's folder, so the working directory does not matter here.
  const std::string folder = plat::fs::GetExecutableFolder() + "/../data/ui/";
  for (const char* name : {"UI_Text", "Shell_Text", "Fuel_Text", "Challenge_Ingame_Desc", "Challenge_Desc",
                           "Challenge_Name", "Challenge_Win", "Challenge_Lose", "Challenge_Ending", "Random_Name",
                           "Random_Desc", "Random_IngameDesc"})
    table.Load((folder + name + ".eng").c_str(), false);
  const char* keys[] = {"Challenge",          "RPassed",       "RFail",       "Result New High Score",
                        "Acres Saved",        "Young Trees",   "N_A",         "CHALLENGE_TUTORIAL_NAME",
                        "CHALLENGE_SCENARIO_ORDERS", "ExplosionOccurred", "water bomber", "Mature Trees"};
  // The test is on the combined count, so it trips only when no table gave an entry. Skipping
  // before the loop means the loop below runs no iterations.
  if (table.GetEntryCount() == 0) state.SkipWithError("the demo tables are not in ../data/ui");
  for (auto _ : state) {
    for (const char* key : keys) benchmark::DoNotOptimize(table.GetText(key));
  }
  // One iteration makes twelve look-ups, so the reported rate is per look-up.
  state.SetItemsProcessed(state.iterations() * int64_t(std::size(keys)));
}
BENCHMARK(BM_GetTextOverDemoTables);

void BM_LoadArtSet(benchmark::State& state) {
  const std::string& path = LargeArtSet();
  const bool mapped = state.range(0) != 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // A fresh set in each iteration puts opening, creating one sprite and tearing down inside the
    // measured time.
    CArtSet art;
    const bool ok = mapped ? art.MemoryMap(path.c_str(), false) : art.Load(path.c_str(), false);
    if (!ok) state.SkipWithError("the art set did not load");
    bytes += int64_t(art.GetImageSize());
    // Big12 is the last of the thirteen sprites written, Big0 to Big12.
    benchmark::DoNotOptimize(art.CreateSprite("Big12"));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_LoadArtSet)->Arg(0)->Arg(1)->ArgName("mapped")->Unit(benchmark::kMillisecond);

void BM_Draw200Sprites(benchmark::State& state) {
  vntest::FixtureArt art;
  for (int c = 0; c < 8; ++c) {
    // Eight sizes, from 48 to 104 texels a side.
    art.chunks.push_back(Disc(48 + 8 * c));
    vntest::FixtureFrame frame;
    frame.rects.push_back(vntest::WholeChunk(art, c));
    art.sprites.push_back({"S" + std::to_string(c), {frame}});
  }
  const std::string path = vnbench::Folder() + "/sprites.bin";
  WriteFile(path, vntest::BuildFixtureArt(art));
  CArtSet set;
  if (!set.Load(path.c_str(), false)) state.SkipWithError("the art set did not load");
  std::vector<CSprite*> sprites;
  for (int i = 0; i < 200; ++i) {
    CSprite* sprite = set.CreateSprite(("S" + std::to_string(i % 8)).c_str());
    // A failed creation ends the list early; the item count below uses the list's real length.
    if (sprite == nullptr) break;
    // A fixed scatter, the same in every run: x goes from -20 up to at most 759 and y from -20 up
    // to at most 569. Sprite 9, for instance, gets x = 873 % 780 - 20 = 73.
    sprite->m_PosX = float((i * 97) % 780) - 20.0f;
    sprite->m_PosY = float((i * 53) % 590) - 20.0f;
    sprites.push_back(sprite);
  }
  std::vector<uint16_t> pixels(800 * 600, 0);
  CSurfaceLock lock;
  // The lock only borrows the buffer, which must stay in place until the last draw.
  lock.m_Pixels = pixels.data();
  lock.m_Width = 800;
  lock.m_Height = 600;
  // Bytes per row: 800 pixels of 2 bytes. It has to follow any change of width or depth.
  lock.m_Pitch = 1600;
  lock.m_BitsPerPixel = 16;
  // Bits 5 to 10, the six green bits of a 5-6-5 pixel.
  lock.m_GreenMask = 0x7E0;
  for (auto _ : state) {
    for (CSprite* sprite : sprites) sprite->DrawAtOrigin(&lock);
    // Nothing reads the pixels back, so this keeps the compiler from dropping the writes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sprites.size()));
}
BENCHMARK(BM_Draw200Sprites)->Unit(benchmark::kMicrosecond);

}  // namespace
