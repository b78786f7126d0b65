/*
 * Picks casters and lights each frame, draws each chosen caster from its light into a texture and
 * projects that texture onto the meshes below. Prepare drives it: it gathers and ranks casters,
 * matches pairs to the records that already serve them, assigns the rest, sorts the textures by
 * size and only then updates the records. The index of a record is its rank in that frame, so
 * records move within the list while their pairs and pictures travel with them. The search box
 * left by the gathering is read again when the colours are computed.
 */
#include "render/effects/ShadowSet.h"

#include <algorithm>
#include <cmath>

#include "core/math/ConvexPolyhedron.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/spatial/SpacialQuery.h"
#include "platform/debug/Debug.h"
#include "platform/gfx/Types.h"
#include "render/device/Light.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/SurfaceLock.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/effects/ShadowColour.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Opaque black is both the background of a picture and the colour of a record that has no shadow
// to show.
constexpr uint32_t kShadowBlack = 0xFF000000u;
constexpr uint32_t kShadowFrustumColour = 0xFFFF0000u;

// The sum is never less than the straight distance: an offset of (0.03, 0.03, 0) counts as 0.06.
float SumAbs(const C3DVector& v) {
  return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

// The instance's bounding sphere; an instance without attachments is
// measured here, without the general walk's scratch.
float BoundingSphere(CMeshInstance& instance, C3DVector& centre) {
  if (!instance.m_Attached.empty()) return instance.GetBoundingSphere(centre);
  const CShadedMesh* mesh = instance.m_pSourceMesh;
  // Without a mesh the radius is 0, which makes Update leave the record as it is.
  if (mesh == nullptr) {
    centre = instance.GetWorldTransform().position;
    return 0.0f;
  }
  centre = instance.GetWorldTransform().TransformPoint(mesh->m_Centre);
  return mesh->GetRadius() * instance.GetWorldScale();
}

// Plays clamped (forwards or backwards): it stops at its end.
bool PlaysOnce(const AnimSequenceRecord& record) {
  return record.m_PlayMode == 0 || record.m_PlayMode == 4;
}

// The camera a caster's shadow is drawn and laid down with: orthographic,
// two radii across, looking at the caster's centre from the light. None for
// lights without a direction.
bool SetupShadowCamera(CCamera& camera, const CLight& light, const C3DVector& centre, float r,
                       float depthFactor) {
  C3DVector direction;
  if (light.m_Type == kLightDirectional) {
    direction = light.m_World.rows[0];
  } else if (light.m_Type == kLightPoint || light.m_Type == kLightSpot) {
    const C3DVector away = centre - light.m_World.position;
    float length = ApproximateLength(away);
    // The substitute length avoids a division by zero; a zero vector then fails the length test
    // below and no camera is made.
    if (length < 1e-6f) length = 1.0f;
    direction = away * (1.0f / length);
  } else {
    return false;
  }
  // Looking along the light, level where the light leaves a level frame.
  C3DVector forward = direction;
  // Written as a negation so that a NaN length is refused too.
  if (!(forward.Length() > 1e-6f)) return false;
  forward.Normalize();
  C3DVector side = CrossProduct(C3DVector(0.0f, 0.0f, 1.0f), forward);
  // For a light shining straight up or down the product with the vertical vanishes, so the x axis
  // stands in for it.
  if (side.Length() < 1e-4f) side = CrossProduct(forward, C3DVector(1.0f, 0.0f, 0.0f));
  side.Normalize();
  camera.m_Orientation.rows[0] = forward;
  camera.m_Orientation.rows[1] = side;
  camera.m_Orientation.rows[2] = CrossProduct(forward, side);
  // The sphere lies between one and three radii from the camera, and the near plane touches it.
  // With a radius of 2 and a depth factor of 3 the camera stands 4 away, near is 2 and far is 14;
  // the caster fills 2 to 6, which leaves 8 units behind it for receivers.
  camera.m_Orientation.position = centre - forward * (2.0f * r);
  camera.EnableOrthographic();
  camera.SetOrthoSize(2.0f * r);
  camera.SetFovFromLengths(2.0f * r, r);
  camera.m_Near = std::max(r, 0.01f);
  camera.m_Far = camera.m_Near + 2.0f * r * depthFactor;
  camera.SetAspect(1.0f);
  return true;
}

// Scales the three colour channels, cutting off fractions, and puts in the given alpha unscaled:
// 0x00804020 at 0.5 with alpha 255 gives 0xFF402010.
uint32_t ScaleColour(uint32_t colour, float scale, uint32_t alpha) {
  uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const float channel = float((colour >> shift) & 0xFF) * scale;
    out |= uint32_t(std::clamp(channel, 0.0f, 255.0f)) << shift;
  }
  return out;
}

}  // namespace

