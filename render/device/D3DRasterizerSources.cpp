// The renderer's operations on renderable sources: choosing a list's shader
// and queueing it for buffers, rewriting buffered parts, and drawing parts,
// ranges and chosen triangles of instances from the shared buffers.

#include <algorithm>

#include "render/device/BufferInterface.h"
#include "render/device/BufferManager.h"
#include "render/device/CubeMapStore.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DynamicIndexBuffer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/Material.h"
#include "render/device/RenderEnvironment.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderManager.h"
#include "render/device/Texture.h"

using namespace plat::gfx;

namespace {

// The instance's source when it has its buffers and a shader.
CRenderableSource* DrawableSource(CRenderableInstance* instance) {
  if (instance == nullptr) return nullptr;
  CRenderableSource* source = instance->m_pSource;
  // Entries below zero are treated as markers rather than places, so a source still waiting for
  // its buffer is not drawn.
  if (source == nullptr || source->m_VertexBufferEntry < 0 || source->m_Shader == nullptr) return nullptr;
  return source;
}

}  // namespace

// Gives every source in the list one common shader and queues them together. The first source
// speaks for the whole list: once it has left kSourceNotBuffered, another call does nothing.
void CD3DRasterizer::PrepareSources(const std::vector<CRenderableSource*>& sources) {
  if (sources.empty() || sources.front()->m_VertexBufferEntry != kSourceNotBuffered) return;
  uint32_t triangles = 0;
  for (const CRenderableSource* source : sources) triangles += source->m_TriangleCount;
  // A list without triangles gets no shader. Its sources are still marked as waiting, so they are
  // not examined again, but they are never queued here, and DrawableSource turns them away.
  CShaderInterface* shader = triangles != 0 ? m_ShaderManager->ChooseShader(sources) : nullptr;
  for (CRenderableSource* source : sources) {
    source->m_Shader = shader;
    source->m_VertexBufferEntry = kSourceWaitingForBuffer;
  }
  if (shader != nullptr) m_BufferManager->QueueSources(sources);
}

void CD3DRasterizer::UpdateSourceBuffer(CRenderableSource* source, uint32_t firstPart, uint32_t lastPart) {
  if (source == nullptr || source->m_VertexBufferEntry < 0) return;
  // Parts are refilled while a frame is prepared (imposters refaced, ground
  // sections retessellated), mostly before any draw of the frame has read
  // them (the device sees to the frames presented before). Such a write
  // need not wait for the device, which on a software device would finish
  // every draw issued so far, once per part.
  const bool unread = source->m_DrawnInFrame != m_PresentCount + 1;
  // The no-overwrite flag promises that no draw of this frame reads the parts being written. After
  // 7 presents a draw stamps the source 8, which equals 7 + 1, so the flag is left out and an
  // ordinary lock is used.
  m_BufferManager->UpdateParts(source, firstPart, lastPart, unread ? kLockNoOverwrite : 0);
}

void CD3DRasterizer::UpdateSourceVertices(CRenderableSource* source, uint32_t part, uint32_t first,
                                          uint32_t count) {
  if (source != nullptr && source->m_VertexBufferEntry >= 0)
    m_BufferManager->UpdateVertices(source, part, first, count);
}

// Answers 0 for a negative kind, a missing manager or an unknown kind. BindShader asks here when
// KindStride does not know the kind.
uint32_t CD3DRasterizer::GetSourceKindStride(int32_t kind) const {
  const CBufferInterface* buffers = kind >= 0 && m_BufferManager != nullptr
                                        ? m_BufferManager->GetKind(static_cast<uint32_t>(kind))
                                        : nullptr;
  return buffers != nullptr ? buffers->GetStride() : 0;
}

BaseTexture* CD3DRasterizer::LookupTexture(CTexture* texture) {
  if (texture == nullptr || texture->GetBitmap() == nullptr || GetCache() == nullptr) return nullptr;
  return GetCache()->GetD3DTextureOf(texture->GetBitmap());
}

// The material's own texture comes first and ends the search: if it cannot be looked up the result
// is null, without falling back to the reflection cube.
BaseTexture* CD3DRasterizer::EnvironmentTextureOf(CRenderableInstance* instance, const CMaterial* material) {
  if (material != nullptr && material->m_EnvironmentTexture != nullptr)
    return LookupTexture(material->m_EnvironmentTexture);
  if (m_Environment != nullptr && m_Environment->HasReflectionManager() && instance != nullptr)
    return ReflectionCubeOf(m_Environment, instance->m_ReflectionSlot);
  return nullptr;
}

