#pragma once
// The in-game parameter editor layer. Its panel comes from
// "data/ui/paramedit/paramedit.mesh", which needs the 3D toolkit's mesh
// loading; until that exists the editor cannot open, answers false from
// Open and never shows an entry.

#include <cstdint>

#include "core/math/Orientation.h"
#include "core/params/ParamHooks.h"

class CParamDef;
class CRenderContext;

class CParamEditor : public CParamEditorInterface {
 public:
  CParamEditor();
  ~CParamEditor() override;
  CParamEditor(const CParamEditor&) = delete;
  CParamEditor& operator=(const CParamEditor&) = delete;

  // Viewport: x, y, width, height, minimum z, maximum z; null for the whole
  // screen. False when the panel cannot be loaded; the editor has then asked
  // the parameter manager to close it.
  bool Open(const int32_t* viewport) override;
  void EditEntry(CParamDef* type, void* value, const char* fileName) override;
  bool IsOpen() const override { return m_Open; }
  // The definition being edited, null when nothing is selected.
  CParamDef* GetSelection() const override { return m_Selection; }
  void Close() override;
  void RenderInWorld(CRenderContext* context) override;

  bool IsDead() const { return m_Dead; }

  // The placement of the object whose parameters are edited; the spatial
  // types draw their values in it. Identity until one is given.
  void SetEditFrame(const COrientation& frame) { m_EditFrame = frame; }
  const COrientation& GetEditFrame() const { return m_EditFrame; }

 private:
  bool m_Open = false;
  bool m_Dead = false;
  CParamDef* m_Selection = nullptr;
  void* m_SelectedValue = nullptr;
  COrientation m_EditFrame;
};
