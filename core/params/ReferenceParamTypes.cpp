/*
 * Implements parameter values that name a kind from a run-time registry and own a data block laid
 * out by that kind's definition. The base class handles text, child access, release and the edit
 * panel, and asks the derived types for the kinds, their names and definitions, and a few choices
 * of behaviour. Get answers a copy of the packed record, so a change takes effect only once Set
 * stores it. Whoever replaces the record has to release the old data first, unless the new data
 * has taken it over. BuildEditPanel has to run before UpdateEditPanel, which works on the controls
 * found there.
 */
#include "core/params/ReferenceParamTypes.h"

#include <cstdlib>
#include <cstring>

#include "core/params/ParamPanels.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/params/ParticleModuleRegistry.h"
#include "core/params/AIKindRegistry.h"

std::string GetReferenceTypeName(const char* text) {
  std::string name;
  // A kind's data may hold references of its own; only the block's own
  // "type" names its kind, wherever the data stands in the block.
  const char* at = FindTopLevelKey(text, "type");
  if (at == nullptr) return name;
  // The separators come back as tokens of their own, so type = "Always" gives type, =, and a quote
  // before the name. A block that breaks this pattern, such as one with an unquoted name, answers
  // the empty string.
  CTokenizer tokenizer(at, ",=\"", kTextCommentMarker, kTextMaxTokenLength);
  tokenizer.NextToken();
  if (std::strcmp(tokenizer.NextToken(), "=") != 0) return name;
  if (std::strcmp(tokenizer.NextToken(), "\"") != 0) return name;
  GetKeyValueQuotedString(at, "type", name);
  return name;
}

// ---------------------------------------------------------------------------
// CReferenceParamDef

CReferenceParamDef::CReferenceParamDef(int32_t typeId, const char* typeName) : CParamDef(typeId, typeName) {}

const char* CReferenceParamDef::GetNameOrNull(int32_t kind) const {
  const char* name = kind >= 0 ? GetKindName(kind) : nullptr;
  return name != nullptr ? name : "NULL";
}

// Only a group has members to show as children. A definition of another type makes the data block
// itself the one child.
bool CReferenceParamDef::IsSingleValue(int32_t, CParamDef* definition) const {
  return definition != nullptr && definition->GetTypeId() != kParamTypeGroup;
}

const char* CReferenceParamDef::GetSingleValueHelp(CParamDef* definition) {
  return definition != nullptr ? definition->GetTypeHelp() : nullptr;
}

// By default nothing is taken over, so UpdateEditPanel releases the old data when the kind
// changes.
bool CReferenceParamDef::AdoptPrevious(int32_t, void*, void*) {
  return false;
}

// Frees the data but keeps the kind. The cleared pointer is stored back, so a second call finds
// nothing to free.
void CReferenceParamDef::ReleaseValue(void* value) {
  if (value == nullptr) return;
  ParamReferenceValue ref = Get(value);
  if (ref.m_Data == nullptr) return;
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition != nullptr) {
    // The pointer sits unaligned in the packed record: released through an
    // aligned copy.
    void* data = ref.m_Data;
    definition->ReleaseParamValue(&data);
  } else {
    // The kind is gone from its registry: what the block owns cannot be
    // released any more, but the block itself can be freed.
    std::free(ref.m_Data);
  }
  ref.m_Data = nullptr;
  Set(value, ref);
}

// This and the following child methods share one scheme: a single value is the only child, and a
// group's members are passed through as if they were the reference's own.
uint32_t CReferenceParamDef::GetNumChildren(void* value) {
  if (value == nullptr) return 0;
  ParamReferenceValue ref = Get(value);
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition == nullptr) return 0;
  if (IsSingleValue(ref.m_Kind, definition)) return 1;
  return definition->GetNumChildren(ref.m_Data);
}

CParamDef* CReferenceParamDef::GetChildType(void* value, uint32_t index) {
  if (value == nullptr) return nullptr;
  ParamReferenceValue ref = Get(value);
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition == nullptr) return nullptr;
  // The index is not looked at here, since a single value has just child 0.
  if (IsSingleValue(ref.m_Kind, definition)) return definition;
  return definition->GetChildType(ref.m_Data, index);
}

