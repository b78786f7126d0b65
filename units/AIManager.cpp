#include "units/AIManager.h"

#include <string>

#include "core/files/FileUtils.h"
#include "core/text/Tokenizer.h"
#include "units/3DPath.h"

CAIManager::CAIManager() = default;

CAIManager::~CAIManager() = default;

void CAIManager::Tick(float) {
  ++m_TickCount;
}

void CAIManager::ClearPaths() {
  m_Paths.clear();
}

C3DPath* CAIManager::LoadPath(const char* text) {
  if (text == nullptr || text[0] == '\0' || EqualNoCase(text, "NULL")) return nullptr;
  std::string name(text);
  name = name.substr(0, name.find('.'));
  for (const auto& path : m_Paths) {
    if (EqualNoCase(path->m_Name.c_str(), name.c_str())) return path.get();
  }
  auto path = std::make_unique<C3DPath>();
  path->m_Name = name;
  const std::string file = name + ".path";
  uint32_t size = 0;
  uint8_t* data = FileExists(file.c_str()) ? ReadFileRange(file.c_str(), &size, 0) : nullptr;
  if (data == nullptr) {
    ReportLoadError(file.c_str());
  } else {
    path->Deserialize(data, size);
    ReleaseFileBuffer(data);
  }
  m_Paths.push_back(std::move(path));
  return m_Paths.back().get();
}

bool CAIManager::SavePath(C3DPath* path) {
  if (path == nullptr) return false;
  std::vector<uint8_t> image;
  path->Serialize(image);
  const std::string file = path->m_Name + ".path";
  return WriteFileChecked(file.c_str(), image.data(), static_cast<uint32_t>(image.size()), 0, true, true);
}

int32_t CAIManager::FindPath(const C3DPath* path) const {
  if (path == nullptr) return -1;
  for (size_t i = 0; i < m_Paths.size(); ++i) {
    if (m_Paths[i].get() == path) return static_cast<int32_t>(i);
  }
  return -1;
}

C3DPath* CAIManager::GetPath(int32_t index) const {
  return index >= 0 && index < GetNumPaths() ? m_Paths[static_cast<size_t>(index)].get() : nullptr;
}
