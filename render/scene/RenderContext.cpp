/*
 * Turns world-space geometry into screen vertices and hands them to a rasterizer, either at once
 * or from a list of batches that Flush sorts far to near. A point goes from world to view space,
 * then to a ViewVertex with its projected position, then to a ScreenVertex with filtered colour
 * and texture coordinates; triangles index the screen vertices, and FlushImmediate draws them and
 * empties the set. The immediate helpers share that one pending set of vertices and triangles, so
 * what is staged has to be flushed or deferred before another helper starts afresh. BeginScene
 * picks the rasterizer, derives the projection through SetCamera and clears the batches, so
 * drawing belongs between it and EndScene. Quads and billboards also ask for a texture size that
 * fits how large they appear, and instances are split into sections drawn now and faces drawn in
 * depth order.
 */
#include "render/scene/RenderContext.h"

#include <fenv.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/ConvexPolyhedron.h"
#include "platform/debug/Debug.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DDTexture.h"
#include "render/device/FogState.h"
#include "render/device/Light.h"
#include "render/device/LightingModulation.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

// Copying the bytes reinterprets the word without breaking the aliasing rules, which a pointer
// cast would do. The bit pattern survives exactly, as the near-plane mark needs.
float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// These two values mark a vertex at or behind the near plane. ProjectViewVertex stores them and
// IsBehindNear compares the bits of the first, so no arithmetic may touch the rhw of a marked
// vertex before that test.
const float kBehindRhw = FloatFromBits(kBehindNearRhwBits);
const float kBehindSz = FloatFromBits(kBehindNearSzBits);

constexpr float kZeroUV[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr uint16_t kLineIndices[2] = {0, 1};
// Deferred quads hold their corners in grid order, bit 0 choosing the u side and bit 1 the v side.
// The two triangles therefore share the diagonal from corner 1 to corner 2, unlike the quads whose
// corners run round the edge.
constexpr uint16_t kQuadIndices[6] = {0, 2, 1, 1, 2, 3};
constexpr uint16_t kTriangleIndices[3] = {0, 1, 2};
// Full-texture corner coordinates of the quad helpers.
constexpr float kFullQuadUV[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// Screen indices can address 65,536 vertices.
constexpr uint32_t kMaxBatchVertices = 65536;

// Zero gives zero instead of infinity, so a degenerate camera (far equal to near, no focal length)
// or a singular matrix yields finite constants.
float Reciprocal(float value) {
  return value == 0.0f ? 0.0f : 1.0f / value;
}

// No texture counts as class 0, which is neither the 0x200 nor the 0x300 tested for below, so
// untextured billboards are drawn at once rather than deferred.
uint32_t FormatClass(const CTexture* texture) {
  return texture != nullptr ? (texture->GetRenderWord() & kRenderClassMask) : 0u;
}

// Billboards of screen-space axes take their texture coordinates over this
// inset, so that filtering does not wrap.
constexpr float kInsetRect[4] = {0.02f, 0.02f, 0.98f, 0.98f};

// The part of a billboard's texture rectangle that is drawn: per axis the
// parameters (from -1, the rectangle's first side, to 1, its second) of the
// quad's two sides, and the texture coordinates there.
struct BillboardSpan {
  // The defaults are the uncut quad. ShownSpan relies on them each time it gives up early: it then
  // returns these sides with the caller's own texture rectangle.
  float u[2] = {-1.0f, 1.0f};
  float v[2] = {-1.0f, 1.0f};
  float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// How the screen moves per unit of texture coordinate at a point of a
// billboard: pixels along u (uX, uY) and along v (vX, vY).
struct TexelSteps {
  float uX, uY, vX, vY;
};

// The span of a billboard over rect (first u, first v, second u, second v),
// cut to the part of its texture that can show where the cut changes no
// pixel: the texture blends by its alpha (a texel of alpha 0 adds nothing),
// is drawn at least at its full size at every given point, so that no
// smaller mip level (whose filtering reaches further) is sampled, and has no
// bias towards those levels; the rectangle lies within one repeat.
BillboardSpan ShownSpan(const CTexture* texture, const float rect[4], const TexelSteps* steps, int count) {
  BillboardSpan span;
  std::copy(rect, rect + 4, span.uv);
  const CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  if (bitmap == nullptr) return span;
  const TextureOpaqueBounds& shown = bitmap->GetOpaqueBounds();
  if (shown.IsWhole()) return span;
  // Only the blend values 0 and 0x100000 on a blending texture allow a cut; with any other the
  // empty border might still change pixels, so the whole quad is kept.
  const uint32_t blend = texture->GetFlags() & kTextureBlendModeMask;
  if ((texture->GetRenderWord() & kRenderBlend) == 0 || (blend != 0 && blend != 0x100000u)) return span;
  // The carried word holds the bits of a float, so it is converted back before the comparison with
  // zero.
  if (FloatFromBits(texture->GetCarriedWord1()) > 0.0f) return span;
  // Written as a negated range test so that a coordinate that is not a number is refused too.
  for (int i = 0; i < 4; ++i)
    if (!(rect[i] >= 0.0f && rect[i] <= 1.0f)) return span;
  // A rectangle without width or height would make the side calculation below divide by zero.
  if (rect[0] == rect[2] || rect[1] == rect[3]) return span;
  // The device's level of detail: texels per pixel along the screen's axes,
  // squared, at most a half (half a level of slack for devices that
  // estimate it coarsely).
  const auto w = float(bitmap->GetDesc().m_Width), h = float(bitmap->GetDesc().m_Height);
  // Inverting the two screen steps gives texture movement per pixel: along x it is (vY, -uY) /
  // det, scaled by the texture's width and height. Both sides are multiplied by det squared to
  // avoid a division. A 64 by 64 texture over 128 by 128 pixels gives 67108864 against 134217728
  // and passes; over 64 by 64 pixels it gives 16777216 against 8388608 and keeps the whole quad.
  for (int i = 0; i < count; ++i) {
    const TexelSteps& s = steps[i];
    const float det = s.uX * s.vY - s.vX * s.uY;
    const float alongX = w * w * s.vY * s.vY + h * h * s.uY * s.uY;
    const float alongY = w * w * s.vX * s.vX + h * h * s.uX * s.uX;
    if (!(std::max(alongX, alongY) <= 0.5f * det * det)) return span;
  }
  // Each side is clamped by itself, so a mirrored rectangle, whose first side is the larger, is
  // cut just as well and stays mirrored.
  const float cut[4] = {std::clamp(rect[0], shown.u0, shown.u1), std::clamp(rect[1], shown.v0, shown.v1),
                        std::clamp(rect[2], shown.u0, shown.u1), std::clamp(rect[3], shown.v0, shown.v1)};
  // Nothing of the visible part lies within the rectangle. The whole span goes back, so callers
  // get a quad with an area and need no special case.
  if (cut[0] == cut[2] || cut[1] == cut[3]) return span;
  // Maps a texture coordinate to the quad's parameter from -1 to 1. With the inset from 0.02 to
  // 0.98, a cut at 0.26 gives -1 + 2 * 0.24 / 0.96 = -0.5, so that side moves a quarter of the way
  // across the quad.
  auto side = [](float from, float to, float at) { return -1.0f + 2.0f * (at - from) / (to - from); };
  span.u[0] = side(rect[0], rect[2], cut[0]), span.u[1] = side(rect[0], rect[2], cut[2]);
  span.v[0] = side(rect[1], rect[3], cut[1]), span.v[1] = side(rect[1], rect[3], cut[3]);
  std::copy(cut, cut + 4, span.uv);
  return span;
}

// Mixes the four bytes of a colour separately, so no channel carries into its neighbour. The
// result is cut to a whole number, halfway from 0 to 255 being 127, and clamped, so a t slightly
// outside 0 to 1 cannot wrap a channel.
uint32_t LerpColour(uint32_t a, uint32_t b, float t) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFFu);
    const float cb = static_cast<float>((b >> shift) & 0xFFu);
    const int c = std::clamp(static_cast<int>(ca + (cb - ca) * t), 0, 255);
    result |= static_cast<uint32_t>(c) << shift;
  }
  return result;
}

uint32_t FogSpecular(float factor) {
  const float clamped = std::clamp(factor, 0.0f, 1.0f);
  return static_cast<uint32_t>(clamped * 255.0f) << 24;
}

// The vertex-animation frame a source shows: a source mesh's current one.
uint32_t CurrentFrameOf(const CRenderableSource* source) {
  const auto* mesh = dynamic_cast<const CShadedMesh*>(source);
  return mesh != nullptr ? mesh->m_CurrentFrame : 0u;
}

}  // namespace

// The mark is compared by its bits, so a vertex counts as behind only when ProjectViewVertex
// stored exactly that pattern.
bool ViewVertex::IsBehindNear() const {
  return BitsOf(rhw) == kBehindNearRhwBits;
}

