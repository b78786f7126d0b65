/*
 * Handles a function value as a kind plus an owned data block, where the kind selects the
 * definition that understands the block. Child, text and release calls are passed on to that
 * definition, and since the operands of a two-operand kind are "Function" values themselves, this
 * reaches down the whole tree. Reading text or choosing another kind in the panel releases the old
 * block and stores a new kind and block together. BuildEditPanel finds the widgets that
 * UpdateEditPanel polls, and DrawPanel draws the lines BuildPlot makes from sampled values.
 */
#include "core/params/FunctionParamType.h"

#include <cstdlib>

#include "core/math/Orientation.h"
#include "core/params/FunctionTypes.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamPanels.h"
#include "core/text/KeyValueParser.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/EditWidgetFrame.h"

namespace {

constexpr int kPlotSegments = 32;
constexpr uint32_t kPlotColour = 0x000000FF;
constexpr uint32_t kAxisColour = 0x00FFFFFF;

}  // namespace

CFunctionNodeParamDef::CFunctionNodeParamDef() : CParamDef(kParamTypeFunction, "Function") {}

// Kind 0 is left out because its block is a bare float that the callers treat themselves, although
// GetFunctionTypeLabel would answer "Number" for it. Negative kinds give null too.
CParamDef* CFunctionNodeParamDef::GetCompoundDef(int32_t kind) {
  return kind >= 1 ? GetFunctionTypeLabel(kind) : nullptr;
}

void CFunctionNodeParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  auto* constant = static_cast<float*>(std::malloc(sizeof(float)));
  if (constant != nullptr) *constant = 1.0f;
  // Whatever the value held is overwritten without being released, so an existing function has to
  // go through ReleaseValue first, as ReadText does. The float comes from malloc to match the free
  // in ReleaseValue.
  Set(value, ParamFunctionValue{0, constant});
}

void CFunctionNodeParamDef::ReleaseValue(void* value) {
  if (value == nullptr) return;
  ParamFunctionValue function = Get(value);
  if (function.m_Data == nullptr) return;
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  if (definition != nullptr) {
    // Released through an aligned copy of the packed record's pointer.
    void* data = function.m_Data;
    definition->ReleaseParamValue(&data);
  } else {
    // The constant's float, or a block whose definition is not registered:
    // nothing inside it can be released, the block itself is freed.
    std::free(function.m_Data);
  }
  // Clearing the pointer makes a second release return early. The kind stays as it was, so a
  // released value still names its kind but evaluates to 0.0.
  function.m_Data = nullptr;
  Set(value, function);
}

const char* CFunctionNodeParamDef::GetTypeHelp() {
  return "Select a Function Type: Constant Value, Curve, or Compound (Compound Functions take two functions "
         "and "
         "combine them with a basic operator)";
}

uint32_t CFunctionNodeParamDef::GetNumChildren(void* value) {
  if (value == nullptr) return 0;
  ParamFunctionValue function = Get(value);
  // A constant presents its own float as a single child of type "Number"; GetChildType and
  // GetChildValue treat kind 0 the same way and have to stay in step. For the other kinds the
  // block's children appear directly as this node's, with no extra level in between.
  if (function.m_Kind == 0) return 1;
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  return definition != nullptr ? definition->GetNumChildren(function.m_Data) : 0;
}

CParamDef* CFunctionNodeParamDef::GetChildType(void* value, uint32_t index) {
  if (value == nullptr) return nullptr;
  ParamFunctionValue function = Get(value);
  if (function.m_Kind == 0) return GetFunctionTypeLabel(0);
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  return definition != nullptr ? definition->GetChildType(function.m_Data, index) : nullptr;
}

void* CFunctionNodeParamDef::GetChildValue(void* value, uint32_t index) {
  if (value == nullptr) return nullptr;
  ParamFunctionValue function = Get(value);
  if (function.m_Kind == 0) return function.m_Data;
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  return definition != nullptr ? definition->GetChildValue(function.m_Data, index) : nullptr;
}

bool CFunctionNodeParamDef::IsChildHidden(void* value, uint32_t index) {
  if (value == nullptr) return false;
  ParamFunctionValue function = Get(value);
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  return definition != nullptr && definition->IsChildHidden(function.m_Data, index);
}

