/*
 * Shows one string as a source mesh built by a texture font and up to two instances of it, the
 * text and its shadow. Setters store their value and pass it to the instances that exist, so a
 * setting made before there is any text is picked up when MakeInstance runs. A new string or a
 * change to the clip goes through RebuildMesh, while colour, opacity, size and placement act on
 * the live instances. Both instances share the mesh and the local transform and differ in offset,
 * colour and opacity.
 */
#include "ui/3DText.h"

#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "ui/TextureFont.h"

C3DText::C3DText() = default;

C3DText::C3DText(CTextureFont* font) {
  Init(font);
}

C3DText::C3DText(const C3DText& other)
    : m_Font(other.m_Font),
      m_Parent(other.m_Parent),
      m_Attachment(other.m_Attachment),
      m_Placement(other.m_Placement),
      m_Size(other.m_Size),
      m_Alpha(other.m_Alpha),
      m_Shadow(other.m_Shadow),
      m_ShadowAlpha(other.m_ShadowAlpha),
      m_ShadowOffset(other.m_ShadowOffset),
      m_ClipOn(other.m_ClipOn) {
  for (int i = 0; i < 3; ++i) {
    m_Color[i] = other.m_Color[i];
    m_ShadowColor[i] = other.m_ShadowColor[i];
  }
  for (int i = 0; i < 4; ++i) m_Clip[i] = other.m_Clip[i];
  m_Origin[0] = other.m_Origin[0];
  m_Origin[1] = other.m_Origin[1];
  // Last, because it builds the meshes from the settings copied above. If the other text has no
  // string, GetText answers null and nothing is built.
  SetText(other.GetText());
}

C3DText::~C3DText() {
  ReleaseMeshes();
}

void C3DText::Init(CTextureFont* font) {
  // The meshes made with the old font go before the font changes. The build count is not reset and
  // carries on.
  Clear();
  m_Font = font;
  m_Parent = nullptr;
  m_Attachment = COrientation();
  m_Width = 0.0f;
  m_Placement = COrientation();
  m_Size = 1.0f;
  m_Alpha = 1.0f;
  m_Shadow = false;
  m_ShadowAlpha = 1.0f;
  for (int i = 0; i < 3; ++i) {
    m_Color[i] = 1.0f;
    m_ShadowColor[i] = 0.0f;
  }
  // In the text's frame this is a little along the line and down. The tiny x step takes the shadow
  // off the plane x = 0, so that it does not share a depth with the text.
  m_ShadowOffset = C3DVector(-0.0001f, 0.08f, -0.04f);
  m_ClipOn = false;
  for (float& c : m_Clip) c = -1.0f;
  m_Origin[0] = m_Origin[1] = 0.0f;
}

void C3DText::Clear() {
  ReleaseMeshes();
  m_Text.clear();
  m_HasText = false;
}

void C3DText::ReleaseMeshes() {
  // Instances go before the mesh they were made from.
  if (m_TextInstance != nullptr) m_TextInstance->Detach();
  if (m_ShadowInstance != nullptr) m_ShadowInstance->Detach();
  m_TextInstance.reset();
  m_ShadowInstance.reset();
  m_SourceMesh.reset();
}

void C3DText::SetText(const char* text) {
  if (m_HasText && text != nullptr && m_Text == text) return;
  Clear();
  if (text == nullptr) return;
  m_Text = text;
  // Set before RebuildMesh, which builds nothing without it. It also tells an empty string, which
  // GetText answers as "", from no string at all.
  m_HasText = true;
  RebuildMesh();
}

COrientation C3DText::TextOffset() const {
  COrientation offset;
  offset.ScaleAxes(m_Size, m_Size, m_Size, false);
  return offset;
}

COrientation C3DText::ShadowOffset() const {
  COrientation offset;
  offset.position = m_ShadowOffset;
  offset.ScaleAxes(m_Size, m_Size, m_Size, true);
  return offset;
}

std::unique_ptr<CMeshInstance> C3DText::MakeInstance(const float colour[3], float alpha,
                                                     const COrientation& offset) {
  auto instance = std::make_unique<CMeshInstance>();
  instance->Init(m_SourceMesh.get(), nullptr, nullptr);
  instance->SetColor(colour[0], colour[1], colour[2], true);
  instance->SetOpacityRecursive(alpha, true);
  instance->SetOffsetTransform(offset, false);
  const COrientation local = m_Attachment.Compose(m_Placement);
  // The parent gets a plain pointer while the caller keeps ownership, so an instance has to be
  // detached before it is deleted. AddChild is handed the attachment alone; the transform that
  // includes the placement is set after it.
  if (m_Parent != nullptr) m_Parent->AddChild(instance.get(), &m_Attachment);
  instance->SetLocalTransform(local);
  return instance;
}

bool C3DText::LineClip(float clip[4]) const {
  if (!m_ClipOn || m_Size <= 0.0f) return false;
  // Relative to the origin and in line heights: a clip left of 2 with the origin at 1 and size 0.5
  // gives 2. A size of zero or less cannot divide, so it counts as unclipped and leaves the array
  // unset.
  clip[0] = (m_Clip[0] - m_Origin[0]) / m_Size;
  clip[1] = (m_Clip[1] - m_Origin[1]) / m_Size;
  clip[2] = (m_Clip[2] - m_Origin[0]) / m_Size;
  clip[3] = (m_Clip[3] - m_Origin[1]) / m_Size;
  return true;
}