void* CReferenceParamDef::GetChildValue(void* value, uint32_t index) {
  if (value == nullptr) return nullptr;
  ParamReferenceValue ref = Get(value);
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition == nullptr) return nullptr;
  // The child's value is the owned block itself, not a copy, so an edit of the child changes the
  // reference's data directly.
  if (IsSingleValue(ref.m_Kind, definition)) return ref.m_Data;
  return definition->GetChildValue(ref.m_Data, index);
}

bool CReferenceParamDef::IsChildHidden(void* value, uint32_t index) {
  if (value == nullptr) return false;
  ParamReferenceValue ref = Get(value);
  CParamDef* definition = GetKindDef(ref.m_Kind);
  // A single value is never hidden; only a group can hide its members.
  if (definition == nullptr || IsSingleValue(ref.m_Kind, definition)) return false;
  return definition->IsChildHidden(ref.m_Data, index);
}

const char* CReferenceParamDef::GetChildHelp(void* value, uint32_t index) {
  if (value == nullptr) return nullptr;
  ParamReferenceValue ref = Get(value);
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition == nullptr) return nullptr;
  if (IsSingleValue(ref.m_Kind, definition)) return GetSingleValueHelp(definition);
  return definition->GetChildHelp(ref.m_Data, index);
}

void CReferenceParamDef::GetChildLabel(void* value, uint32_t index, std::string& out) {
  if (value == nullptr) return;
  ParamReferenceValue ref = Get(value);
  CParamDef* definition = GetKindDef(ref.m_Kind);
  // For a single value the label text is left as the caller passed it, since there is no member
  // name to give.
  if (definition == nullptr || IsSingleValue(ref.m_Kind, definition)) return;
  definition->GetChildLabel(ref.m_Data, index, out);
}

// A null value is written like kind -1, as a block with type = "NULL" and no data line. The
// opening brace gets no tabs because it follows the caller's "name = " on the same line; the
// closing brace is indented to the caller's level.
void CReferenceParamDef::WriteText(void* value, std::string& out, int indent) {
  ParamReferenceValue ref = value != nullptr ? Get(value) : ParamReferenceValue{-1, nullptr};
  out += "{\r\n";
  AppendTabs(out, indent + 1);
  out += "type = \"";
  out += GetNameOrNull(ref.m_Kind);
  out += "\"\r\n";
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition != nullptr && ref.m_Data != nullptr) {
    AppendTabs(out, indent + 1);
    out += "data = ";
    definition->WriteText(ref.m_Data, out, indent + 1);
    out += "\r\n";
  }
  AppendTabs(out, indent);
  out += "}";
}

void CReferenceParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // The whole record is overwritten at the end, so the old data has to be released first or it
  // would leak.
  ReleaseValue(value);
  std::string name = GetReferenceTypeName(text);
  int32_t kind = FindKind(name.c_str());
  // A missing or unknown name gives kind -1 without data. That holds for "Predicate" too, although
  // its InitValue starts at kind 1.
  ParamReferenceValue ref{kind, nullptr};
  CParamDef* definition = kind >= 0 ? GetKindDef(kind) : nullptr;
  if (definition != nullptr) {
    std::string dataText;
    bool present = text != nullptr && ParseKeyValueBlock(text, "data", dataText);
    if (present || ReadsMissingData()) {
      ref.m_Data = definition->NewParamValue();
      // When the block has no "data" key the text read here is empty, so the definition's ReadText
      // still runs on the fresh value.
      if (ref.m_Data != nullptr) definition->ReadText(ref.m_Data, dataText.c_str());
    } else {
      // The kind's defaults stand for a block without data.
      ref.m_Data = definition->NewParamValue();
    }
  }
  Set(value, ref);
}

void CReferenceParamDef::GetDisplayText(void* value, std::string& out) {
  out += GetNameOrNull(value != nullptr ? Get(value).m_Kind : -1);
}

void CReferenceParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_ListBox = widget != nullptr ? dynamic_cast<C3DScrollListBox*>(widget->FindChild("ListBox")) : nullptr;
  m_CurrentValue = FindPanelField(widget, "CurrentValue");
  m_ChangeButton = widget != nullptr ? widget->FindChild("ChangeButton") : nullptr;
  int32_t kind = value != nullptr ? Get(value).m_Kind : -1;
  int32_t line = HasNullLine() ? kind + 1 : kind;
  C3DUITextField* lines = GetPanelMainField(m_ListBox);
  if (lines != nullptr) {
    lines->SetNumLines(lines->GetMaxLines());
    if (HasNullLine()) lines->AddLine("NULL");
    // The lines have to follow registry order without gaps, because UpdateEditPanel turns the line
    // number back into a kind. A kind without a name therefore still gets a line, shown as "NULL".
    for (int32_t i = 0; i < GetNumKinds(); ++i) lines->AddLine(GetNameOrNull(i));
  }
  if (m_ListBox != nullptr) m_ListBox->SetCurrentLine(line);
  SetPanelFieldText(m_CurrentValue, lines != nullptr ? lines->GetLine(line) : "");
  // A press left over from earlier use must not count as a change of this value.
  if (m_ChangeButton != nullptr) m_ChangeButton->SetState(C3DUIElement::kStateNormal);
}

// Acts only on a press of the change button; selecting a line alone changes nothing. Answers true
// only when the value was replaced.
bool CReferenceParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr || m_ChangeButton == nullptr || !m_ChangeButton->IsSelected()) return false;
  // Put back at once, so that one press is handled once, even when one of the checks below ends
  // the call.
  m_ChangeButton->SetState(C3DUIElement::kStateNormal);
  int32_t line = m_ListBox != nullptr ? m_ListBox->GetCurrentLine() : -1;
  // Without a selected line (or with one the registry no longer has) the
  // value stays as it is.
  if (line < 0) return false;
  int32_t kind = HasNullLine() ? line - 1 : line;
  if (kind >= GetNumKinds()) return false;
  ParamReferenceValue old = Get(value);
  // Choosing the same kind again keeps the edited data instead of resetting it to defaults.
  if (kind == old.m_Kind) return false;

  C3DUITextField* lines = GetPanelMainField(m_ListBox);
  SetPanelFieldText(m_CurrentValue, lines != nullptr ? lines->GetLine(line) : "");

  // The new data is made while the old value is still whole, so that AdoptPrevious can move the
  // old value into it.
  CParamDef* definition = kind >= 0 ? GetKindDef(kind) : nullptr;
  void* data = definition != nullptr ? definition->NewParamValue() : nullptr;
  bool adopted = kind >= 0 && AdoptPrevious(kind, data, value);
  // After an adoption the old data belongs to the new block, and releasing it here would leave
  // that block with a dangling pointer. Choosing "NULL" never adopts, so the old data is released.
  if (!adopted) ReleaseValue(value);
  Set(value, ParamReferenceValue{kind, data});
  return true;
}

// ---------------------------------------------------------------------------
// "Predicate"

CPredicateParamDef::CPredicateParamDef() : CReferenceParamDef(kParamTypePredicate, "Predicate") {}

// Overwrites the record without releasing anything. A value that already owns data has to go
// through ReleaseValue first, as ParseParamBlock does.
void CPredicateParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, ParamReferenceValue{1, nullptr});
}

// The registry is fetched anew on each call rather than kept, so the type can exist before one is
// installed. Without a registry there are no kinds, names or definitions, and each name looked up
// gives -1.
int32_t CPredicateParamDef::GetNumKinds() const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->GetNumPredicateTypes() : 0;
}

const char* CPredicateParamDef::GetKindName(int32_t kind) const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->GetPredicateName(kind) : nullptr;
}

CParamDef* CPredicateParamDef::GetKindDef(int32_t kind) const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->GetPredicateDef(kind) : nullptr;
}

int32_t CPredicateParamDef::FindKind(const char* name) const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->FindPredicateType(name) : -1;
}

// The old value is offered whatever its kind, and the registry decides whether the new kind takes
// it. It receives the caller's own record, not a copy.
bool CPredicateParamDef::AdoptPrevious(int32_t kind, void* newData, void* oldValue) {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr &&
         registry->AdoptIntoPredicate(kind, newData, static_cast<ParamReferenceValue*>(oldValue));
}

