#pragma once
// The spatial basic types: "3DVector" (a C3DVector, 12 bytes), "4DVector" (a
// C4DVector, 16 bytes), "Orientation" (a COrientation, 48 bytes: three
// rotation rows, then the position) and "Box" (a CBox, 24 bytes: minimum,
// then maximum). Their values own nothing and have no children.
//
// Text: vectors, positions and boxes with two decimals, rotation rows with
// six, so a saved value loses what lies below 0.005. Reading skips and
// converts tokens in a fixed rhythm without checking the skipped ones;
// missing numbers read as 0.0.
//
// The 4D vector is edited through its four fields alone. The 3D vector,
// orientation and box are also edited in the world (pick, move, rotate,
// scale, focus): their per-tick editing and drawing come with world editing
// and override UpdateEditPanel, HandleEditInput and DrawInWorld.

#include "core/math/4DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "core/params/ParamDef.h"

class C3DUIElement;
class C3DUITextField;
struct SpatialEditInput;

// Where a value that a designer adds in the open editor starts: the
// placement that world editing focuses on (GetEditFocusOrientation).
COrientation GetSpatialEditFocus();

class C3DVectorParamDef : public CParamDef {
 public:
  C3DVectorParamDef();

  uint32_t GetValueSize() override { return 12; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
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

  static C3DVector Get(const void* value) { return LoadBlock<C3DVector>(value); }
  static void Set(void* value, const C3DVector& v) { StoreBlock(value, v); }

 protected:
  C3DUITextField* m_EditX = nullptr;
  C3DUITextField* m_EditY = nullptr;
  C3DUITextField* m_EditZ = nullptr;
  C3DUIElement* m_Pick = nullptr;
  C3DUIElement* m_Move = nullptr;
  C3DUIElement* m_Focus = nullptr;
  int32_t m_ActiveAxis = -1;
};

class C4DVectorParamDef : public CParamDef {
 public:
  C4DVectorParamDef();

  uint32_t GetValueSize() override { return 16; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "4DVectorEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  bool AllowsCameraControl() override { return true; }
  bool ShowsCursor() override { return true; }

  static C4DVector Get(const void* value) { return LoadBlock<C4DVector>(value); }
  static void Set(void* value, const C4DVector& v) { StoreBlock(value, v); }

 private:
  C3DUITextField* m_EditX = nullptr;
  C3DUITextField* m_EditY = nullptr;
  C3DUITextField* m_EditZ = nullptr;
  C3DUITextField* m_EditW = nullptr;
};

class COrientationParamDef : public CParamDef {
 public:
  COrientationParamDef();

  uint32_t GetValueSize() override { return 48; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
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

  static COrientation Get(const void* value) { return LoadBlock<COrientation>(value); }
  static void Set(void* value, const COrientation& v) { StoreBlock(value, v); }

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

class CBoxParamDef : public CParamDef {
 public:
  CBoxParamDef();

  uint32_t GetValueSize() override { return 24; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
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

  static CBox Get(const void* value) { return LoadBlock<CBox>(value); }
  static void Set(void* value, const CBox& v) { StoreBlock(value, v); }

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
