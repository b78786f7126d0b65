#include "framework/world/MessageManager.h"

#include <cctype>

namespace {
CMessageManager* g_Instance = nullptr;
constexpr int kDefaultFields = 3;
}  // namespace

CMessageManager::CMessageManager() {
  if (g_Instance == nullptr) g_Instance = this;
}

CMessageManager::~CMessageManager() {
  if (g_Instance == this) g_Instance = nullptr;
}

CMessageManager* CMessageManager::GetInstance() {
  return g_Instance;
}

void CMessageManager::AddMessage(const char* text, int index) {
  if (m_Lines.empty()) m_Lines.resize(kDefaultFields);
  if (index < 0 || index >= static_cast<int>(m_Lines.size()) || text == nullptr || text[0] == '\0') return;
  m_Lines[static_cast<size_t>(index)] = text;
}

void CMessageManager::ResetLine(int index) {
  if (index < 0 || index >= static_cast<int>(m_Lines.size())) return;
  m_Lines[static_cast<size_t>(index)].clear();
}

void CMessageManager::ResetAllLines() {
  for (std::string& line : m_Lines) line.clear();
}

void CMessageManager::Clear() {
  m_Lines.clear();
}

const char* CMessageManager::GetLine(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Lines.size())) return nullptr;
  return m_Lines[static_cast<size_t>(index)].c_str();
}

void CMessageManager::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  // Only lines with something visible are worth locking the back buffer for.
  for (const std::string& line : m_Lines) {
    for (char c : line) {
      if (!std::isspace(static_cast<unsigned char>(c))) {
        CUIActionLayer::Render(context, lockWord);
        return;
      }
    }
  }
}
