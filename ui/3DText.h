#pragma once
// One string drawn in a 3D scene as a mesh of a texture font's quads, with an
// optional drop shadow and clip rectangle. It hangs under a scene node (a
// joint of a screen mesh) inside that node's frame: the text lies in the
// plane x = 0, reading along y with z up (its top at 0, its bottom at -1 in
// line heights), scaled by its size.

#include <memory>
#include <string>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"

class CMeshInstance;
class CRenderContext;
class CShadedMesh;
class CTextureFont;
class CXFormNode;

class C3DText {
 public:
  C3DText();
  explicit C3DText(CTextureFont* font);
  // Every setting of the other text, with meshes of its own.
  C3DText(const C3DText& other);
  C3DText& operator=(const C3DText&) = delete;
  ~C3DText();

  // Every field back to its default, with the font.
  void Init(CTextureFont* font);
  // Releases the meshes and the string.
  void Clear();
  // Builds the text's mesh; setting the string it already shows does nothing.
  void SetText(const char* text);
  const char* GetText() const { return m_HasText ? m_Text.c_str() : nullptr; }
  // Hangs the text under the node in the given frame (identity when null);
  // the placement goes back to identity.
  void AttachTo(CXFormNode* node, const COrientation* transform);
  void SetTransform(const COrientation& placement);
  void SetOffset(const C3DVector& position);
  void SetSize(float size);
  void SetColor(float red, float green, float blue);
  void SetAlpha(float alpha);
  void SetShadowColor(float red, float green, float blue);
  void SetShadowAlpha(float alpha);
  void SetShadow(bool on);
  void EnableClip(bool on);
  // In the attachment frame's (y, z) plane.
  void SetClipRect(float left, float top, float right, float bottom);
  // Where the text's top-left lies in that plane: the clip is relative to it.
  void SetOrigin(float y, float z, bool allowRebuild);
  void Render(CRenderContext* context);

  float GetWidth() const { return m_Width; }
  float GetSize() const { return m_Size; }
  const COrientation& GetPlacement() const { return m_Placement; }
  CShadedMesh* GetSourceMesh() const { return m_SourceMesh.get(); }
  CMeshInstance* GetTextInstance() const { return m_TextInstance.get(); }
  CMeshInstance* GetShadowInstance() const { return m_ShadowInstance.get(); }
  // How many meshes were built (each build of a string counts one).
  int GetBuildCount() const { return m_Builds; }

 private:
  void ReleaseMeshes();
  void RebuildMesh();
  // The clip in line heights relative to the origin; false when the build
  // is not clipped.
  bool LineClip(float clip[4]) const;
  std::unique_ptr<CMeshInstance> MakeInstance(const float colour[3], float alpha, const COrientation& offset);
  COrientation TextOffset() const;
  COrientation ShadowOffset() const;
  void PlaceInstances();

  CTextureFont* m_Font = nullptr;
  CXFormNode* m_Parent = nullptr;
  std::unique_ptr<CMeshInstance> m_TextInstance;
  std::unique_ptr<CMeshInstance> m_ShadowInstance;
  std::unique_ptr<CShadedMesh> m_SourceMesh;
  COrientation m_Attachment;
  float m_Width = 0.0f;
  std::string m_Text;
  bool m_HasText = false;
  COrientation m_Placement;
  float m_Size = 1.0f;
  float m_Alpha = 1.0f;
  float m_Color[3] = {1.0f, 1.0f, 1.0f};
  bool m_Shadow = false;
  float m_ShadowAlpha = 1.0f;
  float m_ShadowColor[3] = {0.0f, 0.0f, 0.0f};
  C3DVector m_ShadowOffset{-0.0001f, 0.08f, -0.04f};
  bool m_ClipOn = false;
  float m_Clip[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  float m_Origin[2] = {0.0f, 0.0f};
  int m_Builds = 0;
};
