/*
 * Lays the shadows that one light casts from terrain plants onto the ground, as flat quads
 * textured with silhouettes drawn once per distinct mesh into a shared texture. Construction walks
 * the patch tree to collect one quad per lit plant, notes on the tree nodes which run of quads
 * they cover, then packs the silhouettes and offers the object to the renderer as a vertex source.
 * The vertex queries work out corners on demand from a light frame kept for the current quad. Per
 * frame, Update comes first to send changed quads and produce the texture if needed, and
 * DrawForPatch then draws a node's run.
 */
#include "render/terrain/ShadowImposter.h"

#include <algorithm>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "platform/gfx/Types.h"
#include "render/device/FogSettings.h"
#include "render/device/Light.h"
#include "render/device/LightShadowColour.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/Texture.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/LightmapPacker.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The silhouettes are pure fog: total at this distance, which every point
// drawn lies beyond.
constexpr float kSilhouetteFogDistance = 0.01f;
// Silhouette texels whose coverage stays below this draw nothing.
constexpr uint8_t kSilhouetteAlphaReference = 0x40;
constexpr uint32_t kQuadCreationFlags = 0x80;
constexpr uint32_t kTextureClass = 0x100;

// Clamps to 0..255 and truncates rather than rounds. A NaN fails both comparisons and gives 0.
uint8_t ToByte(float value) {
  const float v = value * 255.0f;
  return v >= 255.0f ? 255 : (v > 0.0f ? uint8_t(v) : 0);
}

C3DVector BoxCentre(const CBox& box) {
  return (box.min + box.max) * 0.5f;
}

// The weight of the light in the instance's cached lighting; 0 without an
// entry.
float CachedWeight(const CMeshInstance& instance, const CLight* light) {
  // The cast relies on the instance's light state being a CCachedLightState; nothing here checks
  // it.
  const auto* state = static_cast<const CCachedLightState*>(instance.m_pLightState);
  if (state == nullptr) return 0.0f;
  for (const auto& entry : state->m_Entries)
    if (entry != nullptr && entry->m_pLight == light) return entry->m_Weight;
  return 0.0f;
}

// An entry whose weight is 0 counts as no entry, so a plant the light no longer reaches gets no
// quad.
bool HasCachedEntry(const CMeshInstance& instance, const CLight* light) {
  return CachedWeight(instance, light) > 0.0f;
}

}  // namespace