// Points are row vectors: the matrix's fourth row is the translation, and the fourth column is
// ignored. The result is built aside first, so p and out may be the same vector.
void TransformPointAffine(const C3DVector& p, C3DVector& out, const CMatrix4x4& m) {
  const C3DVector r(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                    p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                    p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
  out = r;
}

// All four sums are finished before any is stored, so in and out may be the same array.
float* TransformVector4(const float in[4], float out[4], const CMatrix4x4& m) {
  float r[4];
  for (int c = 0; c < 4; ++c)
    r[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
  for (int c = 0; c < 4; ++c) out[c] = r[c];
  return out;
}

// The largest component plus a quarter of the other two, without a square root. (3, 4, 0) gives
// 4.75 where the true length is 5, and (1, 1, 1) gives 1.5 where it is about 1.73. It serves
// texture sizes, fog and scaling, not exact geometry.
float ApproximateLength(const C3DVector& v) {
  const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
  const float largest = std::max(a, std::max(b, c));
  return largest + 0.25f * (a + b + c - largest);
}

// --- construction and the frame

// Room made once for the quads deferred to the end of a frame (particles,
// billboards, beams): a fight's smoke and flames stage several hundred a
// frame, and a list that grows while a fire spreads would allocate mid-frame.
constexpr size_t kDeferredQuadRoom = 2048;

// The screen vertices are given a size, while the lists are only reserved and stay empty. A
// deferred quad takes four vertices, hence the fourfold room for them.
CRenderContext::CRenderContext() {
  m_Camera.m_Orientation.SetIdentity();
  m_ScreenVertices.resize(256);
  m_Batches.reserve(kDeferredQuadRoom);
  m_BatchOrder.reserve(kDeferredQuadRoom);
  m_QuadCalls.reserve(kDeferredQuadRoom);
  m_QuadNext.reserve(kDeferredQuadRoom);
  m_DeferredVertices.reserve(4 * kDeferredQuadRoom);
}

CRenderContext::~CRenderContext() {
  m_Camera.ReleaseFrustum();
}

// Asks the default rasterizer, not the current one, so the answer stays the same during a scene
// begun without drawing. It is null when the default is missing or of another kind.
CD3DRasterizer* CRenderContext::GetDeviceRasterizer() const {
  return dynamic_cast<CD3DRasterizer*>(m_pDefaultRasterizer);
}

// The rasterizer is set before SetCamera, which reads its surface size for the viewport. The flag
// value 1 starts the context with deferring of transparent parts switched on, the bit that
// SetDeferTransparent changes.
bool CRenderContext::Init(CRasterizerInterface* rasterizer, CEnvironmentContext* environment) {
  m_pDefaultRasterizer = rasterizer;
  m_pRasterizer = rasterizer;
  m_pEnvironment = environment;
  m_Flags = 1;
  if (m_pRasterizer != nullptr) m_pRasterizer->SetEnvironment(environment);
  SetCamera(m_Camera, nullptr);
  return true;
}

// Ignored while no rasterizer is current, so a scene begun without drawing is not given one
// halfway through.
void CRenderContext::SetRasterizer(CRasterizerInterface* rasterizer) {
  if (m_pRasterizer == nullptr) return;
  m_pDefaultRasterizer = rasterizer;
  m_pRasterizer = rasterizer;
  if (rasterizer != nullptr) rasterizer->SetEnvironment(m_pEnvironment);
}

void CRenderContext::SetEnvironment(CEnvironmentContext* environment) {
  m_pEnvironment = environment;
  if (m_pRasterizer != nullptr) m_pRasterizer->SetEnvironment(environment);
}

CFogState* CRenderContext::GetFogState() const {
  return m_pEnvironment != nullptr ? m_pEnvironment->m_pFog : nullptr;
}

// The fog lives in the environment, so without one there is nowhere to keep it. The rasterizer is
// given the environment again and then the fog's colour, or 0 when the fog is removed.
void CRenderContext::SetFog(CFogState* fog) {
  if (m_pEnvironment == nullptr) return;
  m_pEnvironment->m_pFog = fog;
  if (m_pRasterizer == nullptr) return;
  m_pRasterizer->SetEnvironment(m_pEnvironment);
  m_pRasterizer->SetFogColor(fog != nullptr ? fog->m_Colour : 0u);
}

bool CRenderContext::BeginScene(const float* viewport, CRasterizerInterface* rasterizer, bool draw) {
  m_bInScene = 1;
  // A scene without drawing keeps the context's state up to date and hands
  // nothing on.
  m_pRasterizer = !draw ? nullptr : rasterizer != nullptr ? rasterizer : m_pDefaultRasterizer;
  // Comes after the choice of rasterizer, since SetCamera passes the camera to the current one
  // and, with a null viewport, takes that one's whole surface.
  SetCamera(m_Camera, viewport);
  if (m_pRasterizer != nullptr) m_pRasterizer->SetEnvironment(m_pEnvironment);
  // Only the counters in this range start again with the scene; a counter outside it keeps its
  // total.
  for (uint32_t i = kStatMeshVertices; i <= kStatVerticesInterpolated; ++i) m_Stats[i] = 0;
  m_ViewVertexCount = 0;
  ResetBatches();
  m_KeptQuads.clear();
  m_QuadBatches.clear();
  m_SceneSerial = ++m_Serial;
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  // The fog follows the camera before anything is projected, because FogFactor reads its values
  // for each vertex.
  if (CFogState* fog = GetFogState(); fog != nullptr) {
    fog->UpdateForCamera(m_Camera);
    if (m_pRasterizer != nullptr) m_pRasterizer->SetFogColor(fog->m_Colour);
  }
  // A scene that asked to draw but has no rasterizer reports false, while one begun without
  // drawing reports true.
  return m_pRasterizer != nullptr ? m_pRasterizer->BeginScene() : !draw;
}

bool CRenderContext::EndScene() {
  ++m_FrameNumber;
  m_bInScene = 0;
  if (m_pRasterizer != nullptr) m_pRasterizer->EndScene();
  // Ends the effect of a rasterizer passed to BeginScene, or of a scene without drawing, so calls
  // between scenes reach the default again.
  m_pRasterizer = m_pDefaultRasterizer;
  // Masks floating-point traps for the thread, so that a later division by zero gives infinity
  // instead of raising a signal.
  fedisableexcept(FE_ALL_EXCEPT);
  return true;
}

// Every projection constant comes from here: the focal length from half the viewport's width, the
// vertical scale from the aspect correction. With a width of 640 and a half angle whose tangent is
// 1 the focal length is 320, so a point 10 ahead and 10 to the left lands on the viewport's left
// edge. The viewport's six floats are left, top, nearest depth, right, bottom, farthest depth.
void CRenderContext::SetCamera(const CCamera& camera, const float* viewport) {
  // BeginScene and Init pass the context's own camera, which must not be assigned to itself.
  if (&camera != &m_Camera) m_Camera = camera;
  if (viewport != nullptr) {
    std::memcpy(m_Viewport, viewport, sizeof(m_Viewport));
  } else if (m_pRasterizer != nullptr) {
    const CSurfaceLock* surface = m_pRasterizer->GetSurfaceLock();
    const float whole[6] = {
        0.0f, 0.0f, 0.0f, static_cast<float>(surface->m_Width), static_cast<float>(surface->m_Height), 1.0f};
    std::memcpy(m_Viewport, whole, sizeof(m_Viewport));
  }
  const float x0 = m_Viewport[0], y0 = m_Viewport[1], zmin = m_Viewport[2];
  const float w = m_Viewport[3] - x0, h = m_Viewport[4] - y0, zmax = m_Viewport[5];
  ProjectionConstants& p = m_Projection;
  // Starts from defaults, so that constants of a previous perspective camera do not linger when
  // the new one is orthographic, or the other way round.
  p = ProjectionConstants();
  p.halfWidth = w * 0.5f;
  p.rect[0] = x0, p.rect[1] = y0, p.rect[2] = w, p.rect[3] = h;
  p.centreX = x0 + w * 0.5f;
  p.centreY = y0 + h * 0.5f;
  p.far = camera.m_Far;
  p.near = camera.m_Near;
  p.invFar = Reciprocal(p.far);
  p.invNear = Reciprocal(p.near);
  // Depth is scaled to the viewport's own range; if far equals near the scale becomes 0 and every
  // point gets the nearest depth.
  p.depthScale = Reciprocal(p.far - p.near) * (zmax - zmin);
  p.farTimesNear = p.far * p.near;
  p.zMin = zmin;
  if (IsPerspective()) {
    p.invTanHalfFov = Reciprocal(camera.m_TanHalfFov);
    p.focal = p.halfWidth * p.invTanHalfFov;
    p.invFocal = Reciprocal(p.focal);
    p.nearScale = p.focal * p.invNear;
    p.sizeScale = 2.0f * p.focal;
  } else {
    p.orthoScale = w * Reciprocal(camera.m_OrthoSize);
    p.nearScale = p.orthoScale;
    p.sizeScale = 2.0f * p.orthoScale;
  }
  // Fits the camera's aspect to the viewport's by scaling only the vertical. A 4:3 camera in a
  // 1600 by 900 viewport gives 1.333 / 1.778 = 0.75. An empty viewport leaves the scale at 1
  // rather than dividing by zero.
  p.aspectFix = (w != 0.0f && h != 0.0f) ? camera.m_Aspect / (w / h) : 1.0f;
  m_ViewMatrix = m_Camera.GetViewMatrix();
  if (m_pRasterizer != nullptr) {
    const CBox box(C3DVector(m_Viewport[0], m_Viewport[1], m_Viewport[2]),
                   C3DVector(m_Viewport[3], m_Viewport[4], m_Viewport[5]));
    m_pRasterizer->SetCamera(&m_Camera, &box);
  }
}

// Changes only the depth part of the projection and the device's viewport, leaving the camera as
// it is. It uses the near and far distances from the last SetCamera, and a later SetCamera with a
// viewport of its own replaces the range. Vertices already projected keep their old depth.
void CRenderContext::SetDepthRange(float zmin, float zmax) {
  m_Viewport[2] = zmin;
  m_Viewport[5] = zmax;
  m_Projection.zMin = zmin;
  m_Projection.depthScale = Reciprocal(m_Projection.far - m_Projection.near) * (zmax - zmin);
  if (m_pRasterizer != nullptr) {
    const CBox box(C3DVector(m_Viewport[0], m_Viewport[1], m_Viewport[2]),
                   C3DVector(m_Viewport[3], m_Viewport[4], m_Viewport[5]));
    m_pRasterizer->SetViewport(&box);
  }
}

void CRenderContext::Clear(bool depth, bool target, uint32_t colour) {
  if (m_pRasterizer != nullptr) m_pRasterizer->Clear(depth, target, colour);
}

// The model-view product takes the view matrix as it stands, so the camera has to be set first.
// After a camera change the world transform must be set again, which also marks the camera's local
// position as out of date.
void CRenderContext::SetWorldTransform(const CMatrix4x4& world) {
  m_WorldSerial = ++m_Serial;
  m_ModelViewMatrix = world.Multiply(m_ViewMatrix);
  // The camera in the mesh's own frame only serves the CPU path's culling:
  // a mesh drawn from buffers never needs the inverse.
  m_WorldMatrix = world;
  m_LocalCameraCurrent = false;
}

// Worked out on first use after SetWorldTransform and then kept. The inverse is the adjugate
// divided by the determinant; for a world matrix with determinant 0 the factor is 0 and both the
// local position and the local direction become zero.
void CRenderContext::UpdateLocalCamera() {
  if (m_LocalCameraCurrent) return;
  m_LocalCameraCurrent = true;
  const CMatrix4x4& world = m_WorldMatrix;
  CMatrix4x4 inverse = world.Adjugate();
  const float det = world.Determinant();
  const float r = Reciprocal(det);
  for (auto& row : inverse.m)
    for (float& e : row) e *= r;
  TransformPointAffine(m_Camera.m_Orientation.position, m_LocalCameraPos, inverse);
  const C3DVector& d = m_Camera.m_Orientation.rows[0];
  // The direction passes through the inverse without its translation and is not normalised, so a
  // scaled world matrix leaves it at a length other than 1.
  m_LocalCameraDir.Set(d.x * inverse.m[0][0] + d.y * inverse.m[1][0] + d.z * inverse.m[2][0],
                       d.x * inverse.m[0][1] + d.y * inverse.m[1][1] + d.z * inverse.m[2][1],
                       d.x * inverse.m[0][2] + d.y * inverse.m[1][2] + d.z * inverse.m[2][2]);
}

void CRenderContext::SetDeferTransparent(bool defer) {
  m_Flags = defer ? (m_Flags | 1u) : (m_Flags & ~1u);
}

float CRenderContext::GetProjectedSize(const C3DVector& point, float size) const {
  if (!IsPerspective()) return size * m_Projection.orthoScale;
  // Uses the distance from the eye, not the depth along the view, so the size does not change as
  // the camera turns, apart from the error of the estimate. The floor of 0.1 avoids dividing by
  // zero at the eye. Size 2 at distance 10 with a focal length of 320 gives 64 pixels.
  const float d = std::max(ApproximateLength(point - m_Camera.m_Orientation.position), 0.1f);
  return size * m_Projection.focal / d;
}

// Tells whether something of this size is worth emitting. The frustum is tested with the extra
// range added to the size, and a camera without a frustum passes that step. The second step drops
// what would be too small on screen, using this context's projection even if another camera is
// passed in.
bool CRenderContext::IsVisibleForEmit(const CCamera& camera, const C3DVector& point, float size,
                                      float extraRange) const {
  if (const CPolyhedron* frustum = camera.GetFrustum();
      frustum != nullptr && frustum->ClassifyPoint(point, size + extraRange) < 0)
    return false;
  if (!HasProjection()) return true;
  if (!IsPerspective()) return size * m_Projection.orthoScale >= 1.5f;
  const float depth = (point - camera.m_Orientation.position).Dot(camera.m_Orientation.rows[0]);
  // The projected size, size * focal / depth, must reach about 1.5 pixels (1 / 0.66). With a focal
  // length of 320, something of size 0.5 is emitted up to a depth of 105.6. A point behind the eye
  // has a negative depth and passes, so only the frustum test can reject it.
  return depth <= size * m_Projection.focal * 0.66f;
}

// --- the vertex pipeline

uint32_t CRenderContext::AllocViewVertex() {
  // Growing to twice the count plus one also works from an empty list. Growth may move the
  // vertices, so callers keep indices and must take a reference only after the last allocation.
  if (m_ViewVertexCount >= m_ViewVertices.size()) m_ViewVertices.resize(2 * size_t(m_ViewVertexCount) + 1);
  return m_ViewVertexCount++;
}

// Hands out the next slot without clearing it: a slot used before still holds its old contents, so
// the caller must fill in every field. Growth may move the list, so references from before the
// call may no longer hold.
uint32_t CRenderContext::AllocScreenVertex() {
  if (m_ScreenVertexCount >= m_ScreenVertices.size())
    m_ScreenVertices.resize(2 * size_t(m_ScreenVertexCount) + 1);
  return m_ScreenVertexCount++;
}

uint32_t CRenderContext::AllocTriangle() {
  if (3 * (size_t(m_TriangleCount) + 1) > m_Indices.size())
    m_Indices.resize(3 * (2 * size_t(m_TriangleCount) + 1));
  return m_TriangleCount++;
}

// View space has x ahead, y to the left and z up, which is why y and z are subtracted on screen.
// The vertex loses any screen vertex it had, so EmitScreenVertex must come after this, not before.
void CRenderContext::ProjectViewVertex(ViewVertex& v, float x, float y, float z, uint32_t specular) const {
  const ProjectionConstants& p = m_Projection;
  v.x = x, v.y = y, v.z = z;
  v.screenIndex = kNoScreenVertex;
  v.specular = specular;
  // At or behind the near plane the division by x would be useless or by zero. The view position
  // is still kept, because clipping needs it to find where an edge crosses the plane.
  if (x <= p.near) {
    v.sx = v.sy = 0.0f;
    v.sz = kBehindSz;
    v.rhw = kBehindRhw;
    return;
  }
  if (IsPerspective()) {
    v.rhw = 1.0f / x;
    const float s = v.rhw * p.focal;
    v.sx = p.centreX - y * s;
    v.sy = p.centreY - z * p.aspectFix * s;
    // Depth is linear in 1 / x, as a depth buffer interpolates it. With near 1, far 101 and a
    // range of 0 to 1 the scale is 0.01: x = 1 gives (101 - 101) * 0.01 = 0, and x = 101 gives
    // (101 - 1) * 0.01 = 1.
    v.sz = (p.far - v.rhw * p.farTimesNear) * p.depthScale + p.zMin;
  } else {
    v.sx = p.centreX - y * p.orthoScale;
    v.sy = p.centreY - z * p.aspectFix * p.orthoScale;
    v.sz = (x - p.near) * p.depthScale + p.zMin;
    // The same rhw for all vertices makes texturing linear across the screen, as a parallel
    // projection requires.
    v.rhw = p.invNear;
  }
}

// The view slot stays taken after the primitive is drawn; BeginScene sets the count back to zero.
// The caller gets an index, since the next projected point may move the list.
uint32_t CRenderContext::ProjectWorldPoint(const C3DVector& point, uint32_t specular) {
  C3DVector view;
  TransformPointAffine(point, view, m_ViewMatrix);
  const uint32_t index = AllocViewVertex();
  ProjectViewVertex(m_ViewVertices[index], view.x, view.y, view.z, specular);
  return index;
}

// Returns 1 for a clear view and 0 for full fog. Fog grows with the estimated distance divided by
// the visibility range, up to the fog's largest amount: a distance of 50 with an inverse
// visibility of 0.01 and scale 1 gives 0.5. Missing or disabled fog gives 1.
float CRenderContext::FogFactor(const C3DVector& view, float worldHeight, float fogScale,
                                bool useHeight) const {
  const CFogState* fog = GetFogState();
  if (fog == nullptr || fog->m_Enabled == 0) return 1.0f;
  float h = 1.0f;
  // Height thins the fog: the share is 0 at the end elevation and above, and grows to 1 below it.
  // Constant fog ignores the height.
  if (useHeight && fog->m_ConstantFog == 0)
    h = std::clamp((fog->m_EndElevation - worldHeight) * fog->m_ElevationScale, 0.0f, 1.0f);
  const float term =
      std::min(h * ApproximateLength(view) * fog->m_InverseVisibility * fogScale, fog->m_MaxAmount);
  return 1.0f - std::clamp(term, 0.0f, 1.0f);
}

// Writes into a view vertex the caller has already allocated, using the model-view matrix of the
// last SetWorldTransform. Height plays no part in this fog, so the world height passed on is only
// a placeholder.
void CRenderContext::TransformVertex(uint32_t viewIndex, const C3DVector& point, float fogScale) {
  ++m_Stats[kStatMeshVertices];
  C3DVector view;
  TransformPointAffine(point, view, m_ModelViewMatrix);
  const float f = FogFactor(view, 0.0f, fogScale, false);
  ProjectViewVertex(m_ViewVertices[viewIndex], view.x, view.y, view.z, FogSpecular(f));
}

// Each new screen vertex's colour passes through here once. InterpolateVertex mixes colours that
// are already filtered and must not filter them again, whereas code that writes a deferred
// vertex's colour directly has to call this itself.
uint32_t CRenderContext::FilterColour(uint32_t colour) const {
  return GetLightingModulation().TransformColorWord(colour);
}

// Stores the screen index in the view vertex, so triangles sharing a corner share one screen
// vertex. A corner behind the near plane gets one as well: its position is of no use, but clipping
// interpolates from its colour and texture coordinates.
uint32_t CRenderContext::EmitScreenVertex(uint32_t viewIndex, uint32_t colour, const float uv[4]) {
  const uint32_t index = AllocScreenVertex();
  ViewVertex& v = m_ViewVertices[viewIndex];
  ScreenVertex& s = m_ScreenVertices[index];
  s.x = v.sx, s.y = v.sy, s.z = v.sz, s.rhw = v.rhw;
  s.diffuse = FilterColour(colour);
  s.specular = v.specular;
  s.u0 = uv[0], s.v0 = uv[1], s.u1 = uv[2], s.v1 = uv[3];
  v.screenIndex = index;
  return index;
}

// Takes view vertex indices. A corner without a screen vertex gets a white one with zero texture
// coordinates, so callers wanting colour or texture must emit their corners first. A triangle
// wholly behind the near plane is dropped and a crossing one is clipped.
void CRenderContext::EmitTriangle(uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t v[3] = {a, b, c};
  int behind = 0;
  for (uint32_t index : v) {
    if (m_ViewVertices[index].screenIndex == kNoScreenVertex) EmitScreenVertex(index, 0xFFFFFFFFu, kZeroUV);
    behind += m_ViewVertices[index].IsBehindNear() ? 1 : 0;
  }
  if (behind == 3) return;
  if (behind > 0) {
    ClipTriangleNear(v);
    return;
  }
  const uint32_t t = AllocTriangle();
  // Indices are stored in 16 bits, so a caller that gathers many primitives has to flush before
  // the pending set passes 65,536 vertices.
  for (int i = 0; i < 3; ++i) m_Indices[3 * t + i] = static_cast<uint16_t>(m_ViewVertices[v[i]].screenIndex);
}

void CRenderContext::ClipTriangleNear(const uint32_t v[3]) {
  // These pointers stay good through the clipping because only screen vertices and triangles are
  // allocated here, not view vertices.
  const ViewVertex* w[3] = {&m_ViewVertices[v[0]], &m_ViewVertices[v[1]], &m_ViewVertices[v[2]]};
  int behind = 0;
  for (const ViewVertex* x : w) behind += x->IsBehindNear() ? 1 : 0;
  if (behind == 0 || behind == 3) return;
  const bool oneBehind = behind == 1;
  // Finds the corner that stands alone on its side of the plane: the one behind if one is behind,
  // the one in front if two are. Both edges leaving that corner cross the plane. The early return
  // above ensures that the search ends.
  int k = 0;
  while (w[k]->IsBehindNear() != oneBehind) ++k;
  const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
  const float near = m_Projection.near;
  auto edgePoint = [&](int other) {
    const uint32_t index = AllocScreenVertex();
    // One end is at or behind the plane and the other in front, so the divisor is not zero. With
    // near at 1, a lone corner at x = 3 and the other at x = -1, t is (1 - 3) / (-1 - 3) = 0.5.
    const float t = (near - w[k]->x) / (w[other]->x - w[k]->x);
    InterpolateVertex(index, *w[k], *w[other], t);
    return static_cast<uint16_t>(index);
  };
  const uint16_t A = edgePoint(k1), B = edgePoint(k2);
  const auto s1 = static_cast<uint16_t>(w[k1]->screenIndex), s2 = static_cast<uint16_t>(w[k2]->screenIndex);
  auto add = [&](uint16_t i0, uint16_t i1, uint16_t i2) {
    const uint32_t t = AllocTriangle();
    m_Indices[3 * t] = i0, m_Indices[3 * t + 1] = i1, m_Indices[3 * t + 2] = i2;
  };
  // With one corner behind, a four-sided piece A, s1, s2, B remains and takes two triangles; with
  // two behind, only the tip at the lone corner is left. The index orders keep the winding of the
  // original triangle, so back-face culling treats the pieces alike.
  if (oneBehind) {
    add(s2, B, s1);
    add(s1, B, A);
  } else {
    add(B, static_cast<uint16_t>(w[k]->screenIndex), A);
  }
}

// Writes the point where the edge from a to b meets the near plane. Both ends must already have
// screen vertices. The mixing is done in view space, before the perspective division, so a plain
// linear mix of texture coordinates is right.
void CRenderContext::InterpolateVertex(uint32_t screenIndex, const ViewVertex& a, const ViewVertex& b,
                                       float t) {
  ++m_Stats[kStatVerticesInterpolated];
  const ProjectionConstants& p = m_Projection;
  const C3DVector pa(a.x, a.y, a.z), pb(b.x, b.y, b.z);
  const C3DVector at = pa + (pb - pa) * t;
  // Copies: the allocation of the new vertex may have moved the vector.
  const ScreenVertex sa = m_ScreenVertices[a.screenIndex];
  const ScreenVertex sb = m_ScreenVertices[b.screenIndex];
  ScreenVertex& s = m_ScreenVertices[screenIndex];
  // The point lies on the near plane by the choice of t, so the scale, depth and rhw are those of
  // that plane rather than computed from the point's own x.
  const float scale = IsPerspective() ? p.invNear * p.focal : p.orthoScale;
  s.x = p.centreX - at.y * scale;
  s.y = p.centreY - at.z * p.aspectFix * scale;
  s.z = p.zMin;
  s.rhw = p.invNear;
  s.u0 = sa.u0 + (sb.u0 - sa.u0) * t;
  s.v0 = sa.v0 + (sb.v0 - sa.v0) * t;
  s.u1 = sa.u1 + (sb.u1 - sa.u1) * t;
  s.v1 = sa.v1 + (sb.v1 - sa.v1) * t;
  s.diffuse = LerpColour(sa.diffuse, sb.diffuse, t);
  // Points of immediate primitives are never fogged; fogged ones get the
  // fog of the new point.
  if ((a.specular >> 24) == 0xFFu && (b.specular >> 24) == 0xFFu) {
    s.specular = kNoFogSpecular;
  } else {
    // The fog height is measured in the world, so the view-space point is first carried back
    // through the camera's orientation.
    const C3DVector world = m_Camera.m_Orientation.TransformPoint(at);
    s.specular = FogSpecular(FogFactor(at, world.z, 1.0f, true));
  }
}

// Pulls every pending vertex towards the viewer, so it belongs after the vertices are emitted and
// before the flush, and a second call adds up. In perspective the shift shrinks with distance: z =
// 0.9 with a bias of 0.1 becomes 0.89. An orthographic view takes a fixed hundredth of the bias.
void CRenderContext::ApplyDepthBias(float bias) {
  for (uint32_t i = 0; i < m_ScreenVertexCount; ++i) {
    ScreenVertex& s = m_ScreenVertices[i];
    if (IsPerspective())
      s.z -= (1.0f - s.z) * bias;
    else
      s.z -= bias * 0.01f;
  }
}

// The pending set is emptied even when there is no rasterizer or no triangle, so a scene without
// drawing does not pile up vertices.
void CRenderContext::FlushImmediate(CTexture* texture, CTexture* secondTexture) {
  if (m_TriangleCount > 0 && m_pRasterizer != nullptr) {
    m_pRasterizer->DrawPrimitives(m_ScreenVertices.data(), m_ScreenVertexCount, m_Indices.data(),
                                  m_TriangleCount, texture, secondTexture,
                                  static_cast<uint32_t>(m_PrimitiveWeight));
    m_Stats[kStatTrianglesDrawn] += m_TriangleCount;
  }
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
}

// The largest rhw belongs to the nearest vertex, where a texture appears biggest. Starting from 1
// / far gives a usable value even with nothing pending.
float CRenderContext::LargestPendingRhw() const {
  float largest = m_Projection.invFar;
  for (uint32_t i = 0; i < m_ScreenVertexCount; ++i) largest = std::max(largest, m_ScreenVertices[i].rhw);
  return largest;
}

void CRenderContext::RequestTextureSize(CTexture* texture, float texels) {
  if (texture == nullptr) return;
  auto entry = [texture]() -> CDDTexture* {
    const CTextureBitmap* bitmap = texture->GetBitmap();
    return bitmap != nullptr ? bitmap->GetDeviceTexture() : nullptr;
  };
  // A texture may have no device texture yet. Preparing it can make one, so it is looked up again
  // afterwards, and the request is dropped if there still is none.
  if (entry() == nullptr && m_pRasterizer != nullptr) m_pRasterizer->PrepareTexture(texture);
  if (CDDTexture* device = entry(); device != nullptr) device->RequestSize(texels);
}

// --- immediate drawing

void CRenderContext::DrawLine3D(const C3DVector& from, const C3DVector& to, uint32_t colour) {
  const uint32_t a = ProjectWorldPoint(from, kNoFogSpecular);
  const uint32_t b = ProjectWorldPoint(to, kNoFogSpecular);
  const bool behindA = m_ViewVertices[a].IsBehindNear(), behindB = m_ViewVertices[b].IsBehindNear();
  if (behindA && behindB) return;
  // Starts a new set, so anything pending is discarded. The line's ends are then screen vertices 0
  // and 1, as the fixed line indices expect.
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  EmitScreenVertex(a, colour, kZeroUV);
  EmitScreenVertex(b, colour, kZeroUV);
  if (behindA || behindB) {
    // The end behind the near plane has its own screen vertex overwritten by the crossing point,
    // so the line still uses vertices 0 and 1. InterpolateVertex copies both ends before writing,
    // which makes this reuse possible.
    const ViewVertex& front = behindA ? m_ViewVertices[b] : m_ViewVertices[a];
    const ViewVertex& back = behindA ? m_ViewVertices[a] : m_ViewVertices[b];
    const float t = (m_Projection.near - front.x) / (back.x - front.x);
    InterpolateVertex(back.screenIndex, front, back, t);
  }
  if (m_pRasterizer != nullptr) m_pRasterizer->DrawLines(m_ScreenVertices.data(), 2, kLineIndices, 1);
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
}

void CRenderContext::DrawArrowLine(const C3DVector& from, const C3DVector& to, uint32_t colour,
                                   float barbLength) {
  DrawLine3D(from, to, colour);
  // Without a length there is no direction to turn the barbs from.
  if (from == to) return;
  // The barbs leave the head backwards, a quarter turn apart about the
  // world's vertical.
  COrientation frame;
  frame.position = to;
  frame.LookAt(from, true);
  const C3DVector up(0.0f, 0.0f, 1.0f);
  frame.RotateAxisAngle(up, 3.14159265f / 4.0f);
  DrawLine3D(to, to + frame.rows[0] * barbLength, colour);
  // The frame has already been turned by +45 degrees, so turning it back by 90 leaves the second
  // barb at -45 on the other side of the shaft.
  frame.RotateAxisAngle(up, -3.14159265f / 2.0f);
  DrawLine3D(to, to + frame.rows[0] * barbLength, colour);
}

void CRenderContext::DrawTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                  uint32_t colour, bool twoSided, CTexture* texture) {
  ++m_Serial;
  const uint32_t firstScreen = m_ScreenVertexCount;
  uint32_t v[3];
  int behind = 0;
  const C3DVector* points[3] = {&p0, &p1, &p2};
  for (int i = 0; i < 3; ++i) {
    v[i] = ProjectWorldPoint(*points[i], kNoFogSpecular);
    EmitScreenVertex(v[i], colour, kZeroUV);
    behind += m_ViewVertices[v[i]].IsBehindNear() ? 1 : 0;
  }
  if (behind == 3) {
    // Gives back the screen vertices taken for this triangle, so a rejected one leaves the pending
    // set as it was.
    m_ScreenVertexCount = firstScreen;
    return;
  }
  EmitTriangle(v[0], v[1], v[2]);
  // The second side is the same triangle with two corners swapped. It shares the corner vertices,
  // but a crossing triangle is clipped separately for each side.
  if (twoSided) EmitTriangle(v[0], v[2], v[1]);
  FlushImmediate(texture, nullptr);
}

// Adds a quad to the pending set without drawing it, so that one call can hold many. The corners
// run round the edge, and the quad is split along the diagonal from corner 1 to corner 3. Returns
// false, with the set restored and texels untouched, when all four corners are behind the near
// plane.
bool CRenderContext::AppendTexturedQuad(const C3DVector* const corners[4], const uint32_t colours[4],
                                        bool twoSided, const float uv0[8], const float uv1[8], float& texels) {
  const uint32_t firstScreen = m_ScreenVertexCount;
  uint32_t v[4];
  int behind = 0;
  for (int i = 0; i < 4; ++i) {
    v[i] = ProjectWorldPoint(*corners[i], kNoFogSpecular);
    const float uv[4] = {uv0[2 * i], uv0[2 * i + 1], uv1[2 * i], uv1[2 * i + 1]};
    EmitScreenVertex(v[i], colours[i], uv);
    behind += m_ViewVertices[v[i]].IsBehindNear() ? 1 : 0;
  }
  if (behind == 4) {
    m_ScreenVertexCount = firstScreen;
    return false;
  }
  EmitTriangle(v[0], v[1], v[3]);
  EmitTriangle(v[1], v[2], v[3]);
  if (twoSided) {
    EmitTriangle(v[0], v[3], v[1]);
    EmitTriangle(v[1], v[3], v[2]);
  }
  // The texture size is judged by the quad's diagonal at its nearest vertex. With a focal length
  // of 320 the size scale is 640, so a diagonal of 2 at depth 10 asks for 2 * 640 * 0.1 = 128.
  const float length = ApproximateLength(*corners[0] - *corners[2]);
  if (IsPerspective()) {
    // The nearest of the quad's own vertices (clipped ones included).
    float largest = m_Projection.invFar;
    for (uint32_t i = firstScreen; i < m_ScreenVertexCount; ++i)
      largest = std::max(largest, m_ScreenVertices[i].rhw);
    texels = length * m_Projection.sizeScale * largest;
  } else {
    texels = length * m_Projection.sizeScale;
  }
  return true;
}

void CRenderContext::EmitTexturedQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                      const C3DVector& p3, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                                      bool twoSided, CTexture* texture, CTexture* secondTexture,
                                      const float uv0[8], const float uv1[8]) {
  ++m_Serial;
  const C3DVector* corners[4] = {&p0, &p1, &p2, &p3};
  const uint32_t colours[4] = {c0, c1, c2, c3};
  float texels = 0.0f;
  if (!AppendTexturedQuad(corners, colours, twoSided, uv0, uv1, texels)) return;
  // The size is asked for before the draw, so this draw can already benefit from it.
  // FlushQuadBatches keeps the same order for the first quad of each batch.
  if (texture != nullptr) RequestTextureSize(texture, texels);
  FlushImmediate(texture, secondTexture);
}