void SetProjectedShadowFlags(CTexture& texture) {
  texture.SetFlags(512, 0, 1, true);
  // Reads the flags back so that bits outside the cleared field, 18 to 21, survive.
  texture.SetFlagWord((texture.GetFlags() & ~0x3C0000u) | 0x30001u);
  texture.UpdateDerivedFlags();
}

// --- a record

CShadowTexture::CShadowTexture(CShadowSet* set, uint32_t exponent) : m_pSet(set) {
  // Exponents above 9 are cut to 9, so 12 also makes a texture of 512 texels.
  const uint32_t size = 1u << std::min(exponent, kShadowSizeCount - 1);
  CRasterizerInterface* renderer =
      set != nullptr && set->m_pRenderContext != nullptr ? set->m_pRenderContext->GetRasterizer() : nullptr;
  std::vector<uint32_t> pixels(size_t(size) * size, kShadowBlack);
  m_Texture = std::make_unique<CTexture>();
  m_Texture->Create(pixels.data(), 4, size, size, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0,
                    "Shadow Texture", true);
  SetProjectedShadowFlags(*m_Texture);
  // Without a renderer the device texture is left out here; Render makes it when it first needs
  // one.
  if (renderer != nullptr && m_Texture->GetBitmap() != nullptr) {
    const CSurfaceLock* surface = renderer->GetSurfaceLock();
    const uint32_t format = surface != nullptr && surface->m_Format != 0
                                ? surface->m_Format
                                : plat::gfx::ToU32(plat::gfx::Format::A8R8G8B8);
    renderer->CreateCustomTexture(m_Texture->GetBitmap(), format, size, size, 1, true, false, false, false,
                                  false);
  }
  m_RelativeFrame.SetIdentity();
}

CShadowTexture::~CShadowTexture() = default;

// Gives 0 for a record without a texture, so such a record ranks last when Prepare sorts by size.
uint32_t CShadowTexture::GetSize() const {
  return m_Texture != nullptr && m_Texture->GetBitmap() != nullptr ? m_Texture->GetBitmap()->GetDesc().m_Width : 0;
}

void CShadowTexture::Assign(CBoundedObject* caster, CLight* light, double gameTime) {
  m_pLight = light;
  m_pCaster = caster;
  // The instance is kept beside the caster because FindAndSwap compares both.
  m_pCasterInstance = caster != nullptr ? caster->m_RenderInstance : nullptr;
  m_Camera.m_Orientation.position.Set(0.0f, 0.0f, 0.0f);
  m_CasterFrame.position.Set(0.0f, 0.0f, 0.0f);
  m_Colour = kShadowBlack;
  // The layers are emptied but stay in the list, whereas Unassign drops them altogether.
  for (const auto& layer : m_Layers) layer->Clear();
  m_AssignTime = gameTime;
  // Whatever the texture shows belongs to the previous pair.
  m_NeedsRender = true;
}

// The texture stays with the record, ready for the next pair.
void CShadowTexture::Unassign() {
  m_pCaster = nullptr;
  m_pCasterInstance = nullptr;
  m_pLight = nullptr;
  // A shadow whose caster left the set must not stay behind on the ground.
  m_Layers.clear();
}