// The order of the steps matters: quads are gathered first, mesh records are made from them, and
// the silhouettes are packed from the records.
CShadowImposter::CShadowImposter(CRenderablePatchGrid* terrain, CLight* light, uint32_t patchLimit,
                                 uint32_t textureSize)
    : m_Terrain(terrain), m_Light(light), m_PatchLimit(patchLimit), m_TextureSize(textureSize) {
  m_pSource = this;
  m_LightFrame.SetIdentity();
  m_LightBox = CBox(C3DVector(0, 0, 0), C3DVector(0, 0, 0));

  if (m_Terrain != nullptr && m_Terrain->GetRoot() != nullptr) GatherQuads(m_Terrain->GetRoot());
  DebugPrintf("CShadowImposter: Creating %d quads.\n", int(m_Quads.size()));
  if (m_Quads.size() == kMaxShadowQuads)
    DebugPrintf("CShadowImposter: Warning - Maximum number of Quads Used!\n");

  // From now on this imposter draws these plants' shadows for its light;
  // later imposters, for other lights, leave them alone.
  for (uint32_t q = 0; q < m_Quads.size(); ++q) {
    CDecorationGDI* gdi = m_Quads[q];
    // Cleared only after gathering has ended, because GatherQuads skips plants whose flag is 0.
    gdi->m_HasShadow = 0;
    CShadedMesh* mesh = gdi->GetMeshInstance()->m_pSourceMesh;
    // The first quad found with a mesh becomes its representative, the plant that is posed to
    // measure and draw the silhouette. The views stay empty until PackMeshShadows fills them.
    if (FindMeshRecord(mesh) < 0) m_MeshRecords.push_back(ShadowMeshRecord{mesh, q, {}});
  }
  DebugPrintf("CShadowImposter: Found %d unique meshes.\n", int(m_MeshRecords.size()));

  // A texture size of 0 becomes 1, so the pixel buffer is not empty; PackMeshShadows applies the
  // same minimum.
  const uint32_t size = std::max(m_TextureSize, 1u);
  std::vector<uint32_t> pixels(size_t(size) * size, 0u);
  m_Texture = std::make_unique<CTexture>();
  m_Texture->Create(pixels.data(), 4, size, size, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u,
                    kQuadCreationFlags, "ShadowImposter", true);
  // Blend mode 1: the quads darken the ground they cover by their colour.
  m_Texture->SetFlagWord(m_Texture->GetFlags() | 0x1u);
  m_Texture->UpdateDerivedFlags();
  m_Texture->SetFlags(kTextureClass, kSilhouetteAlphaReference, 0, true);
  m_Material.SetTexture(m_Texture.get());
  CRasterizerInterface* renderer = GetRasterizer();
  if (renderer != nullptr && m_Texture->GetBitmap() != nullptr) {
    const std::vector<uint32_t> formats{plat::gfx::ToU32(plat::gfx::Format::A4R4G4B4),
                                        plat::gfx::ToU32(plat::gfx::Format::A8R8G8B8)};
    // A failure is only logged: construction goes on and the quads are still set up.
    if (renderer->CreateCustomTextureOfFormats(m_Texture->GetBitmap(), formats, size, size, 1, true, false,
                                               false, false, false) < 0)
      DebugPrintf("CShadowImposter: No render texture for the silhouettes\n");
  }

  // Fills the views that hold the texture coordinates GetVertexChannel gives out.
  PackMeshShadows();

  // Quad q owns vertices 4q to 4q+3 and triangles 2q and 2q+1. Update and DrawForPatch compute
  // their ranges from this layout.
  m_VertexCount = 4 * uint32_t(m_Quads.size());
  m_TriangleCount = 2 * uint32_t(m_Quads.size());
  m_SourceFlags |= kSourceVertexColour | kSourceDefaultPool;
  // The terrain's box holds every quad: each lies at a height of the
  // terrain's range, pushed along the light from a plant on it.
  m_Bounds =
      m_Terrain != nullptr && m_Terrain->GetRoot() != nullptr ? m_Terrain->GetRoot()->GetBox() : CBox();
  m_Centre = BoxCentre(m_Bounds);
  m_Radius = (m_Bounds.max - m_Bounds.min).Length();
  m_OriginRadius = m_Radius * 0.5f;
  if (renderer != nullptr && m_TriangleCount != 0) {
    const std::vector<CRenderableSource*> sources{this};
    renderer->PrepareSources(sources);
  }

  // -1 matches no quad index, so no light frame counts as current.
  m_CurrentQuad = -1;
  if (m_Terrain != nullptr && m_Terrain->GetRoot() != nullptr) {
    m_TopHeight = m_Terrain->GetRoot()->GetBox().max.z;
    m_BottomHeight = m_Terrain->GetRoot()->GetBox().min.z;
  }
  // Each quad gets its own height, stepping down from the terrain's top, so that overlapping quads
  // do not lie in one plane. With heights 0 to 40 and 100 quads the step is 0.4, and quad 10 lies
  // at 36. The empty case avoids a division by zero.
  m_HeightStep = m_Quads.empty() ? 0.0f : (m_TopHeight - m_BottomHeight) / float(m_Quads.size());
  m_CurrentView = nullptr;
  m_LightWeight = 1.0f;

  // Only the distance and mode are set here; RenderSilhouettes puts in the light's shadow colour
  // before each use.
  CFogSettings fog;
  fog.m_ConstantFog = 1;
  fog.m_ZeroVisibilityDistance = kSilhouetteFogDistance;
  fog.m_LODScalar = 1.0f;
  m_SilhouetteEnvironment = std::make_unique<CEnvironmentContext>();
  m_SilhouetteEnvironment->m_pFog->Apply(fog);
}

CShadowImposter::~CShadowImposter() {
  if (m_Texture != nullptr) m_Texture->Release();
  // The light may point to a different imposter by now, and that link must stay.
  if (m_Light != nullptr && m_Light->m_ShadowImposter == this) m_Light->m_ShadowImposter = nullptr;
}

