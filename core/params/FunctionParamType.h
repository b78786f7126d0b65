#pragma once
// "Function": a function of one variable t (read at 0 <= t <= 1) built as a
// tree: a constant, a curve, or two functions combined by +, -, * or /. A
// value is a kind (0 to 5, -1 none) and a pointer to its data block, which
// it owns (a 4-byte float for the constant). The default is the constant
// 1.0. Its text, children and edit panel follow the reference types; its
// panel also shows a plot of the function.

#include <vector>

#include "core/math/3DVector.h"
#include "core/params/ParamDef.h"
#include "core/params/ReferenceParamTypes.h"

class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;

using ParamFunctionValue = ParamReferenceValue;

// One line of the plot, in world space.
struct CPlotLine {
  C3DVector m_From;
  C3DVector m_To;
  uint32_t m_Colour;
};

class CFunctionNodeParamDef : public CParamDef {
 public:
  CFunctionNodeParamDef();

  uint32_t GetValueSize() override { return sizeof(ParamFunctionValue); }
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  const char* GetTypeHelp() override;
  uint32_t GetNumChildren(void* value) override;
  CParamDef* GetChildType(void* value, uint32_t index) override;
  void* GetChildValue(void* value, uint32_t index) override;
  bool IsChildHidden(void* value, uint32_t index) override;
  const char* GetChildHelp(void* value, uint32_t index) override;
  void GetChildLabel(void* value, uint32_t index, std::string& out) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "EnumEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  bool NeedsRebuild(void* value) override;
  void DrawPanel(CRenderContext* context, void* value) override;

  // The plot in the rectangle with corner origin, width vector x and height
  // vector y: 32 segments of the function sampled over 0 <= t <= 1, then the
  // zero line and the left edge.
  static void BuildPlot(void* value, const C3DVector& origin, const C3DVector& x, const C3DVector& y,
                        std::vector<CPlotLine>& out);

  static ParamFunctionValue Get(const void* value) { return LoadBlock<ParamFunctionValue>(value); }
  static void Set(void* value, const ParamFunctionValue& v) { StoreBlock(value, v); }

 private:
  // The kind's data definition when it is registered (kinds 1 to 5 are
  // groups, kind 0 is the "Number" type).
  static CParamDef* GetCompoundDef(int32_t kind);

  C3DScrollListBox* m_ListBox = nullptr;
  C3DUITextField* m_CurrentValue = nullptr;
  C3DUIElement* m_ChangeButton = nullptr;
};