// Null is accepted: Prepare passes it to empty one record while two of them trade textures. The
// layers hold a plain pointer to the texture, so they have to be pointed at the new one before the
// caller can destroy the old.
std::unique_ptr<CTexture> CShadowTexture::SetTexture(std::unique_ptr<CTexture> texture) {
  std::swap(m_Texture, texture);
  m_NeedsRender = true;
  for (const auto& layer : m_Layers) layer->SetTexture(m_Texture.get());
  return texture;
}

uint32_t CShadowTexture::ComputeColour() const {
  const CRenderContext* context = m_pSet != nullptr ? m_pSet->m_pRenderContext : nullptr;
  if (context == nullptr || m_pCasterInstance == nullptr || m_pLight == nullptr) return kShadowBlack;
  float rgb[3];
  GetShadowStrengthColour(rgb[0], rgb[1], rgb[2], *m_pCasterInstance, *m_pLight, m_Intensity, *context);
  // Grows from 0 to 1 after the assignment: at a rate of 2, an elapsed game time of 0.25 gives
  // 0.5.
  const float fadeIn =
      std::min(1.0f, std::max(0.0f, float(m_pSet->GetGameTime() - m_AssignTime) * m_pSet->m_FadeInRate));
  // Casters at the edge of the search fade out rather than drop out.
  float edge = 0.0f;
  // Without a caster the edge factor stays 0 and the result is black.
  if (m_pCaster != nullptr) {
    const CBox& box = m_pCaster->m_Bounds;
    const CBox& query = m_pSet->m_QueryBox;
    float smallest = 0.0f, largest = 0.0f;
    bool overlaps = true;
    for (int a = 0; a < 3; ++a) {
      const float overlap = std::min(box.max[a], query.max[a]) - std::max(box.min[a], query.min[a]);
      // One axis without overlap is enough to put the caster outside the search box, which leaves
      // its factor at 0.
      if (!(overlap > 0.0f)) overlaps = false;
      smallest = a == 0 ? overlap : std::min(smallest, overlap);
      largest = std::max(largest, box.max[a] - box.min[a]);
    }
    if (overlaps && largest > 0.0f) {
      // Compares the thinnest overlap with the caster's longest side. An overlap of 1 on a side of
      // 4 gives 0.25, and the curve lifts that to 1 - 0.75 * 0.75 = 0.4375, so the fade is
      // steepest at the very edge.
      const float r = smallest / largest;
      edge = 1.0f - (1.0f - r) * (1.0f - r);
    }
  }
  const float scale = fadeIn * edge;
  uint32_t colour = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const float value = rgb[c] * scale * 255.0f;
    // The limits are tested before the conversion, since converting a float outside the integer's
    // range is undefined.
    const uint32_t byte = value <= 0.0f ? 0u : value >= 255.0f ? 255u : uint32_t(value);
    colour |= byte << (16 - 8 * c);
  }
  return colour;
}

// Each vertex takes the colour by its own fade: 0 keeps it whole, 1 makes it black. The caller has
// to store the colour in m_Colour, or the next update sees a change again.
void CShadowTexture::ApplyColour(uint32_t colour) {
  const uint32_t alpha = colour >> 24;
  for (const auto& layer : m_Layers)
    for (MeshLayerVertex& vertex : layer->m_Vertices) vertex.colour = ScaleColour(colour, 1.0f - vertex.fade, alpha);
}