// ---------------------------------------------------------------------------
// "Script"

CScriptParamDef::CScriptParamDef() : CReferenceParamDef(kParamTypeScript, "Script") {}

// A script reference starts as -1, which the editor shows as its "NULL" line.
void CScriptParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, ParamReferenceValue{-1, nullptr});
}

int32_t CScriptParamDef::GetNumKinds() const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->GetNumScriptTypes() : 0;
}

const char* CScriptParamDef::GetKindName(int32_t kind) const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->GetScriptName(kind) : nullptr;
}

CParamDef* CScriptParamDef::GetKindDef(int32_t kind) const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->GetScriptDef(kind) : nullptr;
}

int32_t CScriptParamDef::FindKind(const char* name) const {
  CAIKindRegistry* registry = GetAIKindRegistry();
  return registry != nullptr ? registry->FindScriptType(name) : -1;
}

bool CScriptParamDef::AdoptPrevious(int32_t kind, void* newData, void* oldValue) {
  // Only a reference that names a script is wrapped into the new list.
  if (oldValue == nullptr || Get(oldValue).m_Kind < 0) return false;
  CAIKindRegistry* registry = GetAIKindRegistry();
  // On false the old script stays with the old value, and UpdateEditPanel releases it.
  return registry != nullptr &&
         registry->AdoptIntoScript(kind, newData, static_cast<ParamReferenceValue*>(oldValue));
}

// ---------------------------------------------------------------------------
// "ParticleMod"

CParticleModParamDef::CParticleModParamDef() : CReferenceParamDef(kParamTypeParticleMod, "ParticleMod") {}

void CParticleModParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, ParamReferenceValue{-1, nullptr});
}

// These lookups use the particle module registry, not the AI one. Once
// ForgetParticleModuleRegistry has taken it out, they answer as for an empty registry, and
// ReleaseValue can then free only the block itself.
int32_t CParticleModParamDef::GetNumKinds() const {
  CParticleModuleRegistry* registry = GetParticleModuleRegistry();
  return registry != nullptr ? registry->GetModuleCount() : 0;
}

const char* CParticleModParamDef::GetKindName(int32_t kind) const {
  CParticleModuleRegistry* registry = GetParticleModuleRegistry();
  return registry != nullptr ? registry->GetModuleName(kind) : nullptr;
}

CParamDef* CParticleModParamDef::GetKindDef(int32_t kind) const {
  CParticleModuleRegistry* registry = GetParticleModuleRegistry();
  return registry != nullptr ? registry->GetModuleParamDef(kind) : nullptr;
}

int32_t CParticleModParamDef::FindKind(const char* name) const {
  CParticleModuleRegistry* registry = GetParticleModuleRegistry();
  return registry != nullptr ? registry->FindModuleByName(name) : -1;
}

// The module's own flag decides here, not the type of the definition. This is why the methods
// below can ask with a null definition.
bool CParticleModParamDef::IsSingleValue(int32_t kind, CParamDef*) const {
  CParticleModuleRegistry* registry = GetParticleModuleRegistry();
  return registry != nullptr && registry->IsModuleSingleValue(kind);
}

uint32_t CParticleModParamDef::GetNumChildren(void* value) {
  if (value == nullptr) return 0;
  int32_t kind = Get(value).m_Kind;
  // A module that takes a single value shows its one child even without a
  // definition to describe it.
  if (kind >= 0 && IsSingleValue(kind, nullptr)) return 1;
  return CReferenceParamDef::GetNumChildren(value);
}

void CParticleModParamDef::DrawInWorld(CRenderContext* context, void* value) {
  if (value == nullptr) return;
  ParamReferenceValue ref = Get(value);
  // Only modules with grouped parameters draw; an empty reference or a single value has nothing
  // shown in the world.
  if (ref.m_Kind < 0 || IsSingleValue(ref.m_Kind, nullptr)) return;
  CParamDef* definition = GetKindDef(ref.m_Kind);
  if (definition != nullptr && ref.m_Data != nullptr) definition->DrawInWorld(context, ref.m_Data);
}