// Binds in two steps: shader and buffers only when the source differs, then what belongs to the
// instance itself. Instances that share a source therefore skip the costly step.
void CD3DRasterizer::BindInstance(CRenderableInstance* instance) {
  // The key mixes the change stamp with the address, so either another instance or a new stamp
  // normally causes a rebind. Stamp 5 at address 0x1000 gives 0x1005. All ones stands for no
  // instance, the value BindShader also leaves behind.
  const uint32_t key = instance != nullptr ? instance->m_ChangeStamp ^
                                                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance))
                                           : 0xFFFFFFFFu;
  if (key == m_Binding.m_InstanceKey) return;
  if (instance == nullptr) {
    BindShader(nullptr, nullptr, nullptr);
    m_Binding.m_BoundSource = nullptr;
    m_Binding.m_BoundInstance = nullptr;
    return;
  }
  CRenderableSource* source = instance->m_pSource;
  if (source != m_Binding.m_BoundSource) {
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    if (source != nullptr) m_BufferManager->GetBuffers(source, &vertices, &indices);
    BindShader(source != nullptr ? source->m_Shader : nullptr, vertices, indices);
    // Set after the bind, which forgets the bound source whenever it binds
    // anything else.
    m_Binding.m_BoundSource = source;
  }
  m_Binding.m_BoundInstance = instance;
  // Written after BindShader, which resets the key whenever it changes the shader.
  m_Binding.m_InstanceKey = key;
  // No part has this number, so the next SetPart always reaches the shader with the new instance.
  m_Binding.m_BoundPart = -1;
  SetObjectMirrored(instance->IsWorldMirrored());
  if (m_Binding.m_BoundShader != nullptr) m_Binding.m_BoundShader->SetInstance(instance);
}

// Compares the part number alone, so another material for the same part is not noticed until the
// part or the instance is bound anew.
void CD3DRasterizer::SetPart(CMaterial* value, int32_t part) {
  if (part == m_Binding.m_BoundPart) return;
  m_Binding.m_BoundPart = part;
  if (m_Binding.m_BoundShader != nullptr)
    m_Binding.m_BoundShader->SetPart(m_Binding.m_BoundInstance, part, value);
}

void CD3DRasterizer::DrawSource(CRenderableInstance* instance, uint32_t part) {
  CRenderableSource* source = DrawableSource(instance);
  if (!m_InScene || source == nullptr) return;
  const uint32_t triangles = source->GetSectionFaceCount(part);
  if (triangles == 0) return;
  // Part offsets count from the start of the source, and the source has its own place in the
  // shared buffers, so the two are added.
  const uint32_t firstVertex = source->GetSectionFirstVertex(part) + source->m_FirstVertex;
  const uint32_t firstTriangle = source->GetSectionFirstFace(part) + source->m_FirstTriangle;
  // The instance must be bound before SetPart, because binding may reset the bound part and
  // SetPart hands the bound instance to the shader.
  BindInstance(instance);
  // UpdateSourceBuffer reads this stamp to learn whether the frame has already drawn the source.
  source->m_DrawnInFrame = m_PresentCount + 1;
  SetPart(instance->GetSectionMaterial(part), static_cast<int32_t>(part));
  // Indices are counted singly, three to a triangle, so triangle 40 starts at index 120.
  GetDevice()->DrawIndexedPrimitive(PrimitiveType::TriangleList, firstVertex,
                                    source->GetSectionVertexCount(part), 3 * firstTriangle, triangles);
}

// Here first and count are triangles within the part and are not checked against its size. The
// vertex range stays that of the whole part.
void CD3DRasterizer::DrawSourceRange(CRenderableInstance* instance, uint32_t part, uint32_t first,
                                     uint32_t count) {
  CRenderableSource* source = DrawableSource(instance);
  if (!m_InScene || source == nullptr || count == 0 || source->GetSectionFaceCount(part) == 0) return;
  const uint32_t firstVertex = source->GetSectionFirstVertex(part) + source->m_FirstVertex;
  const uint32_t firstTriangle = source->GetSectionFirstFace(part) + source->m_FirstTriangle + first;
  BindInstance(instance);
  source->m_DrawnInFrame = m_PresentCount + 1;
  SetPart(instance->GetSectionMaterial(part), static_cast<int32_t>(part));
  GetDevice()->DrawIndexedPrimitive(PrimitiveType::TriangleList, firstVertex,
                                    source->GetSectionVertexCount(part), 3 * firstTriangle, count);
}