void C3DText::RebuildMesh() {
  ReleaseMeshes();
  if (m_Font == nullptr || !m_HasText) return;
  float clip[4];
  const bool clipped = LineClip(clip);
  m_SourceMesh = m_Font->CreateTextMesh(m_Text.c_str(), m_Width, clipped ? clip : nullptr);
  // Counts the attempt, even when the font gives no mesh.
  ++m_Builds;
  if (m_SourceMesh == nullptr) return;
  m_TextInstance = MakeInstance(m_Color, m_Alpha, TextOffset());
  if (m_Shadow) m_ShadowInstance = MakeInstance(m_ShadowColor, m_ShadowAlpha, ShadowOffset());
}

void C3DText::PlaceInstances() {
  const COrientation local = m_Attachment.Compose(m_Placement);
  if (m_TextInstance != nullptr) m_TextInstance->SetLocalTransform(local);
  if (m_ShadowInstance != nullptr) m_ShadowInstance->SetLocalTransform(local);
}

void C3DText::AttachTo(CXFormNode* node, const COrientation* transform) {
  if (m_TextInstance != nullptr) m_TextInstance->Detach();
  if (m_ShadowInstance != nullptr) m_ShadowInstance->Detach();
  // Resets the placement under the old attachment; the PlaceInstances call at the end applies the
  // new one. With a null node the meshes are kept and simply have no parent.
  SetTransform(COrientation());
  m_Parent = node;
  m_Attachment = transform != nullptr ? *transform : COrientation();
  if (node != nullptr) {
    if (m_TextInstance != nullptr) node->AddChild(m_TextInstance.get(), &m_Attachment);
    if (m_ShadowInstance != nullptr) node->AddChild(m_ShadowInstance.get(), &m_Attachment);
  }
  PlaceInstances();
}

void C3DText::SetTransform(const COrientation& placement) {
  m_Placement = placement;
  PlaceInstances();
}

void C3DText::SetOffset(const C3DVector& position) {
  // Only the position changes; the axes given to SetTransform stay.
  m_Placement.position = position;
  PlaceInstances();
}

void C3DText::SetSize(float size) {
  m_Size = size;
  if (m_TextInstance != nullptr) m_TextInstance->SetOffsetTransform(TextOffset(), false);
  if (m_ShadowInstance != nullptr) m_ShadowInstance->SetOffsetTransform(ShadowOffset(), false);
}

void C3DText::SetColor(float red, float green, float blue) {
  m_Color[0] = red, m_Color[1] = green, m_Color[2] = blue;
  if (m_TextInstance != nullptr) m_TextInstance->SetColor(red, green, blue, true);
}

void C3DText::SetAlpha(float alpha) {
  m_Alpha = alpha;
  if (m_TextInstance != nullptr) m_TextInstance->SetOpacityRecursive(alpha, true);
}

void C3DText::SetShadowColor(float red, float green, float blue) {
  m_ShadowColor[0] = red, m_ShadowColor[1] = green, m_ShadowColor[2] = blue;
  if (m_ShadowInstance != nullptr) m_ShadowInstance->SetColor(red, green, blue, true);
}

void C3DText::SetShadowAlpha(float alpha) {
  m_ShadowAlpha = alpha;
  if (m_ShadowInstance != nullptr) m_ShadowInstance->SetOpacityRecursive(alpha, true);
}

void C3DText::SetShadow(bool on) {
  m_Shadow = on;
  // The instance is made here if the text was built with the shadow off. Turning the shadow off
  // keeps it, and Render skips it.
  if (on && m_SourceMesh != nullptr && m_ShadowInstance == nullptr)
    m_ShadowInstance = MakeInstance(m_ShadowColor, m_ShadowAlpha, ShadowOffset());
}

void C3DText::EnableClip(bool on) {
  if (on == m_ClipOn) return;
  m_ClipOn = on;
  RebuildMesh();
}

void C3DText::SetClipRect(float left, float top, float right, float bottom) {
  if (left == m_Clip[0] && top == m_Clip[1] && right == m_Clip[2] && bottom == m_Clip[3]) return;
  m_Clip[0] = left, m_Clip[1] = top, m_Clip[2] = right, m_Clip[3] = bottom;
  // With clipping off the rectangle is only stored, and EnableClip builds with it later.
  if (m_ClipOn) RebuildMesh();
}

void C3DText::SetOrigin(float y, float z, bool allowRebuild) {
  if (y == m_Origin[0] && z == m_Origin[1]) return;
  bool needed = true;
  if (y == m_Origin[0] && allowRebuild) {
    // Only a line cut at the top or bottom, before or after, changes shape.
    float before[4], after[4];
    const bool clipped = LineClip(before);
    m_Origin[1] = z;
    LineClip(after);
    // A line spans 0 down to -1, so a clip top of 0 or more and a bottom of -1 or less cut
    // nothing. At size 1 with clip top 0.2 and bottom -1.5, moving z from 0 to 0.1 gives 0.1 and
    // -1.6: no rebuild. The old state counts too, since a line that was cut has to get its full
    // shape back. The arrays are read only if clipped is true, as they are unset otherwise.
    needed = clipped && (before[1] < 0.0f || before[3] > -1.0f || after[1] < 0.0f || after[3] > -1.0f);
  } else {
    // A move along y shifts the cuts at the line's ends, so needed stays true.
    m_Origin[0] = y;
    m_Origin[1] = z;
  }
  if (m_ClipOn && allowRebuild && needed) RebuildMesh();
}

void C3DText::Render(CRenderContext* context) {
  if (context == nullptr) return;
  if (m_TextInstance != nullptr) context->DrawMesh(m_TextInstance.get());
  if (m_Shadow && m_ShadowInstance != nullptr) context->DrawMesh(m_ShadowInstance.get());
}