void CRenderContext::BatchTexturedQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                       const C3DVector& p3, uint32_t c0, uint32_t c1, uint32_t c2,
                                       uint32_t c3, bool twoSided, CTexture* texture, CTexture* secondTexture,
                                       const float uv0[8], const float uv1[8]) {
  // The renderer draws a call with any vertex short of opaque translucent:
  // opaque and translucent quads never share a call.
  const bool opaque = ((c0 & c1 & c2 & c3) >> 24) == 0xFFu;
  // Quads of one batch form a linked list through their next index. Indices are used rather than
  // pointers because the list of kept quads may move as it grows.
  const auto index = static_cast<uint32_t>(m_KeptQuads.size());
  KeptQuad& quad = m_KeptQuads.emplace_back();
  quad.corners[0] = p0, quad.corners[1] = p1, quad.corners[2] = p2, quad.corners[3] = p3;
  quad.colours[0] = c0, quad.colours[1] = c1, quad.colours[2] = c2, quad.colours[3] = c3;
  std::copy(uv0, uv0 + 8, quad.uv0);
  std::copy(uv1, uv1 + 8, quad.uv1);
  quad.twoSided = twoSided;
  // A handful of pairs at a time: a linear search is quicker than a map.
  for (QuadBatch& batch : m_QuadBatches) {
    if (batch.texture == texture && batch.secondTexture == secondTexture && batch.opaque == opaque) {
      m_KeptQuads[batch.last].next = index;
      batch.last = index;
      return;
    }
  }
  // Batches are drawn in the order in which their first quads arrived. A later quad that joins an
  // earlier batch is thus drawn ahead of quads from batches begun in between, so quads kept this
  // way must not depend on strict submission order.
  m_QuadBatches.push_back({texture, secondTexture, opaque, index, index});
}