// Chooses the cheapest sufficient work: nothing, new vertex colours, a new picture, a new
// projection, or both of the last two. Drawing and projecting are decided separately, because a
// caster may animate in place or move without its view from the light changing.
void CShadowTexture::Update() {
  CMeshInstance* instance = m_pCasterInstance;
  CRenderContext* context = m_pSet != nullptr ? m_pSet->m_pRenderContext : nullptr;
  if (instance == nullptr || m_pLight == nullptr || context == nullptr) return;
  const uint32_t newColour = ComputeColour();
  const bool colourChanged = newColour != m_Colour;

  C3DVector centre;
  const float radius = BoundingSphere(*instance, centre);
  COrientation casterNow = instance->GetWorldTransform();
  casterNow.position = centre;
  // Measured from the centre of the last projection or drawing; Assign sets that to the origin.
  const float moved = SumAbs(centre - m_CasterFrame.position);

  CRasterizerInterface* renderer = context->GetRasterizer();
  // A texture the renderer reports as not produced has no picture worth keeping, so it counts as a
  // request to draw.
  const bool forced = m_NeedsRender || (renderer != nullptr && m_Texture != nullptr &&
                                        renderer->GetTextureState(m_Texture->GetBitmap()) == kTextureStateNotProduced);
  const bool hasLayers = !forced && !m_Layers.empty();
  const AnimSequenceRecord* sequence = instance->m_OpStack.GetCurrentSequence();
  // Ends the work early only when the light lacks the lightmapped flag, the centre moved less than
  // 0.05 in all and no sequence plays.
  const bool still = (m_pLight->m_LightFlags & kLightFlagLightmapped) == 0 && moved < 0.05f && sequence == nullptr;
  if (hasLayers && still) {
    if (colourChanged) {
      ApplyColour(newColour);
      m_Colour = newColour;
    }
    return;
  }

  // Leaves before any state is changed, so a pending request to draw stays for the next update.
  if (m_pLight->m_World.position == centre || !(radius > 0.0f)) return;
  CCamera camera;
  if (!SetupShadowCamera(camera, *m_pLight, centre, radius, instance->m_ShadowDepthFactor)) return;
  // Relates movement to the size of the caster: with a radius of 5 the factor is 0.1, so a move of
  // more than 0.1 units passes the 0.01 limit below.
  const float k = 1.0f / (2.0f * radius);
  const bool reproject = hasLayers || k * moved > 0.01f ||
                         k * SumAbs(camera.m_Orientation.position - m_Camera.m_Orientation.position) > 0.01f;

  // The new camera as the caster sees it now against the last drawn one as
  // the caster saw it then: a turn of either redraws the picture.
  bool reRender = forced;
  {
    const COrientation seenNow = casterNow.InverseCompose(camera.m_Orientation);
    // m_Camera stays at the last projection, so the relative frame has to be added to reach the
    // camera of the last drawing.
    const COrientation seenThen = m_CasterFrame.InverseCompose(m_Camera.m_Orientation.Compose(m_RelativeFrame));
    // Halving the distance puts the limit at 0.02 units.
    if (ApproximateLength(seenNow.position - seenThen.position) * 0.5f > 0.01f) reRender = true;
    float turn = 0.0f;
    for (int r = 0; r < 3; ++r) {
      const C3DVector d = seenNow.rows[r] - seenThen.rows[r];
      turn = std::max(turn, std::max(std::fabs(d.x), std::max(std::fabs(d.y), std::fabs(d.z))));
    }
    // A change of 0.05 in one component of an axis corresponds to a turn of about three degrees.
    if (turn > 0.05f) reRender = true;
  }
  // The animation cannot change a fixed texture, so it is followed only for pictures drawn here.
  if (sequence != nullptr && instance->m_pFixedShadowTexture == nullptr) {
    const float time = instance->m_OpStack.GetSequenceTime();
    const bool ended = PlaysOnce(*sequence) && instance->m_OpStack.IsSequenceFinished();
    // A sequence that has ended holds its last pose and needs no more drawing. The time is stored
    // only when a drawing is due, so steps below 0.01 add up until they pass the limit.
    if (sequence != m_pSequence || (std::fabs(time - m_SequenceTime) > 0.01f && !ended)) {
      reRender = true;
      m_pSequence = sequence;
      m_SequenceTime = time;
    }
  }

  if (reproject) {
    m_Camera = camera;
    // The picture follows the caster from here on.
    m_CasterFrame.position = centre;
    // The relative frame belonged to the camera just replaced; once it is dropped, the picture has
    // to be drawn with the new one.
    if (!m_RelativeFrame.IsIdentity(0.0f)) {
      m_RelativeFrame.SetIdentity();
      reRender = true;
    }
  } else if (reRender) {
    // The layers were laid down with m_Camera, so it stays as it is and only the offset to the
    // camera wanted now is noted. Replacing it here would part the picture from its projection.
    m_RelativeFrame = m_Camera.m_Orientation.InverseCompose(camera.m_Orientation);
  }

  if (reRender) {
    // The caster's turn is recorded only when a drawing is due, so small turns add up until they
    // pass the limit.
    m_CasterFrame = casterNow;
    if (instance->m_pFixedShadowTexture == nullptr) {
      // Cleared only on success: a forced drawing that fails is tried again at the next update.
      if (Render()) m_NeedsRender = false;
    } else {
      m_NeedsRender = false;
    }
  }

  if (reproject) {
    // Has to come first, because the projection colours the layers with m_Colour.
    m_Colour = newColour;
    ProjectOntoReceivers();
  } else if (colourChanged) {
    ApplyColour(newColour);
    m_Colour = newColour;
  }
}