// Linear search by mesh pointer; -1 means the mesh has no record.
int32_t CShadowImposter::FindMeshRecord(const CShadedMesh* mesh) const {
  for (size_t i = 0; i < m_MeshRecords.size(); ++i)
    if (m_MeshRecords[i].mesh == mesh) return int32_t(i);
  return -1;
}

// --- gathering

void CShadowImposter::GatherQuads(CPatchChild* node) {
  // Descends until a subtree holds at most m_PatchLimit patches or is a leaf, then picks that
  // subtree's plants. With a limit of 16, a node of 40 patches recurses and a child of 16 picks.
  // Children are visited one after the other, so the quads of a subtree are contiguous and a
  // single start and count describe them, for inner nodes too.
  if (node == nullptr) return;
  const CRenderablePatchGrid::SectionPatches patches = CRenderablePatchGrid::PatchesOf(node);
  const uint32_t count = node->IsLeaf() ? 1u : uint32_t(std::max(patches.count, 0));
  const uint32_t start = uint32_t(m_Quads.size());
  if (count > m_PatchLimit && !node->IsLeaf()) {
    auto* inner = static_cast<CPatchNode*>(node);
    for (int slot = 0; slot < 4; ++slot) GatherQuads(inner->GetChild(slot));
  } else {
    std::vector<CRenderablePatchSquare*> squares;
    squares.reserve(size_t(std::max(patches.count, 0)));
    for (int32_t i = 0; i < patches.count; ++i) squares.push_back(patches[i]);
    // The scratch list is shared by the whole recursion. That works because only the branch that
    // does not recurse uses it.
    m_Picked.clear();
    CRenderablePatchGrid::PickGDIs(squares.data(), uint32_t(squares.size()), m_Picked);
    for (CGroundDrawInterface* picked : m_Picked) {
      auto* gdi = dynamic_cast<CDecorationGDI*>(picked);
      if (gdi == nullptr) continue;
      // At the cap, gathering stops adding, and the run below covers just the quads that were
      // stored.
      if (m_Quads.size() >= kMaxShadowQuads) break;
      // A flag of 0 also marks plants that an earlier imposter has taken.
      if (gdi->m_HasShadow == 0 || gdi->GetDecoration() == nullptr) continue;
      const CMeshInstance* instance = gdi->GetMeshInstance();
      if (instance == nullptr || instance->m_pLightState == nullptr) continue;
      if (HasCachedEntry(*instance, m_Light)) m_Quads.push_back(gdi);
    }
  }
  // Subtrees that added nothing get no run, and DrawForPatch relies on an empty list to climb
  // further.
  const uint32_t grown = uint32_t(m_Quads.size()) - start;
  if (grown != 0) node->m_ShadowRuns.push_back(ShadowImposterRun{this, start, grown});
}

// --- the silhouettes' layout