const char* CFunctionNodeParamDef::GetChildHelp(void* value, uint32_t index) {
  if (value == nullptr) return nullptr;
  ParamFunctionValue function = Get(value);
  if (function.m_Kind == 0) return "constantHelpText";
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  return definition != nullptr ? definition->GetChildHelp(function.m_Data, index) : nullptr;
}

void CFunctionNodeParamDef::GetChildLabel(void* value, uint32_t index, std::string& out) {
  if (value == nullptr) return;
  ParamFunctionValue function = Get(value);
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  if (definition != nullptr) definition->GetChildLabel(function.m_Data, index, out);
}

void CFunctionNodeParamDef::WriteText(void* value, std::string& out, int indent) {
  // A null value is written like kind -1: the type name "NULL" and no data entry.
  ParamFunctionValue function = value != nullptr ? Get(value) : ParamFunctionValue{-1, nullptr};
  out += "{\r\n";
  AppendTabs(out, indent + 1);
  out += "type = \"";
  out += GetFunctionTypeName(function.m_Kind);
  out += "\"\r\n";
  // GetCompoundDef would answer null for a constant and its number would be lost, so the wider
  // lookup is used here.
  CParamDef* definition = GetFunctionTypeLabel(function.m_Kind);
  if (definition != nullptr && function.m_Data != nullptr) {
    AppendTabs(out, indent + 1);
    out += "data = ";
    definition->WriteText(function.m_Data, out, indent + 1);
    out += "\r\n";
  }
  AppendTabs(out, indent);
  out += "}";
}

void CFunctionNodeParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // The old function is released before the text is examined, so it is gone even when the text
  // names no known kind. Such a text, "NULL" included, leaves the constant 1.0.
  ReleaseValue(value);
  int32_t kind = GetFunctionTypeByName(GetReferenceTypeName(text).c_str());
  CParamDef* definition = GetFunctionTypeLabel(kind);
  if (kind < 0 || definition == nullptr) {
    InitValue(value);
    return;
  }
  void* data = definition->NewParamValue();
  if (data != nullptr) {
    std::string dataText;
    if (text != nullptr) ParseKeyValueBlock(text, "data", dataText);
    definition->ReadText(data, dataText.c_str());
  }
  // If the block could not be allocated, the kind is stored with a null pointer, which evaluates
  // to 0.0.
  Set(value, ParamFunctionValue{kind, data});
}

void CFunctionNodeParamDef::GetDisplayText(void* value, std::string& out) {
  out += GetFunctionTypeName(value != nullptr ? Get(value).m_Kind : -1);
}

void CFunctionNodeParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_ListBox = widget != nullptr ? dynamic_cast<C3DScrollListBox*>(widget->FindChild("ListBox")) : nullptr;
  m_CurrentValue = FindPanelField(widget, "CurrentValue");
  m_ChangeButton = widget != nullptr ? widget->FindChild("ChangeButton") : nullptr;
  int32_t kind = value != nullptr ? Get(value).m_Kind : -1;
  C3DUITextField* lines = GetPanelMainField(m_ListBox);
  if (lines != nullptr) {
    lines->SetNumLines(lines->GetMaxLines());
    // Lines are added in kind order starting at 0, so a line number is the kind itself;
    // UpdateEditPanel relies on this when it reads the chosen line back.
    for (int32_t i = 0; i < kFunctionKindCount; ++i) lines->AddLine(GetFunctionTypeName(i));
  }
  if (m_ListBox != nullptr) m_ListBox->SetCurrentLine(kind);
  SetPanelFieldText(m_CurrentValue, lines != nullptr ? lines->GetLine(kind) : "");
  if (m_ChangeButton != nullptr) m_ChangeButton->SetState(C3DUIElement::kStateNormal);
}

