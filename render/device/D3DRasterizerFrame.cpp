// The renderer's frame: beginning and ending the scene, presenting with a
// pending screenshot, the immediate screen-space triangles and lines, the
// batched 3D lines and the depth-buffer lock.

#include <algorithm>
#include <cctype>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/math/3DVector.h"
#include "platform/debug/Debug.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/SurfaceLoader.h"
#include "render/device/BufferManager.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DynamicIndexBuffer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/LineBatch.h"
#include "render/device/PixelFormat.h"
#include "render/device/RenderEnvironment.h"
#include "render/device/ShaderInterface.h"
#include "render/device/ShaderManager.h"

using namespace plat::gfx;

namespace {

// Looks for the extension anywhere in the name and in any case, so "shot.DDS" and "shot.dds.old"
// both match. Present writes every other name as a bitmap.
bool NamesDds(const std::string& name) {
  std::string lower(name);
  // The character goes in as unsigned because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(".dds") != std::string::npos;
}

}  // namespace

// Slides p along the line through q onto the edges of the rectangle from 0,0 to right,bottom, one
// edge after another, each starting from the result of the last. Only x and y of p change. With p
// at (-10, 0) and q at (10, 20), the left edge gives y = 0 + 10 * 20 / 20, so p ends at (0, 10).
void ClipScreenLineEnd(CTLVertex& p, const CTLVertex& q, float right, float bottom) {
  auto alongX = [&](float edge) {
    // An upright line has no slope to follow, and dividing by its zero width must be avoided; p
    // then just snaps to the edge.
    if (q.x != p.x) p.y += (edge - p.x) * (q.y - p.y) / (q.x - p.x);
    p.x = edge;
  };
  auto alongY = [&](float edge) {
    if (q.y != p.y) p.x += (edge - p.y) * (q.x - p.x) / (q.y - p.y);
    p.y = edge;
  };
  if (p.x < 0.0f) alongX(0.0f);
  if (p.y < 0.0f) alongY(0.0f);
  if (p.x > right) alongX(right);
  if (p.y > bottom) alongY(bottom);
}

// Counts the frame before the device check, so a refused frame counts too. A call inside an open
// scene still works through the buffer queues and clears the counters, but does not begin again.
bool CD3DRasterizer::BeginScene() {
  ++m_FrameCount;
  if (!CheckDeviceState()) return false;
  if (m_BufferManager->HasKinds()) m_BufferManager->ProcessQueues();
  m_FrameCounters[0] = 0;
  m_FrameCounters[1] = 0;
  if (m_InScene) return true;
  // The frame starts with nothing bound and the texture stages marked unknown, so the first draw
  // sets them up in full.
  BindShader(nullptr, nullptr, nullptr);
  ForgetTextureState();
  Device* device = m_Device->GetDevice();
  device->SetRenderState(RenderState::Lighting, 1);
  device->SetRenderState(RenderState::SpecularEnable, 0);
  SetLights(nullptr);
  if (m_TextureCache != nullptr) {
    const double seconds = GetSceneSeconds();
    // Seconds become whole milliseconds, 2.5 giving 2500. Zero or negative time gives 0, since a
    // negative double has no defined unsigned value.
    m_TextureCache->BeginFrame(seconds > 0.0 ? static_cast<uint32_t>(seconds * 1000.0) : 0u);
  }
  const bool begun = Succeeded(device->BeginScene());
  m_InScene = begun;
  m_IndexBuffer->MarkDiscard();
  m_SoftwareIndexBuffer->MarkDiscard();
  m_Stages.m_TextureChanges = 0;
  return begun;
}

void CD3DRasterizer::EndScene() {
  if (!m_InScene) return;
  // Must run while m_InScene is still true, because FlushLines gives up outside a scene and the
  // waiting lines would not be drawn.
  FlushLines();
  m_Transforms.m_Camera = nullptr;
  if (Device* device = m_Device->GetDevice()) device->EndScene();
  m_InScene = false;
}

bool CD3DRasterizer::Present() {
  // The picture is taken before presenting, while the finished frame is still in the colour
  // target.
  if (!m_ScreenshotName.empty()) {
    if (Surface* surface = m_Device->GetCurrentTarget().m_Color) {
      const image::FileFormat format =
          NamesDds(m_ScreenshotName) ? image::FileFormat::Dds : image::FileFormat::Bmp;
      const Result result = SaveSurfaceToFile(m_ScreenshotName, format, surface, nullptr, nullptr);
      if (Failed(result)) DebugPrintf("%s", GetD3DErrorText(result));
    }
    // Cleared whether or not the save worked, so one request makes one attempt.
    m_ScreenshotName.clear();
  }
  if (!CheckDeviceState()) return false;
  // Draws stamp their source with this count plus one; raising it here begins the next frame for
  // UpdateSourceBuffer's test.
  ++m_PresentCount;
  return m_Device->Present();
}