void CShadowImposter::PackMeshShadows() {
  // Poses each representative at the origin without rotation, measures it in the light's frame,
  // and puts it back. The pose, frame and box are stored together, since RenderSilhouettes must
  // repeat exactly this pose for the plant to fill its cell.
  std::vector<float> sizes;
  sizes.reserve(2 * m_MeshRecords.size());
  for (ShadowMeshRecord& record : m_MeshRecords) {
    CMeshInstance* instance = m_Quads[record.representative]->GetMeshInstance();
    const COrientation placed = instance->GetWorldTransform();
    COrientation origin;
    origin.SetIdentity();
    instance->SetLocalTransform(origin);
    // Called directly because the plant has just been moved, so a frame kept for the same quad
    // would be stale.
    SetupLightFrame(record.representative);
    const C3DVector e = m_LightBox.max - m_LightBox.min;
    // The frame's x axis runs along the light, so y and z are the silhouette's width and height.
    sizes.push_back(e.y);
    sizes.push_back(e.z);
    ShadowMeshView view;
    view.objectFrame = origin;
    view.lightFrame = m_LightFrame;
    view.lightBox = m_LightBox;
    record.views.push_back(view);
    instance->SetLocalTransform(placed);
  }
  // The frames above were the representatives' at the origin.
  m_CurrentQuad = -1;
  if (m_MeshRecords.empty()) return;
  // Four numbers per mesh: left, top, right and bottom texel, the last two inclusive.
  std::vector<uint32_t> cells(4 * m_MeshRecords.size(), 0u);
  const float s = float(std::max(m_TextureSize, 1u));
  CLightmapPacker packer;
  packer.PackRectangles(uint32_t(m_MeshRecords.size()), sizes.data(), uint32_t(s), cells.data());
  for (size_t i = 0; i < m_MeshRecords.size(); ++i) {
    ShadowMeshView& view = m_MeshRecords[i].views.front();
    const uint32_t* cell = &cells[4 * i];
    // A silhouette that found no room draws nowhere and shows nothing.
    if (cell[0] == kNoPackedCell) continue;
    // The inclusive cell becomes a viewport with an exclusive far edge, while the texture
    // coordinates run between texel centres so that filtering does not reach into neighbouring
    // cells. In a 256 texture, columns 10 to 41 give a viewport from 10 to 42 and u from 10.5/256
    // to 41.5/256.
    view.pixelBox = CBox(C3DVector(float(cell[0]), float(cell[1]), 0.0f),
                         C3DVector(float(cell[2] + 1), float(cell[3] + 1), 1.0f));
    view.uLeft = (float(cell[0]) + 0.5f) / s;
    view.vTop = (float(cell[1]) + 0.5f) / s;
    view.uRight = (float(cell[2]) + 0.5f) / s;
    view.vBottom = (float(cell[3]) + 0.5f) / s;
  }
}

// Rebuilds the frame, box, weight, view and base height that the vertex queries read. On an early
// return the weight is 0 and the view null, which is how a removed quad ends up black.
void CShadowImposter::SetupLightFrame(uint32_t q) const {
  m_CurrentQuad = int32_t(q);
  m_CurrentView = nullptr;
  m_LightFrame.SetIdentity();
  m_LightWeight = 0.0f;
  const CDecorationGDI* gdi = QuadAt(q);
  if (gdi == nullptr || gdi->GetDecoration() == nullptr || gdi->GetMeshInstance() == nullptr) return;
  CMeshInstance* instance = gdi->GetMeshInstance();
  const C3DVector p = instance->GetWorldTransform().position;
  CBox box;
  instance->GetBounds(box, true);
  // Widens the box evenly about the plant's position, so its centre lies straight above or below
  // that point. With p.x = 10 and a box from 8 to 13, hx is 3 and the box becomes 7 to 13. Height
  // is left as it is.
  const float hx = std::max(std::fabs(box.max.x - p.x), std::fabs(box.min.x - p.x));
  const float hy = std::max(std::fabs(box.max.y - p.y), std::fabs(box.min.y - p.y));
  box.min.x = p.x - hx;
  box.max.x = p.x + hx;
  box.min.y = p.y - hy;
  box.max.y = p.y + hy;
  const C3DVector centre = BoxCentre(box);

  C3DVector direction;
  // A directional light shines along its own x axis; other lights shine from their position
  // towards the box's centre.
  if (m_Light != nullptr && m_Light->m_Type == kLightDirectional) {
    direction = m_Light->m_World.rows[0];
  } else if (m_Light != nullptr) {
    direction = centre - m_Light->m_World.position;
  }
  m_LightWeight = CachedWeight(*instance, m_Light);
  const int32_t record = FindMeshRecord(instance->m_pSourceMesh);
  // The pointer leads into the record's vector, so views must not be added once vertex queries
  // have begun.
  if (record >= 0 && !m_MeshRecords[size_t(record)].views.empty())
    m_CurrentView = &m_MeshRecords[size_t(record)].views.front();
  m_LightFrame.LookAt(direction, true);
  // Must be set before the box is converted below, as the light box is measured from this centre.
  m_LightFrame.position = centre;
  m_BaseHeight = p.z;
  box.SetFromInverseTransformedBox(m_LightBox, m_LightFrame);
}

// --- the vertices

