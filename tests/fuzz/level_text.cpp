// Feeds arbitrary bytes to the world as a level's settings file and loads
// the level from it in a scratch folder that holds a tiny height layer, a
// ground map and a ground-type file for the text to name (no plants), then
// runs a tick and closes the level. Whatever the text, the load ends and the
// level closes cleanly.
//
// Every text is read behind two lines that name the tiny terrain and its
// size: the first of a key counts, so the level always stands on a few
// metres of ground. A text without terrain would get the navigation grid's
// default of 201 by 201 squares, whose building takes a minute under the
// fuzzer; the patch count and every other key stay the text's own.
//
// Three things are kept out of the text's reach: a missing environment mesh
// ends the program on purpose ("NumTerrainMeshes"), and the level's folder
// and file names stay inside the scratch folder (no folder key, no path
// separators), so that the load writes its caches nowhere else.

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Services.h"
#include "core/files/FileUtils.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "platform/gfx/image/ImageFiles.h"
#include "rules/VarnholtWorld.h"

namespace {

CVarnholtWorld* g_World = nullptr;

void WriteFile(const char* name, const void* bytes, size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return;
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);
}

void WriteImage(const char* name, uint32_t width, uint32_t height, uint32_t seed) {
  plat::gfx::image::Image image;
  if (!image.Allocate(width, height, plat::gfx::Format::A8R8G8B8)) return;
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t((i * 37 + seed) ^ (i >> 5));
  std::vector<uint8_t> bytes;
  if (plat::gfx::image::WriteTga(image, &bytes)) WriteFile(name, bytes.data(), bytes.size());
}

// Every case-blind occurrence of the word gets its first letter changed.
void Defuse(std::string& text, const char* word) {
  const size_t length = std::char_traits<char>::length(word);
  for (size_t at = 0; at + length <= text.size(); ++at) {
    size_t k = 0;
    while (k < length && std::tolower(static_cast<unsigned char>(text[at + k])) ==
                             std::tolower(static_cast<unsigned char>(word[k])))
      ++k;
    if (k == length) text[at] = '#';
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-leveltext-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  WriteImage("height.tga", 9, 9, 1);
  WriteImage("ground.tga", 4, 4, 2);
  const std::string ground =
      "[General]\nNumTextureSets = 1\n[TextureSet01]\nMapColor = 0, 0, 0\nMaterialType = 1\n";
  WriteFile("ground.ini", ground.data(), ground.size());
  InstallProgramServices();
  g_World = new CVarnholtWorld(nullptr, nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::char_traits<char>::length(text.c_str()));
  Defuse(text, "NumTerrainMeshes");
  Defuse(text, "AuxillaryFolder");
  for (char& c : text)
    if (c == '/' || c == '\\') c = '_';
  text = "ProceduralTerrain = height.tga\nPatchDimensions = 32, 32, 8\n" + text;
  // The world loads a level by its file's name, as the game does.
  WriteFile("level.ini", text.data(), text.size());
  // The read cache knows a file by its name alone: without this every run
  // would read the first run's bytes.
  DropCachedFile("level.ini");
  g_World->LoadLevel("level.ini", nullptr);
  g_World->Tick(0.033f);
  g_World->CloseLevel(true);
  return 0;
}