// Borrows the render context for one small scene of its own and then puts the camera, viewport and
// fog back. The false results come before the context's state is touched.
bool CShadowTexture::Render() {
  CMeshInstance* instance = m_pCasterInstance;
  CRenderContext* context = m_pSet != nullptr ? m_pSet->m_pRenderContext : nullptr;
  if (instance == nullptr || context == nullptr) return false;
  // Cleared ahead of the early exits, so a caller that gets false has to keep the request in
  // m_NeedsRender, as RefreshInstance does.
  instance->m_ShadowRefresh = false;
  CRasterizerInterface* renderer = context->GetRasterizer();
  if (renderer == nullptr || m_Texture == nullptr || m_Texture->GetBitmap() == nullptr) return false;
  // Ending the scene being drawn would lose what it has gathered: the
  // picture waits for the next frame's preparation.
  if (context->m_bInScene != 0 || renderer->IsInScene()) return false;
  CTextureBitmap* bitmap = m_Texture->GetBitmap();
  const uint32_t size = GetSize();
  // Catches up on a device texture the constructor could not make.
  if (bitmap->GetDeviceTexture() == nullptr) {
    plat::debug::OutputDebugString("Loading Device Texture for Shadow...\n");
    const CSurfaceLock* surface = renderer->GetSurfaceLock();
    const uint32_t format = surface != nullptr && surface->m_Format != 0
                                ? surface->m_Format
                                : plat::gfx::ToU32(plat::gfx::Format::A8R8G8B8);
    renderer->CreateCustomTexture(bitmap, format, size, size, 1, true, false, false, false, false);
  }
  if (!renderer->SetTextureRenderTarget(m_Texture.get(), 0, 0xFFFFFFFFu, true)) return false;

  const CCamera saved = context->GetCamera();
  float savedViewport[6];
  std::copy(context->m_Viewport, context->m_Viewport + 6, savedViewport);
  CFogState* savedFog = context->GetFogState();
  // Fog would tint the picture by the caster's distance from the light's camera.
  context->SetFog(&m_pSet->m_NoFog);
  const float whole[6] = {0.0f, 0.0f, 0.0f, float(size), float(size), 1.0f};
  context->SetCamera(m_Camera, whole);
  if (context->BeginScene(whole, renderer, true)) {
    context->Clear(true, true, kShadowBlack);
    const bool receives = instance->m_bReceivesLights != 0;
    instance->SetReceivesLightsRecursive(true, true);
    context->DrawMesh(instance);
    // Flushed before the light setting is put back, so that draws still queued are made with the
    // forced setting.
    context->Flush();
    instance->SetReceivesLightsRecursive(receives, true);
    context->EndScene();
  }
  renderer->SetTextureRenderTarget(nullptr, 0, 0xFFFFFFFFu, true);
  context->SetFog(savedFog);
  context->SetCamera(saved, savedViewport);
  return true;
}