void CShadowImposter::GetSectionTriangle(uint32_t, uint32_t t, uint16_t* out3) const {
  // Splits the quad into corners 0, 1, 2 and 0, 2, 3. Triangle 5 belongs to the quad starting at
  // vertex 8 and gives 8, 10, 11. The 16-bit indexes hold as long as there are at most 16384
  // quads.
  const uint32_t b = (t / 2) * 4;
  out3[0] = uint16_t(b);
  out3[1] = uint16_t((t & 1) == 0 ? b + 1 : b + 2);
  out3[2] = uint16_t((t & 1) == 0 ? b + 2 : b + 3);
}

void CShadowImposter::GetVertexPosition(uint32_t, uint32_t v, C3DVector* out) const {
  // Takes a corner of the light box's middle cross-section and slides it along the light to the
  // plant's base height. Corners 0 and 1 have the greatest y, corners 1 and 2 the greatest z;
  // vertex 14 is corner 2 of quad 3. Where no projection is possible all four corners stay at the
  // origin, so the quad covers no area.
  const uint32_t q = v / 4, k = v % 4;
  EnsureLightFrame(q);
  *out = C3DVector(0, 0, 0);
  const CDecorationGDI* gdi = QuadAt(q);
  if (gdi == nullptr || gdi->GetDecoration() == nullptr || gdi->GetMeshInstance() == nullptr) return;
  const C3DVector e = m_LightBox.max - m_LightBox.min;
  const float a = k <= 1 ? 1.0f : 0.0f;
  const float b = (k == 1 || k == 2) ? 1.0f : 0.0f;
  const C3DVector w = m_LightFrame.TransformPoint(
      C3DVector(m_LightBox.min.x + 0.5f * e.x, m_LightBox.min.y + e.y * a, m_LightBox.min.z + e.z * b));
  const C3DVector& d = m_LightFrame.rows[0];
  // A light along the ground lays no shadow on it.
  if (d.z == 0.0f) return;
  // The distance along the light to the base plane: from height 5 to base 2 with d.z = -0.6 it is
  // 5. Only x and y use it; z is the quad's own layer.
  const float s = (m_BaseHeight - w.z) / d.z;
  *out = C3DVector(w.x + s * d.x, w.y + s * d.y, m_TopHeight - float(q) * m_HeightStep);
}

void CShadowImposter::GetVertexNormal(uint32_t, uint32_t, C3DVector* out) const {
  *out = C3DVector(0, 0, 1);
}

bool CShadowImposter::GetVertexChannel(uint32_t, uint32_t v, uint32_t channel, void* out) const {
  const uint32_t q = v / 4, k = v % 4;
  EnsureLightFrame(q);
  if (channel == kChannelTexture0) {
    float* uv = static_cast<float*>(out);
    // Without a view the four corners share one coordinate. Otherwise the choice of corners must
    // match GetVertexPosition: u falls as the light frame's y grows, and v falls as its z grows.
    if (m_CurrentView == nullptr) {
      uv[0] = uv[1] = 1.0f;
    } else {
      uv[0] = k <= 1 ? m_CurrentView->uLeft : m_CurrentView->uRight;
      uv[1] = (k == 0 || k == 3) ? m_CurrentView->vBottom : m_CurrentView->vTop;
    }
    return true;
  }
  if (channel == kChannelColour) {
    uint32_t colour = 0xFF000000u;
    const CDecorationGDI* gdi = QuadAt(q);
    const CMeshInstance* instance =
        gdi != nullptr && gdi->GetDecoration() != nullptr ? gdi->GetMeshInstance() : nullptr;
    if (instance != nullptr) {
      const float opacity = instance->GetOpacity();
      // Opacity times light weight sets how strongly the quad darkens, so hidden plants and those
      // with no opacity give black, which darkens nothing. Opacity 0.5 at weight 1 gives 127, or
      // 0xFF7F7F7F.
      const uint8_t grey =
          instance->m_bHidden != 0 || !(opacity > 0.0f) ? 0 : ToByte(opacity * m_LightWeight);
      colour |= uint32_t(grey) * 0x010101u;
    }
    *static_cast<uint32_t*>(out) = colour;
    return true;
  }
  return false;
}

// --- per frame

