#include "editors/paramedit/ParamEditor.h"

#include "core/diag/DebugLog.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"

CParamEditor::CParamEditor() = default;

CParamEditor::~CParamEditor() = default;

bool CParamEditor::Open(const int32_t* /*viewport*/) {
  Close();
  m_Dead = false;
  // No mesh loader for the panel yet: the load fails as a missing file does.
  DebugPrintf("couldn't find paramedit.mesh\n");
  if (CParamManager* manager = GetParamManager()) {
    if (manager->GetEditor() == this) manager->CloseEditor();
  }
  return false;
}

void CParamEditor::EditEntry(CParamDef* type, void* value, const char* /*fileName*/) {
  if (!m_Open) return;
  m_Selection = type;
  m_SelectedValue = value;
}

void CParamEditor::Close() {
  if (!m_Open) return;
  m_Open = false;
  m_Selection = nullptr;
  m_SelectedValue = nullptr;
  m_Dead = true;
}

void CParamEditor::RenderInWorld(CRenderContext* context) {
  if (m_Open && m_Selection != nullptr) m_Selection->DrawInWorld(context, m_SelectedValue);
}