void CShadowTexture::ProjectOntoReceivers() {
  if (m_pSet == nullptr || m_pCasterInstance == nullptr) return;
  // The camera was filled in field by field, so its frustum and screen matrix are built before the
  // projection uses it.
  m_Camera.BuildFrustum(true);
  m_Camera.UpdateScreenMatrix();
  CTexture* texture = m_pCasterInstance->m_pFixedShadowTexture != nullptr ? m_pCasterInstance->m_pFixedShadowTexture
                                                                          : m_Texture.get();
  // Full colour next to the caster, none at the far end of its depth.
  CMeshLayer::ProjectTexture(m_Camera, m_pSet->m_pOctree, kShadowReceiverMask, texture, m_Colour, kShadowBlack,
                             1.0f, m_Layers, false, m_pCasterInstance->m_GroupValue);
  // A fixed shadow texture is another's: the layers keep the record's
  // texture mark off it, but they must draw it.
  if (texture != m_Texture.get())
    for (const auto& layer : m_Layers) layer->SetTexture(texture);
}

// --- the set

CShadowSet::~CShadowSet() {
  Clear();
}

void CShadowSet::Clear() {
  m_Records.clear();
}

void CShadowSet::Init(CRenderContext* context, CSpacialHeirarchy* octree, const std::vector<int32_t>& counts,
                      float checkFactor) {
  Clear();
  m_pRenderContext = context;
  m_pOctree = octree;
  m_CheckFactor = checkFactor;
  m_LightsPerCaster = 1;
  m_MinStrength = 0.2f;
  // Entries beyond the tenth are ignored. Counts of {0, 0, 0, 0, 0, 4, 2} make two records of 64
  // texels, then four of 32.
  const size_t sizes = std::min<size_t>(counts.size(), kShadowSizeCount);
  for (size_t i = sizes; i-- > 0;)
    for (int32_t n = 0; n < counts[i]; ++n) m_Records.push_back(std::make_unique<CShadowTexture>(this, uint32_t(i)));
  m_Casters.reserve(64);
  m_Found.reserve(64);
  m_Ranked.reserve(64);
  // One place more than the limit, because Prepare inserts a light before it drops the weakest.
  m_Pairs.reserve(m_LightsPerCaster + 1);
  m_Assignments.reserve(m_Records.size());
}

double CShadowSet::GetGameTime() const {
  const CEnvironmentContext* environment =
      m_pRenderContext != nullptr ? m_pRenderContext->GetEnvironment() : nullptr;
  return environment != nullptr ? environment->GetGameTime() : 0.0;
}