void CShadowImposter::Update(CRenderContext* context) {
  // Without a context the changed vertices are still sent through the global rasterizer, but
  // silhouettes need a context to be drawn.
  CRasterizerInterface* renderer = context != nullptr ? context->GetRasterizer() : GetRasterizer();
  if (renderer == nullptr) return;
  for (uint32_t q : m_PendingQuads) renderer->UpdateSourceVertices(this, 0, 4 * q, 4);
  m_PendingQuads.clear();
  if (context == nullptr || m_Texture == nullptr || m_Texture->GetBitmap() == nullptr) return;
  // The silhouettes are drawn only while the renderer reports the texture as not yet produced.
  if (renderer->GetTextureState(m_Texture->GetBitmap()) != kTextureStateNotProduced) return;
  RenderSilhouettes(context);
}

void CShadowImposter::RenderSilhouettes(CRenderContext* context) {
  CRasterizerInterface* renderer = context->GetRasterizer();
  // Nothing has been changed at this point, so a refused target needs no restoring.
  if (!renderer->SetTextureRenderTarget(m_Texture.get(), 0xFFFFFFFFu, 0xFFFFFFFFu, true)) return;
  ++m_SilhouetteRenders;
  // Environment, camera and viewport are borrowed from the caller's frame and put back at the end.
  // The camera and viewport are copied by value because the code below overwrites them.
  CEnvironmentContext* savedEnvironment = context->GetEnvironment();
  const CCamera savedCamera = context->GetCamera();
  float savedViewport[6];
  std::copy(context->m_Viewport, context->m_Viewport + 6, savedViewport);

  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (m_Light != nullptr) GetLightShadowColour(r, g, b, *m_Light);
  const uint32_t rgb = uint32_t(ToByte(r)) << 16 | uint32_t(ToByte(g)) << 8 | uint32_t(ToByte(b));
  CFogSettings fog = m_SilhouetteEnvironment->m_pFog->m_Settings;
  fog.m_InsideFogColor = fog.m_OutsideFogColor = 0xFF000000u | rgb;
  m_SilhouetteEnvironment->m_pFog->Apply(fog);
  context->SetEnvironment(m_SilhouetteEnvironment.get());

  const float whole[6] = {0.0f, 0.0f, 0.0f, float(m_TextureSize), float(m_TextureSize), 1.0f};
  context->SetCamera(savedCamera, whole);
  context->BeginScene(whole, nullptr, true);
  // The clear colour is the shadow colour with zero alpha, so texels blended at a silhouette's
  // edge keep the same hue and only lose coverage.
  context->Clear(true, true, rgb);
  for (const ShadowMeshRecord& record : m_MeshRecords) {
    const CDecorationGDI* gdi = QuadAt(record.representative);
    if (gdi == nullptr || gdi->GetDecoration() == nullptr || gdi->GetMeshInstance() == nullptr) continue;
    CMeshInstance* instance = gdi->GetMeshInstance();
    for (const ShadowMeshView& view : record.views) {
      if (view.pixelBox.max.x <= view.pixelBox.min.x) continue;
      const COrientation placed = instance->GetWorldTransform();
      // Noted before the plant is forced visible: its silhouette also serves other plants of the
      // same mesh, so it is drawn even if this one is hidden.
      const bool shown = instance->m_bHidden == 0 && instance->GetOpacity() > 0.0f;
      instance->SetLocalTransform(view.objectFrame);
      instance->SetVisible(true, true);
      const C3DVector e = view.lightBox.max - view.lightBox.min;
      CCamera camera;
      camera.m_Orientation = view.lightFrame;
      // Moves the camera to the near face of the light box, so depth runs from 0 to the box's
      // length. With x from -3 to 3 it stands 3 behind the centre and sees 6.001 deep.
      camera.m_Orientation.position =
          view.lightFrame.position + view.lightFrame.rows[0] * view.lightBox.min.x;
      camera.m_Near = 0.0f;
      camera.m_Far = e.x + 0.001f;
      camera.EnableOrthographic();
      camera.SetOrthoSize(e.y + 0.001f);
      // The width is e.y and the aspect makes the height about e.z; the small addition keeps a
      // flat box from dividing by zero.
      camera.SetAspect(e.y / (e.z + 0.001f));
      const float viewport[6] = {view.pixelBox.min.x, view.pixelBox.min.y, 0.0f,
                                 view.pixelBox.max.x, view.pixelBox.max.y, 1.0f};
      context->SetCamera(camera, viewport);
      instance->SetReceivesLightsRecursive(true, true);
      context->DrawMesh(instance);
      // Flushed before the plant and the camera change again, so that queued drawing uses this
      // pose and viewport.
      context->Flush();
      instance->SetReceivesLightsRecursive(false, true);
      instance->SetLocalTransform(placed);
      // A plant visible at opacity 0 stays hidden.
      instance->SetVisible(shown, true);
    }
  }
  context->EndScene();
  renderer->SetTextureRenderTarget(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, true);
  context->SetEnvironment(savedEnvironment);
  context->SetCamera(savedCamera, savedViewport);
}