void CRenderContext::FlushQuadBatches() {
  // Screen vertices of one call: 16-bit indices, and room for a quad's four
  // corners with the points its near-plane clipping may add.
  constexpr uint32_t kMostVertices = 0x10000, kMostQuadVertices = 12;
  for (const QuadBatch& batch : m_QuadBatches) {
    m_ScreenVertexCount = 0;
    m_TriangleCount = 0;
    bool asked = false;
    for (uint32_t i = batch.first; i != 0xFFFFFFFFu; i = m_KeptQuads[i].next) {
      KeptQuad& quad = m_KeptQuads[i];
      ++m_Serial;
      // A two-sided quad makes four triangles, each of which may add two clipped points to the
      // four shared corners: 4 + 4 * 2 = 12. Flushing first keeps all its indices within 16 bits;
      // 65,524 pending vertices still leave room, 65,525 do not.
      if (m_ScreenVertexCount + kMostQuadVertices > kMostVertices) FlushImmediate(batch.texture, batch.secondTexture);
      const C3DVector* corners[4] = {&quad.corners[0], &quad.corners[1], &quad.corners[2], &quad.corners[3]};
      if (!AppendTexturedQuad(corners, quad.colours, quad.twoSided, quad.uv0, quad.uv1, quad.texels)) {
        // A negative size means that nothing is to be asked for: the quad was not visible, or its
        // request has already been made. The loop after the draw skips such quads.
        quad.texels = -1.0f;
        continue;
      }
      // The first quad asks for its texture's size before the draw, as a
      // quad drawn on its own does; the others ask after it, so the cache
      // picks the same slot as when each quad was drawn alone.
      if (!asked && batch.texture != nullptr) {
        RequestTextureSize(batch.texture, quad.texels);
        quad.texels = -1.0f;
      }
      asked = true;
    }
    FlushImmediate(batch.texture, batch.secondTexture);
    if (batch.texture == nullptr) continue;
    for (uint32_t i = batch.first; i != 0xFFFFFFFFu; i = m_KeptQuads[i].next)
      if (m_KeptQuads[i].texels >= 0.0f) RequestTextureSize(batch.texture, m_KeptQuads[i].texels);
  }
  m_KeptQuads.clear();
  m_QuadBatches.clear();
}