// Also sets m_QueryBox, from which ComputeColour takes the edge fade, so it has to run before the
// records are updated.
void CShadowSet::GatherCasters(std::vector<CBoundedObject*>& out) {
  out.clear();
  if (m_pRenderContext == nullptr || m_pOctree == nullptr) return;
  const CCamera& camera = m_pRenderContext->GetCamera();
  const C3DVector eye = camera.m_Orientation.position;
  m_Found.clear();
  if (camera.m_Orthographic != 0) {
    m_OrthoView = camera;
    m_OrthoView.BuildFrustum(true);
    if (m_OrthoView.GetFrustum() == nullptr) return;
    CSpacialQuery query;
    query.Set(CSpacialQuery::kNotOutside, nullptr, nullptr, m_OrthoView.GetFrustum(), 0);
    m_pOctree->QueryExpression(query, &m_Found, kShadowCasterMask);
    // The box around the frustum stands in for the search box in the edge fade.
    m_QueryBox = m_OrthoView.GetFrustum()->GetBounds();
    for (CBoundedObject* object : m_Found)
      if (object != nullptr && object->m_RenderInstance != nullptr) out.push_back(object);
  } else {
    // A narrower view reaches farther: a check factor of 60 gives 40 units at a field of view of
    // 1.5 and 80 at 0.75.
    const float d = camera.m_Fov > 0.0f ? m_CheckFactor / camera.m_Fov : m_CheckFactor;
    CBox box(eye, eye);
    for (int corner = 0; corner < 4; ++corner)
      box.ExtendToPoint(camera.m_Orientation.TransformPoint(camera.GetViewPlaneCorners(corner, d)));
    // The box around the eye and the far corners is widened by 8 units on each side, which takes
    // in casters just outside the view.
    const C3DVector grow(8.0f, 8.0f, 8.0f);
    box = CBox(box.min - grow, box.max + grow);
    m_QueryBox = box;
    m_pOctree->QueryBox(box, &m_Found, kShadowCasterMask, 0);
    for (CBoundedObject* object : m_Found) {
      CMeshInstance* instance = object != nullptr ? object->m_RenderInstance : nullptr;
      if (instance == nullptr || instance->m_pSourceMesh == nullptr || instance->m_bHidden != 0 ||
          !(instance->GetOpacity() > 0.0f))
        continue;
      const CBox& bounds = instance->m_pSourceMesh->GetBounds();
      const float diagonal = (bounds.max - bounds.min).Length();
      // The mesh's diagonal is allowed for: at a reach of 40, a caster 45 away with a diagonal of
      // 6 counts as 39 and stays.
      if (ApproximateLength(eye - instance->GetWorldTransform().position) - diagonal <= d) out.push_back(object);
    }
  }
  // The nearest and largest first.
  m_Ranked.clear();
  for (CBoundedObject* object : out) {
    const CBox& box = object->m_Bounds;
    // Ranks by half the box's diagonal over its distance: size 2 at 10 units gives 0.2 and goes
    // before size 3 at 20, which gives 0.15. At distance 0 the size alone is used, to avoid the
    // division.
    const float size = ApproximateLength((box.max - box.min) * 0.5f);
    const float distance = ApproximateLength((box.min + box.max) * 0.5f - eye);
    m_Ranked.emplace_back(distance != 0.0f ? size / distance : size, object);
  }
  // Stable, and in place (a stable sort would borrow a buffer every frame);
  // the casters near a camera are few.
  for (size_t i = 1; i < m_Ranked.size(); ++i)
    for (size_t j = i; j > 0 && m_Ranked[j - 1].first < m_Ranked[j].first; --j)
      std::swap(m_Ranked[j - 1], m_Ranked[j]);
  for (size_t i = 0; i < out.size(); ++i) out[i] = m_Ranked[i].second;
}

bool CShadowSet::FindAndSwap(uint32_t slot, const CBoundedObject* caster, const CLight* light) {
  if (slot >= m_Records.size()) return false;
  // The caster's picture must be the one served too: an object that took
  // the place of a deleted one in memory is a new caster.
  for (size_t i = 0; i < m_Records.size(); ++i) {
    if (m_Records[i]->m_pCaster == caster && m_Records[i]->m_pLight == light &&
        m_Records[i]->m_pCasterInstance == caster->m_RenderInstance) {
      // The displaced record goes to the match's old place, where a later pair can still find it.
      std::swap(m_Records[i], m_Records[slot]);
      return true;
    }
  }
  return false;
}