void CD3DRasterizer::DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t triangleCount, CTexture* texture, CTexture* secondTexture,
                                    uint32_t) {
  if (!m_InScene || triangleCount == 0 || vertices == nullptr || indices == nullptr) return;
  // One vertex that is not fully opaque makes the whole batch translucent.
  m_Material.diffuse.a = 1.0f;
  for (uint32_t i = 0; i < vertexCount; ++i)
    if ((vertices[i].diffuse >> 24) != 0xFF) {
      // The value only has to differ from 1: SetTextures takes any other alpha as translucent. The
      // vertices carry the real alpha.
      m_Material.diffuse.a = 0.5f;
      break;
    }
  const int32_t wanted = secondTexture != nullptr ? 1 : 0;
  if (m_Binding.m_BoundShader == nullptr || m_Binding.m_BoundShader->GetId() != wanted)
    BindShader(m_ShaderManager->GetShader(wanted), nullptr, nullptr);
  SetTextures(texture, secondTexture, nullptr);
  m_TriangleCount += triangleCount;
  if (!m_States.m_DrawingEnabled) return;
  m_Device->GetDevice()->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, vertexCount, triangleCount,
                                                indices, Format::Index16, vertices, sizeof(CTLVertex));
}

void CD3DRasterizer::DrawLines(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                               uint32_t) {
  if (!m_InScene || vertices == nullptr || indices == nullptr || vertexCount == 0) return;
  if (m_Binding.m_BoundShader == nullptr || m_Binding.m_BoundShader->GetId() != 0)
    BindShader(m_ShaderManager->GetShader(0), nullptr, nullptr);
  SetTextures(nullptr, nullptr, nullptr);
  if (!m_States.m_DrawingEnabled) return;
  // Clipping moves the ends, so it works on a copy and leaves the caller's vertices alone.
  m_LineScratch.assign(vertices, vertices + vertexCount);
  // The last column is one less than the width: 800 pixels clip at 799.
  const float right = static_cast<float>(m_BackBufferLock.m_Width - 1);
  const float bottom = static_cast<float>(m_BackBufferLock.m_Height - 1);
  // Written as i + 1 < count so that a single vertex gives no pass. Each pair is clipped from both
  // ends.
  for (uint32_t i = 0; i + 1 < vertexCount; ++i) {
    ClipScreenLineEnd(m_LineScratch[i], m_LineScratch[i + 1], right, bottom);
    ClipScreenLineEnd(m_LineScratch[i + 1], m_LineScratch[i], right, bottom);
  }
  // Callers draw one line of two vertices at a time.
  if (Failed(m_Device->GetDevice()->DrawIndexedPrimitiveUP(PrimitiveType::LineList, 0, vertexCount, 1,
                                                           indices, Format::Index16, m_LineScratch.data(),
                                                           sizeof(CTLVertex))))
    DebugPrintf("GraphicsContext: Couldn't Draw Line!!!\n");
}

// Only queues the line; FlushLines draws the batch when it is full or when the scene ends.
void CD3DRasterizer::DrawLine3D(const C3DVector& a, const C3DVector& b, uint32_t colourA, uint32_t colourB) {
  if (!m_InScene || m_Environment == nullptr) return;
  m_LineBatch->Ensure(m_Device->GetDevice());
  CLineVertex* line = m_LineBatch->Next();
  if (line == nullptr) return;
  const CFogState* fog = m_Environment->GetEnvironmentFog();
  auto fogged = [&](const C3DVector& point) {
    const float factor = fog != nullptr ? std::clamp(fog->GetFogFactor(point), 0.0f, 1.0f) : 1.0f;
    // The fog factor travels in the top byte: 0.5 becomes 127, stored as 0x7F000000.
    return static_cast<uint32_t>(factor * 255.0f) << 24;
  };
  line[0] = CLineVertex{a.x, a.y, a.z, colourA, fogged(a)};
  line[1] = CLineVertex{b.x, b.y, b.z, colourB, fogged(b)};
  if (m_LineBatch->IsFull()) FlushLines();
}

void CD3DRasterizer::FlushLines() {
  const uint32_t count = m_LineBatch->GetLineCount();
  if (!m_InScene || count == 0) return;
  // The vertex buffer has to be unlocked before the device may draw from it.
  m_LineBatch->Unlock();
  // The draw uses no indices, so the index buffer already bound is passed back and stays bound.
  BindShader(m_ShaderManager->GetShader(2), m_LineBatch->GetBuffer(), m_Binding.m_BoundIndices);
  SetTextures(nullptr, nullptr, nullptr);
  m_Device->GetDevice()->DrawPrimitive(PrimitiveType::LineList, 0, count);
  m_LineBatch->Restart();
}

// A second call returns the same lock and nothing is counted, so the first UnlockZBuffer ends it
// for everyone.
CSurfaceLock* CD3DRasterizer::LockZBuffer() {
  if (m_LockedDepth != nullptr) return &m_DepthLock;
  Surface* depth = m_Device->GetCurrentTarget().m_Depth;
  if (depth == nullptr || !DescribeSurface(&m_DepthLock, depth, true, false) ||
      m_DepthLock.m_Pixels == nullptr)
    return nullptr;
  // Kept so that the unlock reaches this very surface even if the target changes in between.
  m_LockedDepth = depth;
  return &m_DepthLock;
}

void CD3DRasterizer::UnlockZBuffer() {
  if (m_LockedDepth == nullptr) return;
  m_LockedDepth->UnlockRect();
  m_LockedDepth = nullptr;
  // Callers may still hold the pointer to m_DepthLock; after this it shows them no pixels.
  m_DepthLock.m_Pixels = nullptr;
  m_DepthLock.m_Pitch = 0;
}