// One texture rectangle serves both textures here and in the other DrawQuad helpers; only
// EmitTexturedQuad takes separate coordinates for the second.
void CRenderContext::DrawQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                              const C3DVector& p3, uint32_t colour, bool twoSided, CTexture* texture,
                              CTexture* secondTexture, const float uv[8]) {
  EmitTexturedQuad(p0, p1, p2, p3, colour, colour, colour, colour, twoSided, texture, secondTexture, uv, uv);
}

void CRenderContext::DrawQuadCorners(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                     const C3DVector& p3, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                                     bool twoSided, CTexture* texture, CTexture* secondTexture,
                                     const float uv[8]) {
  EmitTexturedQuad(p0, p1, p2, p3, c0, c1, c2, c3, twoSided, texture, secondTexture, uv, uv);
}

void CRenderContext::DrawTexturedQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                      const C3DVector& p3, uint32_t colour, bool twoSided, CTexture* texture,
                                      CTexture* secondTexture) {
  DrawQuad(p0, p1, p2, p3, colour, twoSided, texture, secondTexture, kFullQuadUV);
}

void CRenderContext::DrawQuadUV(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                const C3DVector& p3, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                                bool twoSided, CTexture* texture, CTexture* secondTexture) {
  DrawQuadCorners(p0, p1, p2, p3, c0, c1, c2, c3, twoSided, texture, secondTexture, kFullQuadUV);
}

void CRenderContext::DrawSprite(float x0, float y0, float x1, float y1, CTexture* texture, uint32_t colour) {
  static constexpr float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The whole texture spans the sprite, so its longer side in pixels is the size to ask for.
  // DrawSpritePart leaves this to the caller, since a part of a texture needs a larger one for the
  // same pixels.
  DrawSpritePart(x0, y0, x1, y1, kWhole, std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)), texture, colour);
}

void CRenderContext::DrawSpritePart(float x0, float y0, float x1, float y1, const float uv[4], float texels,
                                    CTexture* texture, uint32_t colour) {
  ++m_Serial;
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {uv[0], uv[2], uv[2], uv[0]}, vs[4] = {uv[1], uv[1], uv[3], uv[3]};
  for (int i = 0; i < 4; ++i) {
    ScreenVertex& s = m_ScreenVertices[AllocScreenVertex()];
    // The corners are given in pixels, at the front of the depth range. Equal rhw on all four
    // makes the texture run evenly, without perspective.
    s.x = xs[i], s.y = ys[i], s.z = 0.0f, s.rhw = m_Projection.invNear;
    s.diffuse = FilterColour(colour);
    s.specular = kNoFogSpecular;
    s.u0 = s.u1 = us[i];
    s.v0 = s.v1 = vs[i];
  }
  static constexpr uint16_t kSpriteIndices[6] = {3, 1, 2, 3, 0, 1};
  for (int t = 0; t < 2; ++t) {
    const uint32_t index = AllocTriangle();
    for (int i = 0; i < 3; ++i) m_Indices[3 * index + i] = kSpriteIndices[3 * t + i];
  }
  RequestTextureSize(texture, texels);
  FlushImmediate(texture, nullptr);
}

void CRenderContext::DrawScreenPolygon(const ScreenPolygonVertex* vertices, CTexture* texture, uint32_t count,
                                       CTexture* secondTexture) {
  if (vertices == nullptr || count < 3) return;
  // The indices have 16 bits. Refusing the polygon avoids wrapped indices that would connect the
  // wrong vertices.
  if (count > kMaxBatchVertices) {
    DebugPrintf("DrawScreenPolygon: %u vertices are more than one batch can index; not drawn.\n", count);
    return;
  }
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  float request = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const ScreenPolygonVertex& in = vertices[i];
    ScreenVertex& s = m_ScreenVertices[AllocScreenVertex()];
    s.x = in.x, s.y = in.y, s.z = 0.0f, s.rhw = m_Projection.invNear;
    s.diffuse = FilterColour(in.colour);
    s.specular = kNoFogSpecular;
    s.u0 = in.tu0, s.v0 = in.tv0, s.u1 = in.tu1, s.v1 = in.tv1;
    // Estimates how many pixels one full repeat of the texture covers, taking the largest value
    // over the edges: an edge of 100 pixels that spans 0.25 of the texture asks for 400. Edges
    // without a change in coordinates are skipped, as they would divide by zero. The closing edge
    // from last to first is not measured.
    if (i + 1 < count) {
      const ScreenPolygonVertex& next = vertices[i + 1];
      const float texels = std::fabs(next.tu0 - in.tu0) + std::fabs(next.tv0 - in.tv0);
      if (texels > 0.0f)
        request = std::max(request, (std::fabs(next.x - in.x) + std::fabs(next.y - in.y)) / texels);
    }
  }
  const uint32_t last = count - 1;
  // A fan around the last vertex, which fills convex polygons. Four vertices give the triangles
  // (3, 1, 2) and (3, 0, 1), the same ones DrawSpritePart uses.
  for (uint32_t k = 2; k < count; ++k) {
    const uint32_t t = AllocTriangle();
    m_Indices[3 * t] = static_cast<uint16_t>(last);
    m_Indices[3 * t + 1] = static_cast<uint16_t>(last - k);
    m_Indices[3 * t + 2] = static_cast<uint16_t>(last - k + 1);
  }
  RequestTextureSize(texture, request);
  FlushImmediate(texture, secondTexture);
}

// --- billboards

uint32_t CRenderContext::BillboardSpecular(const C3DVector& view, const C3DVector& world) const {
  return FogSpecular(FogFactor(view, world.z, 1.0f, true));
}

uint32_t CRenderContext::AllocDeferredVertices(uint32_t count) {
  // The returned index is the first of count consecutive vertices, which lets a quad record store
  // only one index. Growing may move the list, so no pointer into it may be held across this call.
  const uint32_t first = m_DeferredVertexCount;
  // The room made at construction is used up before the list grows.
  if (first + count > m_DeferredVertices.size())
    m_DeferredVertices.resize(std::max(m_DeferredVertices.capacity(), 2 * size_t(first + count) + 1));
  m_DeferredVertexCount += count;
  return first;
}

