#include "core/params/ParamManager.h"

#include <memory>

#include "core/CoreHost.h"
#include "core/diag/DebugLog.h"
#include "core/params/BoolParamDef.h"
#include "core/params/ColorParamType.h"
#include "core/params/FileParamType.h"
#include "core/params/FunctionParamType.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/NumberParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/ReferenceParamTypes.h"
#include "core/params/SpatialValueTypes.h"
#include "core/params/StringParamDef.h"
#include "core/params/TranslatedStringParamDef.h"
#include "core/params/VectorParamDef.h"

namespace {

CParamManager* s_ParamManager = nullptr;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Element types that get a vector type of their own, in registration order.
// Types not registered (yet) are skipped, so new basic types only need to be
// registered before the vectors are made.
constexpr const char* kVectorElementTypes[] = {
    "Boolean", "Integer", "Number",    "String", "StringTableID", "4DVector", "3DVector", "Orientation",
    "Box",     "Path",    "Predicate", "Script", "ParticleMod",   "Color",    "Function", "File",
};

}  // namespace

size_t CParamManager::NameHash::operator()(const std::string& name) const {
  // The lower-cased name, so that every spelling of a name meets in one bucket.
  size_t h = 0;
  for (char c : name) h = h * 5 + static_cast<unsigned char>(LowerAscii(c));
  return h;
}

bool CParamManager::NameEqual::operator()(const std::string& a, const std::string& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

CParamManager::CParamManager() {
  m_Types.reserve(100);
}

CParamManager::~CParamManager() {
  CloseEditor();
  m_Types.clear();
  if (s_ParamManager == this) s_ParamManager = nullptr;
}

bool CParamManager::Register(CParamDef* type) {
  if (type == nullptr) return false;
  std::string name = type->GetTypeName();
  if (m_Types.find(name) != m_Types.end()) {
    DebugPrintf("CParamManager: Parameter Type %s Already Used!\n", name.c_str());
    return false;
  }
  m_Types.emplace(std::move(name), std::unique_ptr<CParamDef>(type));
  return true;
}

CParamDef* CParamManager::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  auto it = m_Types.find(std::string(name));
  return it != m_Types.end() ? it->second.get() : nullptr;
}

void CParamManager::ForEachType(const std::function<void(CParamDef*)>& visit) const {
  for (const auto& entry : m_Types) visit(entry.second.get());
}

void CParamManager::RegisterBasicTypes() {
  // Types made here belong to the manager; one that cannot be registered (a
  // second call) is freed at once instead of being lost.
  auto add = [this](std::unique_ptr<CParamDef> type) {
    if (Register(type.get())) type.release();
  };
  add(std::make_unique<CBoolParamDef>());
  add(std::make_unique<CIntegerParamDef>());
  add(std::make_unique<CNumberParamDef>());
  add(std::make_unique<CStringParamDef>());
  add(std::make_unique<CTranslatedStringParamDef>());
  add(std::make_unique<CPredicateParamDef>());
  add(std::make_unique<CScriptParamDef>());
  add(std::make_unique<CParticleModParamDef>());
  add(std::make_unique<CColorParamDef>());
  add(std::make_unique<CFunctionNodeParamDef>());
  add(std::make_unique<CFileParamDef>());
  // The spatial types with their editing in the world, and paths, come from
  // the editors; the spatial types' values are needed without them too.
  if (GetParamHooks().registerTypes != nullptr) GetParamHooks().registerTypes(*this);
  RegisterSpatialValueTypes(*this);

  for (const char* elementName : kVectorElementTypes) {
    CParamDef* element = Find(elementName);
    if (element == nullptr) continue;
    add(std::make_unique<CVectorParamDef>(element));
  }
}

// ---------------------------------------------------------------------------
// Editor holder

bool CParamManager::OpenEditor(const int32_t* viewport) {
  CloseEditor();
  // Without the editors there is no editor to open.
  if (GetParamHooks().createEditor == nullptr) return false;
  std::unique_ptr<CParamEditorInterface> editor(GetParamHooks().createEditor());
  if (editor == nullptr) return false;
  m_Editor = editor.get();
  bool opened = editor->Open(viewport);
  if (opened) {
    // An open editor lives on the world's layer stack, which frees it.
    editor.release();
  } else {
    // An editor that failed to open never joined the layer stack, so the
    // stack will not free it either.
    if (m_Editor == editor.get()) m_Editor = nullptr;
  }
  return opened;
}

void CParamManager::EditEntry(CParamDef* type, void* value, const char* fileName) {
  if (m_Editor != nullptr) m_Editor->EditEntry(type, value, fileName);
}

void CParamManager::CloseEditor() {
  if (m_Editor == nullptr) return;
  CParamEditorInterface* editor = m_Editor;
  m_Editor = nullptr;
  editor->Close();
}

bool CParamManager::IsEditorOpen() const {
  return m_Editor != nullptr && m_Editor->IsOpen();
}

CParamDef* CParamManager::GetEditorSelection() const {
  return IsEditorOpen() ? m_Editor->GetSelection() : nullptr;
}

void CParamManager::RenderEditor(CRenderContext* context) {
  if (IsEditorOpen()) m_Editor->RenderInWorld(context);
}

// ---------------------------------------------------------------------------
// Process-wide access

CParamManager* GetParamManager() {
  if (s_ParamManager != nullptr) return s_ParamManager;
  const CoreHost& host = GetCoreHost();
  return host.paramManager != nullptr ? host.paramManager() : nullptr;
}

void SetParamManager(CParamManager* manager) {
  s_ParamManager = manager;
}

CParamManager* ExchangeParamManager(CParamManager* manager) {
  CParamManager* const previous = s_ParamManager;
  s_ParamManager = manager;
  return previous;
}

CParamDef* FindParamType(const char* name) {
  CParamManager* manager = GetParamManager();
  return manager != nullptr ? manager->Find(name) : nullptr;
}
