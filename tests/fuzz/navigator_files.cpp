// Arbitrary files in an edit profile's folder (and a sub-folder): the
// navigator lists those whose first word is the profile's type, and each
// listed file is opened as Edit opens it: read, parsed into a new value of
// the type and shown as the parameter editor's tree, then released.
// Inputs are split into up to four files at 0xFF bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Services.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "editors/paramedit/EditNavigator.h"
#include "editors/paramedit/ParamEditor.h"
#include "framework/world/EditProfile.h"
#include "framework/world/GameWorld.h"

namespace {

constexpr const char* kFolder = "data/fuzz/";

struct Scratch {
  Scratch() {
    char folder[] = "/tmp/vn-fuzz-navigator-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    InstallProgramServices();
    SetWorldEditProfileSource([](EditProfileList& profiles) {
      profiles.push_back(std::make_unique<CEditProfile>("Fuzz", "ini", "CreatureConstants", kFolder));
    });
    world = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, false);
    // Without its screen the navigator is marked dead but keeps its lists;
    // the world is never ticked, so it stays.
    world->AddLayer(std::make_unique<CEditNavigator>().release());
    navigator = CEditNavigator::GetInstance();
  }
  std::unique_ptr<CGameWorld> world;
  CEditNavigator* navigator = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (scratch.navigator == nullptr) std::abort();
  std::error_code error;
  std::filesystem::remove_all("data/fuzz", error);
  std::filesystem::create_directories("data/fuzz/sub", error);
  size_t start = 0;
  for (int part = 0; part < 4 && start <= size; ++part) {
    size_t end = start;
    while (end < size && data[end] != 0xFF) ++end;
    const std::string name = std::string(kFolder) + (part % 2 != 0 ? "sub/" : "") + "f" + std::to_string(part) + ".ini";
    ReplaceFileContents(name.c_str(), data + start, uint32_t(end - start));
    start = end + 1;
  }
  scratch.navigator->ListFiles();
  CParamManager* manager = GetParamManager();
  CParamDef* type = FindParamType("CreatureConstants");
  for (const std::string& file : scratch.navigator->GetFiles()) {
    const std::string path = std::string(kFolder) + file;
    uint32_t length = 0;
    std::unique_ptr<char[]> text = LoadFileToBuffer(path.c_str(), &length);
    void* value = text != nullptr ? manager->ReadParamText(type, text.get(), false) : nullptr;
    CParamEditor editor;
    editor.EditEntry(value != nullptr ? type : nullptr, value, path.c_str());
    std::string written;
    if (value != nullptr) manager->WriteParamLine(type, value, written);
    editor.EditEntry(nullptr, nullptr, "");
    if (value != nullptr) type->ReleaseParamValue(&value);
  }
  return 0;
}