// The list holds triples, starting with the part and the triangle within it; the third number is
// not read here. The order is kept, and neighbours of one part are joined into a single draw.
void CD3DRasterizer::DrawSourceTriangles(CRenderableInstance* instance,
                                         const std::vector<uint32_t>& triangles) {
  CRenderableSource* source = DrawableSource(instance);
  const auto count = static_cast<uint32_t>(triangles.size() / 3);
  if (!m_InScene || source == nullptr || count == 0) return;
  BindInstance(instance);
  source->m_DrawnInFrame = m_PresentCount + 1;
  // A shader run in software takes its indices from a buffer of its own.
  CDynamicIndexBuffer* buffer = m_Binding.m_BoundShader != nullptr && !m_Binding.m_BoundShader->IsHardware()
                                    ? m_SoftwareIndexBuffer.get()
                                    : m_IndexBuffer.get();
  // Lock reports where in the buffer its space begins, and the draws below count from there.
  uint32_t first = 0;
  auto* indices = static_cast<uint16_t*>(buffer->Lock(GetDevice(), 3 * count, &first));
  if (indices == nullptr) return;

  m_GroupParts.clear();
  m_GroupMinimum.clear();
  m_GroupRange.clear();
  m_GroupStart.clear();
  uint32_t smallest = 0;
  uint32_t largest = 0;
  // Notes the vertex range of the run just ended, counted in the shared buffer. Corners 4 to 9 of
  // a source starting at vertex 100 give a minimum of 104 and a range of 6.
  auto closeGroup = [&] {
    m_GroupMinimum.push_back(smallest + source->m_FirstVertex);
    m_GroupRange.push_back(largest - smallest + 1);
  };
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t part = triangles[3 * k];
    uint16_t corners[3] = {0, 0, 0};
    source->GetSectionTriangle(part, triangles[3 * k + 1], corners);
    const uint32_t low = std::min({corners[0], corners[1], corners[2]});
    const uint32_t high = std::max({corners[0], corners[1], corners[2]});
    // A change of part opens a new run: parts 2, 2, 5, 2 make three runs, starting at 0, 2 and 3.
    if (m_GroupParts.empty() || m_GroupParts.back() != part) {
      if (!m_GroupParts.empty()) closeGroup();
      m_GroupParts.push_back(part);
      m_GroupStart.push_back(k);
      smallest = low;
      largest = high;
    } else {
      smallest = std::min(smallest, low);
      largest = std::max(largest, high);
    }
    // Indices are 16 bits wide, so the corner plus the source's first vertex has to stay below
    // 65536.
    for (uint32_t c = 0; c < 3; ++c)
      indices[3 * k + c] = static_cast<uint16_t>(corners[c] + source->m_FirstVertex);
  }
  // The loop closes a run only when another begins, so the last is closed here. There always is
  // one, since count is not zero.
  closeGroup();
  buffer->Unlock();

  Device* device = GetDevice();
  // Only the indices are swapped; the source's vertices and shader stay bound. Recording the
  // buffer keeps BindShader's comparison true.
  if (m_Binding.m_BoundIndices != buffer->GetBuffer()) {
    m_Binding.m_BoundIndices = buffer->GetBuffer();
    device->SetIndices(m_Binding.m_BoundIndices, 0);
  }
  for (size_t g = 0; g < m_GroupParts.size(); ++g) {
    const uint32_t part = m_GroupParts[g];
    const uint32_t end = g + 1 < m_GroupStart.size() ? m_GroupStart[g + 1] : count;
    SetPart(instance->GetSectionMaterial(part), static_cast<int32_t>(part));
    // With first at 600, a run that begins at the third triangle starts reading at 606.
    device->DrawIndexedPrimitive(PrimitiveType::TriangleList, m_GroupMinimum[g], m_GroupRange[g],
                                 first + 3 * m_GroupStart[g], end - m_GroupStart[g]);
  }
  // The next draw of this instance binds its source's own index buffer
  // again; the instance key goes too, since an unchanged instance would
  // otherwise keep drawing from these indices.
  m_Binding.m_BoundSource = nullptr;
  m_Binding.m_InstanceKey = 0xFFFFFFFFu;
}
