#pragma once
// The spatial basic types as the editors register them: the values and their
// text as core's (core/params/SpatialValueTypes.h), with their editing.
// A 3D vector, orientation or box added while the editor is open starts at
// the placement world editing focuses on.
//
// The 4D vector is edited through its four fields alone. The 3D vector,
// orientation and box are also edited in the world (pick, move, rotate,
// scale, focus): their per-tick editing and drawing come with world editing
// and override UpdateEditPanel, HandleEditInput and DrawInWorld.

#include "core/params/SpatialValueTypes.h"

class C3DUIElement;
class C3DUITextField;
struct SpatialEditInput;

// Where a value that a designer adds in the open editor starts: the
// placement that world editing focuses on (GetEditFocusOrientation).
COrientation GetSpatialEditFocus();

class C3DVectorParamDef : public C3DVectorValueDef {
 public:
  C3DVectorParamDef();

  void InitValue(void* value) override;
  const char* GetEditType() override { return "3DVectorEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  void HandleEditInput(void* value, const UIInputEvent& event) override;
  bool AllowsCameraControl() override;
  bool ShowsCursor() override;
  void DrawInWorld(CRenderContext* context, void* value) override;
  // One editor tick with the given mouse reading (UpdateEditPanel reads the
  // input manager's).
  bool UpdateEdit(void* value, const SpatialEditInput& input);
  int32_t GetActiveAxis() const { return m_ActiveAxis; }

 protected:
  C3DUITextField* m_EditX = nullptr;
  C3DUITextField* m_EditY = nullptr;
  C3DUITextField* m_EditZ = nullptr;
  C3DUIElement* m_Pick = nullptr;
  C3DUIElement* m_Move = nullptr;
  C3DUIElement* m_Focus = nullptr;
  int32_t m_ActiveAxis = -1;
};

class C4DVectorParamDef : public C4DVectorValueDef {
 public:
  C4DVectorParamDef();

  const char* GetEditType() override { return "4DVectorEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  bool AllowsCameraControl() override { return true; }
  bool ShowsCursor() override { return true; }

 private:
  C3DUITextField* m_EditX = nullptr;
  C3DUITextField* m_EditY = nullptr;
  C3DUITextField* m_EditZ = nullptr;
  C3DUITextField* m_EditW = nullptr;
};

class COrientationParamDef : public COrientationValueDef {
 public:
  COrientationParamDef();

  void InitValue(void* value) override;
  const char* GetEditType() override { return "OrientationEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  void HandleEditInput(void* value, const UIInputEvent& event) override;
  bool AllowsCameraControl() override;
  bool ShowsCursor() override;
  void DrawInWorld(CRenderContext* context, void* value) override;
  // One editor tick with the given mouse reading (UpdateEditPanel reads the
  // input manager's).
  bool UpdateEdit(void* value, const SpatialEditInput& input);
  int32_t GetActiveAxis() const { return m_ActiveAxis; }

 protected:
  C3DUITextField* m_EditX = nullptr;
  C3DUITextField* m_EditY = nullptr;
  C3DUITextField* m_EditZ = nullptr;
  C3DUIElement* m_Pick = nullptr;
  C3DUIElement* m_Move = nullptr;
  C3DUIElement* m_Rotate = nullptr;
  C3DUIElement* m_Focus = nullptr;
  int32_t m_ActiveAxis = -1;
};

class CBoxParamDef : public CBoxValueDef {
 public:
  CBoxParamDef();

  void InitValue(void* value) override;
  const char* GetEditType() override { return "BoxEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  void HandleEditInput(void* value, const UIInputEvent& event) override;
  bool AllowsCameraControl() override;
  bool ShowsCursor() override;
  void DrawInWorld(CRenderContext* context, void* value) override;
  // One editor tick with the given mouse reading (UpdateEditPanel reads the
  // input manager's).
  bool UpdateEdit(void* value, const SpatialEditInput& input);
  int32_t GetActiveAxis() const { return m_ActiveAxis; }

 protected:
  C3DUITextField* m_EditX = nullptr;
  C3DUITextField* m_EditY = nullptr;
  C3DUITextField* m_EditZ = nullptr;
  C3DUITextField* m_EditDX = nullptr;
  C3DUITextField* m_EditDY = nullptr;
  C3DUITextField* m_EditDZ = nullptr;
  C3DUIElement* m_Pick = nullptr;
  C3DUIElement* m_Move = nullptr;
  C3DUIElement* m_Scale = nullptr;
  C3DUIElement* m_Focus = nullptr;
  int32_t m_ActiveAxis = -1;
};