void CRenderContext::SubmitBillboard(const uint32_t corners[4], float depth, CTexture* texture,
                                     float extent) {
  // corners: four pending screen vertices.
  if (texture != nullptr) {
    // The request follows the nearest corner in perspective; an orthographic size does not depend
    // on depth, so its factor is 1.
    float rhw = m_Projection.invFar;
    for (int i = 0; i < 4; ++i) rhw = std::max(rhw, m_ScreenVertices[corners[i]].rhw);
    RequestTextureSize(texture, extent * m_Projection.sizeScale * (IsPerspective() ? rhw : 1.0f));
  }
  // Textures of class 0x300 wait for Flush, which draws them in depth order; the others are drawn
  // right away.
  if (FormatClass(texture) == 0x300u) {
    const uint32_t first = AllocDeferredVertices(4);
    for (int i = 0; i < 4; ++i) m_DeferredVertices[first + i] = m_ScreenVertices[corners[i]];
    // Takes back the four copied vertices, which must therefore be the last ones staged. The
    // callers stage exactly four into an empty set.
    m_ScreenVertexCount -= 4;
    BatchRecord record;
    record.kind = kBatchQuad;
    record.depth = depth;
    record.vertices[0] = first;
    record.texture = texture;
    m_BatchOrder.push_back(static_cast<uint32_t>(m_Batches.size()));
    m_Batches.push_back(record);
    return;
  }
  static constexpr uint16_t kBillboardIndices[6] = {3, 2, 1, 0, 1, 2};
  for (int t = 0; t < 2; ++t) {
    const uint32_t index = AllocTriangle();
    for (int i = 0; i < 3; ++i)
      m_Indices[3 * index + i] = static_cast<uint16_t>(corners[kBillboardIndices[3 * t + i]]);
  }
  FlushImmediate(texture, nullptr);
}

void CRenderContext::StageBillboardCorner(uint32_t corner, const ViewVertex& v, uint32_t colour,
                                          uint32_t specular, float u, float v2) {
  ScreenVertex& s = m_ScreenVertices[corner];
  s.x = v.sx, s.y = v.sy, s.z = v.sz, s.rhw = v.rhw;
  s.diffuse = FilterColour(colour);
  s.specular = specular;
  s.u0 = s.u1 = u;
  s.v0 = s.v1 = v2;
}

void CRenderContext::DrawPointSprite(const C3DVector& centre, float radius, CTexture* texture,
                                     uint32_t colour) {
  C3DVector view;
  TransformPointAffine(centre, view, m_ViewMatrix);
  // A sprite is dropped as a whole once its centre reaches the near plane, so it needs no
  // clipping.
  if (view.x <= m_Projection.near) return;
  ViewVertex c;
  ProjectViewVertex(c, view.x, view.y, view.z, BillboardSpecular(view, centre));
  // The radius in pixels, used both across and up without the aspect correction, so the sprite
  // keeps equal sides on screen.
  const float h = IsPerspective() ? radius * c.rhw * m_Projection.focal : radius * m_Projection.orthoScale;
  // u runs to the right of the screen, v upwards.
  const float perTexel = 2.0f * h / (kInsetRect[2] - kInsetRect[0]);
  // The inset rectangle spans 0.96 of the texture over 2h pixels, so h = 48 gives 100 pixels per
  // whole texture. The sprite is flat to the screen, so the steps are equal everywhere and one
  // sample point is enough.
  const TexelSteps steps{perTexel, 0.0f, 0.0f, -perTexel};
  const BillboardSpan span = ShownSpan(texture, kInsetRect, &steps, 1);
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  uint32_t corners[4];
  for (uint32_t i = 0; i < 4; ++i) {
    corners[i] = AllocScreenVertex();
    const uint32_t ui = i & 1, vi = (i >> 1) & 1;
    ViewVertex at = c;
    // Bit 0 of the corner number picks the u side and bit 1 the v side. This order is what the
    // deferred quad indices and DrawBeamSegment's edge colouring count on.
    at.sx = c.sx + h * span.u[ui];
    at.sy = c.sy - h * span.v[vi];
    StageBillboardCorner(corners[i], at, colour, c.specular, span.uv[2 * ui], span.uv[1 + 2 * vi]);
  }
  SubmitBillboard(corners, view.x, texture, radius * 2.5f);
}

void CRenderContext::DrawPointSpriteAxes(const C3DVector& centre, const float axisA[2], const float axisB[2],
                                         CTexture* texture, uint32_t colour) {
  C3DVector view;
  TransformPointAffine(centre, view, m_ViewMatrix);
  if (view.x <= m_Projection.near) return;
  ViewVertex c;
  ProjectViewVertex(c, view.x, view.y, view.z, BillboardSpecular(view, centre));
  const float scale = IsPerspective() ? c.rhw * m_Projection.focal : m_Projection.orthoScale;
  // u runs against the first axis, v along the second.
  const float perTexel = 2.0f * scale / (kInsetRect[2] - kInsetRect[0]);
  // The axes are offsets on the screen, with x to the right and y downwards. The first is negated
  // because u grows against it, matching the signs used for the corners below.
  const TexelSteps steps{-axisA[0] * perTexel, -axisA[1] * perTexel, axisB[0] * perTexel, axisB[1] * perTexel};
  const BillboardSpan span = ShownSpan(texture, kInsetRect, &steps, 1);
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  uint32_t corners[4];
  for (uint32_t i = 0; i < 4; ++i) {
    corners[i] = AllocScreenVertex();
    const uint32_t ui = i & 1, vi = (i >> 1) & 1;
    const float sa = -span.u[ui], sb = span.v[vi];
    ViewVertex at = c;
    at.sx = c.sx + (sa * axisA[0] + sb * axisB[0]) * scale;
    at.sy = c.sy + (sa * axisA[1] + sb * axisB[1]) * scale;
    StageBillboardCorner(corners[i], at, colour, c.specular, span.uv[2 * ui], span.uv[1 + 2 * vi]);
  }
  const float extent =
      2.0f * (std::fabs(axisA[0]) + std::fabs(axisA[1]) + std::fabs(axisB[0]) + std::fabs(axisB[1]));
  SubmitBillboard(corners, view.x, texture, extent);
}

// Draws a quad whose centre and half axes are already in view space; the world centre only serves
// the fog height. The corners are view plus or minus a and b, with u running from +a to -a and v
// from -b to +b.
void CRenderContext::DrawViewQuad(const C3DVector& worldCentre, const C3DVector& view, const C3DVector& a,
                                  const C3DVector& b, CTexture* texture, uint32_t colour, const float rect[4],
                                  bool cut) {
  const uint32_t specular = BillboardSpecular(view, worldCentre);
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  // The whole quad decides whether it is drawn, and at what size its
  // texture is seen at each corner.
  const ProjectionConstants& p = m_Projection;
  cut = cut && rect[0] != rect[2] && rect[1] != rect[3];
  // The movement in view space for one unit of texture coordinate. Going from the first u to the
  // second covers -2a, so it is divided by the rectangle's width. An empty rectangle has switched
  // the cut off above, which avoids a division by zero.
  const C3DVector perU = cut ? a * (-2.0f / (rect[2] - rect[0])) : a;
  const C3DVector perV = cut ? b * (2.0f / (rect[3] - rect[1])) : b;
  TexelSteps steps[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const C3DVector at = view + ((i & 1) ? -a : a) + ((i & 2) ? b : -b);
    // One corner at or behind the near plane drops the entire quad, since billboards are not
    // clipped. A cut quad lies inside the whole one, so its corners need no test of their own.
    if (at.x <= p.near) return;
    if (!cut) continue;
    auto onScreen = [&](const C3DVector& d, float& x, float& y) {
      if (IsPerspective()) {
        // The rate of change of y / x when the point moves along d, which is (d.y * x - y * d.x) /
        // x squared. Perspective makes it differ over the quad, so all four corners are examined
        // and ShownSpan cuts only if each one allows it.
        const float s = p.focal / (at.x * at.x);
        x = -(d.y * at.x - at.y * d.x) * s;
        y = -(d.z * at.x - at.z * d.x) * s * p.aspectFix;
      } else {
        x = -d.y * p.orthoScale;
        y = -d.z * p.orthoScale * p.aspectFix;
      }
    };
    onScreen(perU, steps[i].uX, steps[i].uY);
    onScreen(perV, steps[i].vX, steps[i].vY);
  }
  BillboardSpan span;
  std::copy(rect, rect + 4, span.uv);
  if (cut) span = ShownSpan(texture, rect, steps, 4);
  uint32_t corners[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t ui = i & 1, vi = (i >> 1) & 1;
    const C3DVector at = view + a * -span.u[ui] + b * span.v[vi];
    ViewVertex projected;
    ProjectViewVertex(projected, at.x, at.y, at.z, specular);
    corners[i] = AllocScreenVertex();
    StageBillboardCorner(corners[i], projected, colour, specular, span.uv[2 * ui], span.uv[1 + 2 * vi]);
  }
  // Corners 0 and 3 lie at +a - b and -a + b, so 2 * (a - b) is the quad's diagonal.
  SubmitBillboard(corners, view.x, texture, ApproximateLength((a - b) * 2.0f));
}

void CRenderContext::DrawBillboard(const C3DVector& centre, const C3DVector& axisA, const C3DVector& axisB,
                                   CTexture* texture, uint32_t colour) {
  C3DVector view;
  TransformPointAffine(centre, view, m_ViewMatrix);
  if (view.x <= m_Projection.near) return;
  // The axes are passed on untransformed, so they are taken as view-space vectors and the quad
  // faces the viewer's frame. DrawBeamQuad takes world-space axes and rotates them first.
  DrawViewQuad(centre, view, axisA, axisB, texture, colour, kInsetRect, true);
}

void CRenderContext::DrawBeam3D(const C3DVector& centre, const C3DVector& axisA, const C3DVector& axisB,
                                CTexture* texture, uint32_t colour, float leftU, float topV, float rightU,
                                float bottomV) {
  const float rect[4] = {leftU, topV, rightU, bottomV};
  DrawBeamQuad(centre, axisA, axisB, texture, colour, rect, true);
}

void CRenderContext::DrawBeamQuad(const C3DVector& centre, const C3DVector& axisA, const C3DVector& axisB,
                                  CTexture* texture, uint32_t colour, const float rect[4], bool cut) {
  C3DVector view;
  TransformPointAffine(centre, view, m_ViewMatrix);
  if (view.x <= m_Projection.near) return;
  // The axes turn into view space without the translation.
  auto rotate = [this](const C3DVector& a) {
    const CMatrix4x4& m = m_ViewMatrix;
    return C3DVector(a.x * m.m[0][0] + a.y * m.m[1][0] + a.z * m.m[2][0],
                     a.x * m.m[0][1] + a.y * m.m[1][1] + a.z * m.m[2][1],
                     a.x * m.m[0][2] + a.y * m.m[1][2] + a.z * m.m[2][2]);
  };
  DrawViewQuad(centre, view, rotate(axisA), rotate(axisB), texture, colour, rect, cut);
}