void CShadowImposter::DrawForPatch(CPatchChild* node, CRenderContext* context) {
  // Climbs from a small patch group to the ancestor where GatherQuads left a run. It stops at the
  // root, at a node with runs, or at one holding at least m_PatchLimit patches.
  while (node != nullptr &&
         uint32_t(std::max(CRenderablePatchGrid::PatchesOf(node).count, 0)) < m_PatchLimit &&
         node->m_Parent != nullptr && node->m_ShadowRuns.empty())
    node = node->m_Parent;
  if (node == nullptr || node->m_ShadowRuns.empty() || context == nullptr) return;
  CRasterizerInterface* renderer = context->GetRasterizer();
  if (renderer == nullptr || m_VertexBufferEntry < 0) return;
  for (const ShadowImposterRun& run : node->m_ShadowRuns) {
    // A node can carry runs from several imposters, one per light; only this one's indexes fit its
    // buffer.
    if (run.imposter != this) continue;
    // Two triangles per quad: a run of 3 quads from quad 6 draws 6 triangles from triangle 12.
    renderer->DrawSourceRange(this, 0, 2 * run.first, 2 * run.count);
    return;
  }
}

// --- plants that change

void CShadowImposter::FindObjectQuads(const CGroundDrawInterface* gdi, std::vector<uint32_t>& out) const {
  // The list is emptied even for a null plant, so earlier results never linger. A plant may own
  // several quads, hence the full scan.
  out.clear();
  if (gdi == nullptr) return;
  for (uint32_t q = 0; q < m_Quads.size(); ++q)
    if (m_Quads[q] == gdi) out.push_back(q);
}

void CShadowImposter::AddObjectQuads(CGroundDrawInterface* gdi) {
  // Makes no new quads: it queues those the plant already has, for Update to send again.
  FindObjectQuads(gdi, m_Found);
  m_PendingQuads.insert(m_PendingQuads.end(), m_Found.begin(), m_Found.end());
}

void CShadowImposter::RemoveObjectQuads(CGroundDrawInterface* gdi) {
  FindObjectQuads(gdi, m_Found);
  // The slot is emptied rather than erased, since erasing would shift the quad indexes that runs,
  // mesh records and vertex ranges depend on. Once Update sends it again, the quad collapses to a
  // point.
  for (uint32_t q : m_Found) m_Quads[q] = nullptr;
  m_PendingQuads.insert(m_PendingQuads.end(), m_Found.begin(), m_Found.end());
  // The kept light frame may belong to a removed plant, so it is dropped.
  if (!m_Found.empty() && m_CurrentQuad >= 0) m_CurrentQuad = -1;
}

void CShadowImposter::RemoveObjectQuads(const std::function<bool(const CGroundDrawInterface*)>& gone) {
  bool any = false;
  for (uint32_t q = 0; q < m_Quads.size(); ++q) {
    // Empty slots are passed over first, so the predicate is never given null and a quad is not
    // queued again for an earlier removal.
    if (m_Quads[q] == nullptr || !gone(m_Quads[q])) continue;
    m_Quads[q] = nullptr;
    m_PendingQuads.push_back(q);
    any = true;
  }
  if (any && m_CurrentQuad >= 0) m_CurrentQuad = -1;
}