bool CFunctionNodeParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr || m_ChangeButton == nullptr || !m_ChangeButton->IsSelected()) return false;
  m_ChangeButton->SetState(C3DUIElement::kStateNormal);
  int32_t kind = m_ListBox != nullptr ? m_ListBox->GetCurrentLine() : -1;
  // Anything outside the known kinds becomes -1. That kind has no definition, so the value ends up
  // with a null block and evaluates to 0.0.
  if (kind < -1 || kind >= kFunctionKindCount) kind = -1;
  // Choosing the kind already in use stops here and keeps the current points or operands; going on
  // would replace them with defaults.
  if (kind == Get(value).m_Kind) return false;
  C3DUITextField* lines = GetPanelMainField(m_ListBox);
  SetPanelFieldText(m_CurrentValue, lines != nullptr ? lines->GetLine(kind) : "");
  // A new kind starts from its definition's defaults (so a constant chosen
  // here starts at 0.0); no kind takes over the old function.
  CParamDef* definition = GetFunctionTypeLabel(kind);
  void* data = definition != nullptr ? definition->NewParamValue() : nullptr;
  ReleaseValue(value);
  Set(value, ParamFunctionValue{kind, data});
  return true;
}

bool CFunctionNodeParamDef::NeedsRebuild(void* value) {
  if (value == nullptr) return false;
  ParamFunctionValue function = Get(value);
  CParamDef* definition = GetCompoundDef(function.m_Kind);
  // This can change the value: for a curve the call reaches ApplyPreset, which replaces the
  // control points when a preset has been picked.
  return definition != nullptr && definition->NeedsRebuild(function.m_Data);
}

void CFunctionNodeParamDef::BuildPlot(void* value, const C3DVector& origin, const C3DVector& x,
                                      const C3DVector& y, std::vector<CPlotLine>& out) {
  float t[kPlotSegments + 1];
  float v[kPlotSegments + 1];
  // Both bounds start at 0, so the plotted range includes zero and the zero line falls inside the
  // rectangle.
  float lo = 0.0f;
  float hi = 0.0f;
  for (int i = 0; i <= kPlotSegments; ++i) {
    t[i] = static_cast<float>(i) / kPlotSegments;
    v[i] = EvaluateFunction(value, t[i]);
    if (v[i] < lo) lo = v[i];
    if (v[i] > hi) hi = v[i];
  }
  // Equal bounds mean both are still 0; skipping the scaling then avoids a division by zero.
  if (lo != hi) {
    // Bounds within one unit of zero are widened to a full unit, so a small function is not
    // stretched to the whole height. Samples from 0 to 0.5 give the range 0 to 1, and 0.5 is drawn
    // halfway up; samples from -2 to 2 keep their range, and 0 is drawn halfway up.
    if (lo >= -1.0f && lo < 0.0f) lo = -1.0f;
    if (hi > 0.0f && hi <= 1.0f) hi = 1.0f;
    for (float& sample : v) sample = (sample - lo) / (hi - lo);
  }
  for (int i = 1; i <= kPlotSegments; ++i) {
    // The x and y vectors are whole edges of the rectangle, so t and the scaled samples act as
    // fractions of its width and height.
    out.push_back({origin + x * t[i - 1] + y * v[i - 1], origin + x * t[i] + y * v[i], kPlotColour});
  }
  C3DVector zero;
  // Zero is scaled like the samples: with lo = -1 and hi = 3 the line sits a quarter of the way
  // up. With hi = 0 the fraction would be 1, hence y itself.
  if (lo < 0.0f) zero = hi == 0.0f ? y : y * (-lo / (hi - lo));
  out.push_back({origin + zero, origin + zero + x, kAxisColour});
  out.push_back({origin, origin + y, kAxisColour});
}

void CFunctionNodeParamDef::DrawPanel(CRenderContext* context, void* value) {
  if (context == nullptr || value == nullptr) return;
  COrientation frame = GetEditWidgetWorldFrame(GetEditWidget());
  // The rectangle runs from -2 to 3 along the frame's first row and from -1.5 to 1.5 along its
  // second.
  C3DVector origin = frame.position - frame.rows[0] * 2.0f - frame.rows[1] * 1.5f;
  std::vector<CPlotLine> lines;
  BuildPlot(value, origin, frame.rows[0] * 5.0f, frame.rows[1] * 3.0f, lines);
  for (const CPlotLine& line : lines) ParamDrawLine3D(context, line.m_From, line.m_To, line.m_Colour);
}