void CRenderContext::DrawBeamSegment(const C3DVector& from, const C3DVector& to, float width,
                                     CTexture* texture, uint32_t colour, uint32_t edgeColour, float leftU,
                                     float topV, float rightU, float bottomV) {
  const C3DVector& eye = m_Camera.m_Orientation.position;
  const C3DVector direction = GetViewDirection();
  const float near = m_Projection.near;
  C3DVector ends[2] = {from, to};
  float depth[2];
  // The width is taken off the depth to leave room for the quad's sides, because DrawViewQuad
  // drops a quad with any corner at or behind the near plane.
  for (int i = 0; i < 2; ++i) depth[i] = (ends[i] - eye).Dot(direction) - width;
  const bool behind[2] = {depth[0] < near, depth[1] < near};
  if (behind[0] && behind[1]) return;
  for (int i = 0; i < 2; ++i) {
    if (!behind[i]) continue;
    const int other = 1 - i;
    // Slides the end that is behind along the beam until its reduced depth equals near. With near
    // at 1, the other end at 5 and this one at -3, t is (1 - 5) / (-3 - 5) = 0.5, so half of the
    // beam is kept. The texture is then spread over the shortened beam.
    const float t = (near - depth[other]) / (depth[i] - depth[other]);
    ends[i] = ends[other] + (ends[i] - ends[other]) * t;
  }
  const C3DVector centre = (ends[0] + ends[1]) * 0.5f;
  const C3DVector axisA = (ends[1] - ends[0]) * 0.5f;
  // At right angles both to the beam and to the line from the eye to its middle, so the ribbon
  // turns its flat side to the viewer.
  C3DVector axisB = CrossProduct(ends[1] - ends[0], centre - eye);
  float length = ApproximateLength(axisB);
  // A beam that points straight at the eye has no such direction. Dividing by 1 leaves the side
  // axis near zero instead of producing infinities.
  if (length < 1e-6f) length = 1.0f;
  // The axis reaches from the middle to one side, so the ribbon is about twice the given width
  // across.
  axisB = axisB * (width / length);
  const size_t batches = m_Batches.size();
  // The quad is not cut: its colour runs from one edge to the other.
  const float rect[4] = {leftU, topV, rightU, bottomV};
  DrawBeamQuad(centre, axisA, axisB, texture, colour, rect, false);
  // Only a quad that was just deferred can be recoloured: one drawn at once is already gone, and a
  // rejected one added no record. The first two vertices are the corners on the topV side, so the
  // colour runs from edgeColour there to colour on the other side.
  if (m_Batches.size() > batches && m_Batches.back().kind == kBatchQuad) {
    const uint32_t first = m_Batches.back().vertices[0];
    const uint32_t edge = FilterColour(edgeColour);
    m_DeferredVertices[first].diffuse = edge;
    m_DeferredVertices[first + 1].diffuse = edge;
  }
}

// --- deferred batches

void CRenderContext::DeferTriangles(CTexture* texture, CTexture* secondTexture) {
  // Moves the whole pending set into the deferred list. Triangle indices are shifted by the
  // block's start, so they remain valid after the pending set is emptied.
  const uint32_t first = AllocDeferredVertices(m_ScreenVertexCount);
  for (uint32_t i = 0; i < m_ScreenVertexCount; ++i) m_DeferredVertices[first + i] = m_ScreenVertices[i];
  for (uint32_t t = 0; t < m_TriangleCount; ++t) {
    BatchRecord record;
    record.kind = kBatchTriangle;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const uint32_t index = m_Indices[3 * t + i];
      record.vertices[i] = first + index;
      const ScreenVertex& s = m_ScreenVertices[index];
      sum += IsPerspective() ? s.rhw : s.z;
    }
    // In perspective the sort depth is the inverse of the mean rhw, which leans towards the
    // nearest corner: depths 10, 10 and 5 give about 7.5, not 8.3. An orthographic rhw is
    // constant, so the mean screen depth is used instead.
    record.depth = IsPerspective() ? Reciprocal(sum * 0.3333f) : sum * 0.3333f;
    record.texture = texture;
    record.secondTexture = secondTexture;
    m_BatchOrder.push_back(static_cast<uint32_t>(m_Batches.size()));
    m_Batches.push_back(record);
  }
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
}

// The vertex list keeps its size and only the count returns to zero, so the next frame reuses the
// memory.
void CRenderContext::ResetBatches() {
  m_Batches.clear();
  m_BatchOrder.clear();
  m_DeferredVertexCount = 0;
}

void CRenderContext::Flush() {
  if (m_Batches.empty()) return;
  // Sorts indices rather than the records, farthest first, so blended surfaces cover what lies
  // behind them. The order among records of equal depth is unspecified.
  std::sort(m_BatchOrder.begin(), m_BatchOrder.end(),
            [this](uint32_t a, uint32_t b) { return m_Batches[a].depth > m_Batches[b].depth; });
  // The links are indexed by batch number, not by sorted position, so there must be one for each
  // batch.
  m_QuadNext.resize(m_Batches.size());
  const size_t count = m_BatchOrder.size();
  for (size_t at = 0; at < count; ++at) {
    const BatchRecord& record = m_Batches[m_BatchOrder[at]];
    m_ScreenVertexCount = 0;
    m_TriangleCount = 0;
    switch (record.kind) {
      case kBatchQuad: {
        // Takes the whole run of consecutive quads at once. The result is the position after the
        // run, and the one subtracted is added back by the loop. The run holds at least this quad,
        // so the loop moves on.
        at = GatherQuadCalls(at) - 1;
        DrawQuadCalls();
        break;
      }
      case kBatchTriangle: {
        if (m_ScreenVertices.size() < 3) {
          plat::debug::OutputDebugString("Vertex Buffer not ready yet.\n");
          break;
        }
        for (uint32_t i = 0; i < 3; ++i)
          m_ScreenVertices[AllocScreenVertex()] = m_DeferredVertices[record.vertices[i]];
        const uint32_t tri = AllocTriangle();
        for (int i = 0; i < 3; ++i) m_Indices[3 * tri + i] = kTriangleIndices[i];
        FlushImmediate(record.texture, record.secondTexture);
        break;
      }
      case kBatchSectionFace: {
        ShowDeferredFrame(record);
        // One face as a section, face and depth triple. The depth is 0 because a single face has
        // nothing to be sorted against.
        m_SortedWords.assign({record.section, record.face, 0u});
        if (m_pRasterizer != nullptr) m_pRasterizer->DrawSourceTriangles(record.instance, m_SortedWords);
        break;
      }
      case kBatchInstance:
        ShowDeferredFrame(record);
        // Neither defer flag is passed, so the call adds nothing to m_Batches. That matters
        // because record refers into that list and the loop is still walking the sorted order.
        DrawRenderableInstance(record.instance, kDrawOpaqueNow | kDrawBlendedSorted);
        break;
      default:
        break;
    }
  }
  m_ScreenVertexCount = 0;
  m_TriangleCount = 0;
  ++m_Serial;
  ResetBatches();
}

namespace {

// How many calls back a quad looks for one of its texture.
constexpr size_t kQuadCallReach = 16;
// The end of a call's list of quads.
constexpr uint32_t kEndOfCall = 0xFFFFFFFFu;

// Whether two screen rectangles (x0, y0, x1, y1) share no pixel, with a
// pixel to spare for the rasterizer's rounding. Not for a rectangle that is
// not a number.
bool Apart(const float a[4], const float b[4]) {
  return a[2] + 1.0f < b[0] || b[2] + 1.0f < a[0] || a[3] + 1.0f < b[1] || b[3] + 1.0f < a[1];
}

}  // namespace

size_t CRenderContext::GatherQuadCalls(size_t begin) {
  // A quad joins the last call of its texture and translucency when no call
  // drawn after that one can change what it leaves: their quads cover none
  // of its pixels, or both are added in without writing depth (the sum is
  // the same in any order). Otherwise it starts a call of its own. The
  // picture is the one of the quads drawn one by one back to front.
  m_QuadCalls.clear();
  // An override makes the texture's own blend mode meaningless, so no quad is then treated as
  // purely additive and overlapping calls keep their order.
  const bool overridden = m_pRasterizer != nullptr && m_pRasterizer->HasBlendOverride();
  size_t at = begin;
  for (; at < m_BatchOrder.size(); ++at) {
    const uint32_t index = m_BatchOrder[at];
    const BatchRecord& quad = m_Batches[index];
    if (quad.kind != kBatchQuad) break;
    const ScreenVertex* v = &m_DeferredVertices[quad.vertices[0]];
    float rect[4] = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (int i = 1; i < 4; ++i) {
      rect[0] = std::min(rect[0], v[i].x), rect[1] = std::min(rect[1], v[i].y);
      rect[2] = std::max(rect[2], v[i].x), rect[3] = std::max(rect[3], v[i].y);
    }
    // The renderer draws a whole call translucent for one corner short of
    // opaque.
    const bool translucent = ((v[0].diffuse & v[1].diffuse & v[2].diffuse & v[3].diffuse) >> 24) != 0xFFu;
    bool adds = false;
    if (quad.texture != nullptr && !overridden) {
      const uint32_t blend = quad.texture->GetFlags() & kTextureBlendModeMask;
      // An opaque quad whose texture writes depth could hide quads drawn after it, so it does not
      // count as order-independent even if its blend mode adds.
      const bool writesDepth = !translucent && (quad.texture->GetRenderWord() & kRenderDepthWrite) != 0;
      adds = (blend == 0x100000u || blend == 0x300000u) && !writesDepth;
    }
    m_QuadNext[index] = kEndOfCall;
    bool joined = false;
    // Looks from the newest call backwards. A call with the same texture and translucency takes
    // the quad in; otherwise the quad must be able to pass that call, or the search ends. For
    // smoke, fire, smoke, the second smoke joins the first only if it is apart from the fire or
    // both add.
    for (size_t back = m_QuadCalls.size(), looked = 0; back > 0 && looked < kQuadCallReach;
         --back, ++looked) {
      QuadCall& call = m_QuadCalls[back - 1];
      if (call.texture == quad.texture && call.translucent == translucent) {
        m_QuadNext[call.last] = index;
        call.last = index;
        // The rectangle grows to cover all quads of the call, gaps included. A later quad may thus
        // be held back needlessly, but not moved past something it overlaps.
        call.x0 = std::min(call.x0, rect[0]), call.y0 = std::min(call.y0, rect[1]);
        call.x1 = std::max(call.x1, rect[2]), call.y1 = std::max(call.y1, rect[3]);
        joined = true;
        break;
      }
      const float covered[4] = {call.x0, call.y0, call.x1, call.y1};
      if (!(adds && call.adds) && !Apart(rect, covered)) break;
    }
    if (joined) continue;
    QuadCall call;
    call.texture = quad.texture;
    call.translucent = translucent;
    call.adds = adds;
    call.x0 = rect[0], call.y0 = rect[1], call.x1 = rect[2], call.y1 = rect[3];
    call.first = call.last = index;
    m_QuadCalls.push_back(call);
  }
  return at;
}