// Does nothing with a check factor of 0 or without records, octree, environment or lights;
// existing shadows then stay as they are.
void CShadowSet::Prepare() {
  CRenderContext* context = m_pRenderContext;
  if (context == nullptr || m_pOctree == nullptr || m_Records.empty() || m_CheckFactor == 0.0f) return;
  CEnvironmentContext* environment = context->GetEnvironment();
  if (environment == nullptr || environment->m_pLights == nullptr) return;

  GatherCasters(m_Casters);
  uint32_t slot = 0;
  const uint32_t records = uint32_t(m_Records.size());
  m_Assignments.clear();
  for (CBoundedObject* caster : m_Casters) {
    if (slot >= records) break;
    CMeshInstance* instance = caster->m_RenderInstance;
    if (instance == nullptr) continue;
    // Brings the cached light entries up to date before they are read below.
    instance->UpdateLocalLights(environment->m_pLights, true);
    const auto* state = static_cast<const CCachedLightState*>(instance->m_pLightState);
    if (state == nullptr) continue;
    // The strongest shadow-casting lights of the caster, strongest first.
    m_Pairs.clear();
    for (const auto& entry : state->m_Entries) {
      CLight* light = entry->m_pLight;
      if (light == nullptr || (light->m_LightFlags & kLightFlagShadows) == 0 || entry->m_Weight == 0.0f) continue;
      const float s = GetShadowStrength(*instance, *light, entry->m_Weight, *context);
      // Lights below the minimum strength take no record; the negated test drops NaN as well.
      if (!(s >= m_MinStrength)) continue;
      // Finds the first weaker entry, so the list stays in descending order and equals keep their
      // order. With a limit of 1, strengths 0.3 then 0.5 put 0.5 in front and drop 0.3.
      auto at = std::find_if(m_Pairs.begin(), m_Pairs.end(), [s](const Pair& p) { return p.strength < s; });
      if (at == m_Pairs.end() && m_Pairs.size() >= m_LightsPerCaster) continue;
      m_Pairs.insert(at, Pair{light, entry->m_Weight, s});
      if (m_Pairs.size() > m_LightsPerCaster) m_Pairs.pop_back();
    }
    for (const Pair& pair : m_Pairs) {
      if (slot >= records) break;
      // The assignment is only noted here. Assigning at once would wipe a record whose own pair
      // may still come up for a later slot.
      if (!FindAndSwap(slot, caster, pair.light)) m_Assignments.push_back({slot, caster, pair.light, pair.weight});
      m_Records[slot]->m_Intensity = pair.weight;
      ++slot;
    }
  }
  const double now = GetGameTime();
  for (const Assignment& a : m_Assignments) {
    m_Records[a.slot]->Assign(a.caster, a.light, now);
    // Written again because a later swap may have brought another record into this slot since the
    // first pass.
    m_Records[a.slot]->m_Intensity = a.weight;
  }
  // The largest textures go to the most prominent casters.
  for (uint32_t i = 0; i < records; ++i) {
    uint32_t best = records;
    uint32_t bestSize = m_Records[i]->GetSize();
    for (uint32_t j = records; j-- > i + 1;) {
      const uint32_t size = m_Records[j]->GetSize();
      // Only a strictly larger texture is taken, since each trade forces both records to be drawn
      // again.
      if (size > bestSize) {
        best = j;
        bestSize = size;
      }
    }
    if (best != records) {
      // The better texture is taken out first, then handed to record i, whose old one goes to the
      // emptied record. The pairs stay where they are.
      std::unique_ptr<CTexture> taken = m_Records[best]->SetTexture(nullptr);
      m_Records[best]->SetTexture(m_Records[i]->SetTexture(std::move(taken)));
    }
  }
  // Runs after the trades, so each record draws into the texture it keeps for this frame. Records
  // beyond the last used slot give up their pair and layers.
  for (uint32_t i = 0; i < records; ++i) {
    if (i < slot)
      m_Records[i]->Update();
    else if (m_Records[i]->m_pCaster != nullptr || !m_Records[i]->m_Layers.empty())
      m_Records[i]->Unassign();
  }
}

void CShadowSet::RefreshInstance(CMeshInstance* instance) {
  if (instance == nullptr) return;
  for (const auto& record : m_Records) {
    if (record->m_pCasterInstance != instance) continue;
    // Render refuses while a scene is being drawn; the mark then carries the request over to the
    // next Prepare.
    if (!record->Render()) record->m_NeedsRender = true;
  }
  instance->m_ShadowRefresh = false;
}

void CShadowSet::RefreshAll() {
  for (const auto& record : m_Records)
    if (record->m_pCaster != nullptr) record->m_NeedsRender = true;
}

// Shows the cameras of the last projections, which may lag slightly behind the lights.
void CShadowSet::DrawDebugFrustums() {
  if (m_pRenderContext == nullptr) return;
  for (const auto& record : m_Records)
    if (record->m_pCaster != nullptr && record->m_pCasterInstance != nullptr)
      DrawCameraFrustum(*m_pRenderContext, record->m_Camera, kShadowFrustumColour);
}
