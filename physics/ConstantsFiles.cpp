/*
 * Finds or creates the constants file named for a body and loads it through the resource table.
 * The name is tested first, then completed with the mesh's folder, and a missing file is written
 * before the load. The result therefore separates a refused name (false) from an accepted one
 * (true), whose value may still be null.
 */
#include "physics/ConstantsFiles.h"

#include <cstdlib>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "physics/VehicleConstantsDef.h"
#include "platform/fs/FileSystem.h"

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Absolute (a leading separator or a drive) or holding a ".." component.
bool LeavesTheDataFolders(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return true;
  size_t start = 0;
  // Compares whole components, so "a/../b" is caught while "a..b/c" passes. After the last
  // component start becomes size + 1, which ends the loop.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Creates every missing folder on the way to the file.
void CreateFoldersFor(const std::string& path) {
  // Starting at 1 keeps a leading separator from yielding an empty folder name. The text after the
  // last separator is the file and is not made a folder.
  for (size_t i = 1; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    std::string folder = path.substr(0, i);
    if (!plat::fs::IsDirectory(folder)) plat::fs::CreateDirectory(folder);
  }
}

bool WriteNewConstantsFile(const std::string& path, bool vehicle, CXFormNode* node) {
  CreateFoldersFor(path);
  if (!vehicle) {
    const uint8_t zero = 0;
    return WriteFileChecked(path.c_str(), &zero, 1, 0, false, true);
  }
  CParamManager* manager = GetParamManager();
  CParamDef* type = CVehicleConstantsDef::Build(manager);
  if (manager == nullptr || type == nullptr) return false;
  void* value = std::calloc(1, type->GetValueSize());
  if (value == nullptr) return false;
  BuildDefaultVehicleConstants(value, node);
  std::string text;
  manager->WriteParamLine(type, value, text);
  type->ReleaseParamValue(&value);
  return WriteFileChecked(path.c_str(), text.data(), static_cast<uint32_t>(text.size()), 0, false, true);
}

}  // namespace

bool LoadBodyConstants(const char* meshFile, const char* name, bool vehicle, CXFormNode* node, void** out) {
  *out = nullptr;
  std::string file = name != nullptr ? name : "";
  if (LeavesTheDataFolders(file)) {
    DebugPrintf("Collision: constants file '%s' refused: it must lie below the game's folders\n", file.c_str());
    return false;
  }
  if (file.find_first_of("/\\") == std::string::npos && meshFile != nullptr) {
    std::string mesh = meshFile;
    size_t slash = mesh.find_last_of("/\\");
    // Mesh "a/b.msh" with name "c.x" becomes "a/c.x"; a mesh without a folder leaves the name as
    // it is.
    if (slash != std::string::npos) file = mesh.substr(0, slash + 1) + file;
  }
  if (!FileExists(file.c_str()) && !WriteNewConstantsFile(file, vehicle, node)) {
    // A failed write still returns true, with out left null, so callers have to test both.
    ReportCreateError(file.c_str());
    return true;
  }
  CResourceTable* table = GetResourceTable();
  if (table != nullptr) *out = table->Load(file.c_str());
  return true;
}