void CRenderContext::DrawQuadCalls() {
  for (const QuadCall& call : m_QuadCalls) {
    m_ScreenVertexCount = 0;
    m_TriangleCount = 0;
    for (uint32_t index = call.first; index != kEndOfCall; index = m_QuadNext[index]) {
      // Screen indices are 16 bits: a longer call goes in parts, in order.
      if (m_ScreenVertexCount + 4 > kMaxBatchVertices) FlushImmediate(call.texture, nullptr);
      const BatchRecord& quad = m_Batches[index];
      // Read after the possible flush above, which restarts the vertex numbering at zero.
      const auto base = static_cast<uint16_t>(m_ScreenVertexCount);
      for (uint32_t i = 0; i < 4; ++i)
        m_ScreenVertices[AllocScreenVertex()] = m_DeferredVertices[quad.vertices[0] + i];
      for (int t = 0; t < 2; ++t) {
        const uint32_t tri = AllocTriangle();
        for (int i = 0; i < 3; ++i)
          m_Indices[3 * tri + i] = static_cast<uint16_t>(base + kQuadIndices[3 * t + i]);
      }
      m_Stats[kStatDeferredQuads] += 2;
    }
    FlushImmediate(call.texture, nullptr);
  }
  m_QuadCalls.clear();
}

// A mesh's vertex buffers show one animation frame at a time, and the source may have moved on
// since the record was made. The recorded frame is put back before drawing; sources with a single
// frame need nothing.
void CRenderContext::ShowDeferredFrame(const BatchRecord& record) {
  if (record.instance == nullptr) return;
  auto* mesh = dynamic_cast<CShadedMesh*>(record.instance->m_pSource);
  if (mesh == nullptr || mesh->m_FrameCount <= 1) return;
  mesh->SetFrame(record.frame);
  WriteCurrentFrameToBuffers(*mesh);
}

// --- renderable instances

void CRenderContext::SetCullRect(const CBox* rect) {
  // A null rectangle switches culling off. The box is copied, so the caller need not keep it.
  m_HasCullRect = rect != nullptr;
  if (rect != nullptr) m_CullRect = *rect;
}

// Projects the eight corners of a section's box, each bit of the number choosing the high side of
// one axis: corner 5 takes max x, min y, max z. The section is culled only when the rectangle
// around all of them misses the cull rectangle.
bool CRenderContext::IsCulledByRect(const CBox& box, const COrientation& world) const {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (int corner = 0; corner < 8; ++corner) {
    const C3DVector local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
    C3DVector view;
    TransformPointAffine(world.TransformPoint(local), view, m_ViewMatrix);
    // A corner at or behind the near plane has no usable screen position, so the box is kept. The
    // negated test also keeps a box with a corner that is not a number.
    if (!(view.x > m_Projection.near)) return false;
    ViewVertex v;
    ProjectViewVertex(v, view.x, view.y, view.z, kNoFogSpecular);
    x0 = std::min(x0, v.sx), y0 = std::min(y0, v.sy), x1 = std::max(x1, v.sx), y1 = std::max(y1, v.sy);
  }
  // A pixel to spare for the rasterizer's rounding.
  return x1 + 1.0f < m_CullRect.min.x || x0 - 1.0f > m_CullRect.max.x || y1 + 1.0f < m_CullRect.min.y ||
         y0 - 1.0f > m_CullRect.max.y;
}

// Draws an instance section by section, or puts it off. False means that nothing was drawn now:
// the instance has no source or vertex buffer, is hidden or fully faded, or was deferred as a
// whole to be drawn by Flush.
bool CRenderContext::DrawRenderableInstance(CRenderableInstance* instance, uint32_t mode) {
  if (instance == nullptr) return false;
  CRenderableSource* source = instance->m_pSource;
  if (source == nullptr || source->m_VertexBufferEntry < 0) return false;
  // Taken before the visibility test, so the instance's random sequence also advances while it is
  // hidden.
  instance->NextRandom();
  const float opacity = instance->GetOpacity();
  if (instance->m_bHidden != 0 || opacity <= 0.0f) return false;
  const uint32_t flags = source->m_SourceFlags;
  const bool transparent =
      (flags & kSourceAlwaysTransparent) != 0 || (opacity < 1.0f && (flags & kSourceOpacityKeepsOpaque) == 0);
  const COrientation& world = instance->GetWorldTransform();
  const C3DVector& eye = m_Camera.m_Orientation.position;
  const C3DVector direction = GetViewDirection();
  if (transparent && (mode & kDeferTransparentInstance)) {
    BatchRecord record;
    // The whole instance sorts by the depth of its source's centre along the view direction. The
    // current frame is recorded because the source may show another one by the time Flush draws
    // it.
    record.kind = kBatchInstance;
    record.depth = (world.TransformPoint(source->m_Centre) - eye).Dot(direction);
    record.instance = instance;
    record.frame = CurrentFrameOf(source);
    m_BatchOrder.push_back(static_cast<uint32_t>(m_Batches.size()));
    m_Batches.push_back(record);
    return false;
  }
  m_SortedParts.clear();
  // Bringing the view direction into the instance's space once lets each face's depth be a single
  // dot product with its local centre, with no need to carry every centre into the world.
  const C3DVector localDirection = world.InverseRotateVector(direction);
  const float depthOffset = transparent ? world.InverseTransformPoint(eye).Dot(localDirection) : 0.0f;
  const uint32_t count = source->GetSectionCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = source->GetSectionId(i);
    if (id >= count || !instance->IsSectionDrawn(id, m_FrameNumber)) continue;
    if (m_HasCullRect) {
      CBox bounds;
      // Sections whose source gives no bounds are drawn regardless.
      if (source->GetSectionBounds(id, bounds) && IsCulledByRect(bounds, world)) continue;
    }
    const CTexture* texture = instance->GetSectionTexture(id);
    if (texture != nullptr && (texture->GetFlags() & 0x800000u)) continue;
    const uint32_t textureClass = FormatClass(texture);
    const bool cutOut = textureClass == 0x200u, sorted = textureClass == 0x300u;
    // At full opacity only class 0x300 is sorted. In a fading instance class 0 is sorted too,
    // while cut-out class 0x200 is still drawn directly. With sorting switched off, every section
    // takes the direct path.
    if (m_bSortTransparent == 0 || (!sorted && (opacity >= 1.0f || cutOut))) {
      if ((mode & kDrawOpaqueNow) && m_pRasterizer != nullptr) m_pRasterizer->DrawSource(instance, id);
      continue;
    }
    if (!(mode & (kDrawBlendedSorted | kDeferBlendedFaces))) continue;
    const uint32_t faces = source->GetSectionFaceCount(id);
    for (uint32_t face = 0; face < faces; ++face) {
      C3DVector centre;
      source->GetSectionFaceCenter(id, face, &centre);
      const float depth = centre.Dot(localDirection) - depthOffset;
      // Sorting within the instance wins if both modes are asked for, so a face is not drawn
      // twice.
      if (mode & kDrawBlendedSorted) {
        m_SortedParts.push_back({id, face, depth});
      } else {
        BatchRecord record;
        record.kind = kBatchSectionFace;
        record.depth = depth;
        record.instance = instance;
        record.frame = CurrentFrameOf(source);
        record.section = id;
        record.face = face;
        m_BatchOrder.push_back(static_cast<uint32_t>(m_Batches.size()));
        m_Batches.push_back(record);
      }
    }
  }
  if (!m_SortedParts.empty()) {
    // Farthest faces first across all sections, so blended parts of different sections overlap
    // correctly within the instance.
    std::sort(m_SortedParts.begin(), m_SortedParts.end(),
              [](const SortedPart& a, const SortedPart& b) { return a.depth > b.depth; });
    m_SortedWords.clear();
    for (const SortedPart& part : m_SortedParts) {
      m_SortedWords.push_back(part.section);
      m_SortedWords.push_back(part.face);
      // The list holds 32-bit words, three per face, so the depth travels as its bit pattern.
      m_SortedWords.push_back(BitsOf(part.depth));
    }
    if (m_pRasterizer != nullptr) m_pRasterizer->DrawSourceTriangles(instance, m_SortedWords);
  }
  return true;
}

// --- lighting of renderables drawn as one whole

void CRenderContext::UpdateInstanceLighting(const void* instance, int) {
  // The terrain and the imposter set span the view and keep no cache of
  // their own: they are lit by the environment's lights that reach the
  // view volume, at full weight (the gather resets every weight to 1).
  CLightList* lights = EnvironmentLights();
  if (instance == nullptr || lights == nullptr) return;
  const COrientation& frame = m_Camera.m_Orientation;
  // The box starts as the eye alone and grows to hold the corners of the view. In perspective the
  // eye and the four far corners enclose the volume; an orthographic view has no apex, so the near
  // and far corners are both added.
  CBox view(frame.position, frame.position);
  const float depth = m_Camera.m_Orthographic != 0 ? m_Camera.m_Near : m_Camera.m_Far;
  for (int corner = 0; corner < 4; ++corner) {
    view.ExtendToPoint(frame.TransformPoint(m_Camera.GetViewPlaneCorners(corner, depth)));
    if (m_Camera.m_Orthographic != 0)
      view.ExtendToPoint(frame.TransformPoint(m_Camera.GetViewPlaneCorners(corner, m_Camera.m_Far)));
  }
  lights->GatherLightsAt(view, kLightFlagLights);
}

// --- free drawing functions

void DrawGroundQuad(CRenderContext& context, const C3DVector& centre, const C3DVector& normal,
                    CTexture* texture, float halfSize, uint32_t colour, float lift) {
  // Ground this steep gets no quad. The limit also keeps the division by normal.z below away from
  // zero and from very long corners.
  if (normal.z <= 0.05f) return;
  // Raises the quad by lift and draws it back against the view direction by five times as much, so
  // that it does not fight the ground for depth.
  const C3DVector offset = context.GetViewDirection() * (-5.0f * lift) + C3DVector(0.0f, 0.0f, lift);
  C3DVector corners[4];
  static constexpr float kSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const float dx = kSigns[i][0] * halfSize, dy = kSigns[i][1] * halfSize;
    // Solves the plane equation for the height, so the corners lie in the ground's plane while the
    // quad stays square seen from above. With the normal (0.6, 0, 0.8), one unit along x gives a
    // height of -0.75.
    const float dz = -(normal.x * dx + normal.y * dy) / normal.z;
    corners[i] = centre + C3DVector(dx, dy, dz) + offset;
  }
  context.DrawTexturedQuad(corners[0], corners[1], corners[2], corners[3], colour, true, texture, nullptr);
}
