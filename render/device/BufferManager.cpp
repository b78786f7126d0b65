/*
 * Packs the geometry of many sources into shared device buffers, kept separately for each buffer
 * kind. Lists wait in two queues by memory pool until ProcessQueues groups their sources into
 * batches, has Allocate place each batch in a grown or new buffer, and converts the geometry
 * through FillPart. A source stores entry numbers and offsets rather than buffer pointers, so
 * GetBuffers can look up the current object after a buffer was replaced. CreateKinds must run
 * before anything is built, because without kinds KindOf rejects each source. ReleaseAll drops the
 * buffers and can queue their sources again for the next build.
 */
#include "render/device/BufferManager.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/debug/Debug.h"
#include "render/device/PixelFormat.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderInterface.h"

using namespace plat::gfx;

namespace {

// Three 16-bit indices of two bytes each. Index buffers are measured in triangles throughout, and
// this factor turns such counts into byte sizes and offsets.
constexpr uint32_t kBytesPerTriangle = 6;

// BufferEntry holds both buffer types as Object, and the cast checks nothing at run time, so it
// may be applied only to objects that came from CreateVertexBuffer.
VertexBuffer* AsVertexBuffer(Object* object) {
  return static_cast<VertexBuffer*>(object);
}

IndexBuffer* AsIndexBuffer(Object* object) {
  return static_cast<IndexBuffer*>(object);
}

void ReportFailure(const char* what, Result result) {
  plat::debug::OutputDebugString(what);
  plat::debug::OutputDebugString(GetD3DErrorText(result));
}

}  // namespace

// ReleaseAll reaches just the sources in m_Buffered, so those still in the queues are detached
// separately. Sources in either place are written to here and must therefore still exist when the
// manager is destroyed.
CBufferManager::~CBufferManager() {
  ReleaseAll(false);
  for (std::vector<SourceList>* queue : {&m_DefaultQueue, &m_ManagedQueue}) {
    for (SourceList& list : *queue) {
      for (CRenderableSource* source : list) Detach(source);
    }
    queue->clear();
  }
  m_Kinds.clear();
}

void CBufferManager::CreateKinds() {
  // The position in m_Kinds is the kind index that shaders report and batches carry, so the order
  // delivered by CreateBufferKinds has to be kept.
  if (!m_Kinds.empty()) return;
  for (std::unique_ptr<CBufferInterface>& kind : CreateBufferKinds()) {
    BufferKindRecord record;
    record.m_Kind = std::move(kind);
    m_Kinds.push_back(std::move(record));
  }
}

CBufferInterface* CBufferManager::GetKind(uint32_t index) const {
  return index < m_Kinds.size() ? m_Kinds[index].m_Kind.get() : nullptr;
}

const CBufferManager::BufferKindRecord* CBufferManager::GetKindRecord(uint32_t index) const {
  return index < m_Kinds.size() ? &m_Kinds[index] : nullptr;
}

// Returns -1 for a null source, a source without a shader, or a shader whose kind lies outside
// m_Kinds. Callers can therefore index m_Kinds with any result that is not negative.
int32_t CBufferManager::KindOf(const CRenderableSource* source) const {
  if (source == nullptr || source->m_Shader == nullptr) return -1;
  const int32_t kind = source->m_Shader->GetBufferKind();
  return kind >= 0 && static_cast<size_t>(kind) < m_Kinds.size() ? kind : -1;
}

// Resets only the source's own fields. It leaves m_Buffered and the queues alone, so each caller
// has to keep those in step itself.
void CBufferManager::Detach(CRenderableSource* source) {
  source->m_VertexBufferEntry = kSourceNotBuffered;
  source->m_IndexBufferEntry = kSourceNotBuffered;
  source->m_FirstVertex = 0;
  source->m_FirstTriangle = 0;
}

// Finds room for one batch and reports where it starts, in vertices and triangles rather than
// bytes. The vertex and index sides are placed independently, so the two entry numbers of a batch
// may differ. Existing buffers of the same pool are tried first, and a new one is made only when
// none of them can be grown.
bool CBufferManager::Allocate(uint32_t kindIndex, uint32_t triangles, uint32_t vertices,
                              int32_t* vertexBufferIndex, int32_t* indexBufferIndex, uint32_t* firstVertex,
                              uint32_t* firstTriangle, bool defaultPool) {
  *firstVertex = 0;
  *firstTriangle = 0;
  *vertexBufferIndex = 0;
  *indexBufferIndex = 0;
  if (kindIndex >= m_Kinds.size()) return false;
  BufferKindRecord& record = m_Kinds[kindIndex];
  const uint32_t stride = record.m_Kind->GetStride();
  const Pool pool = defaultPool ? Pool::Default : Pool::Managed;
  const uint32_t usage = record.m_Kind->IsSoftware() ? kUsageSoftwareProcessing : 0u;
  // Buffers of both pools sit in the same entry list. This flag keeps a request from growing a
  // buffer that belongs to the other pool.
  const uint8_t managed = defaultPool ? 0 : 1;

  // Grows the first buffer of the pool with room by making a larger one
  // and copying what the old one holds.
  auto grow = [&](std::vector<BufferEntry>& entries, uint32_t count, uint32_t unit, bool fits(uint32_t),
                  auto create, auto lock, auto unlock, int32_t* index, uint32_t* first) {
    // With 100 vertices in use and 50 requested, a buffer for 150 is made, the old 100 are copied,
    // and the new range starts at 100. Entry number and earlier offsets stay the same, so sources
    // already placed there need no change.
    for (size_t i = 0; i < entries.size(); ++i) {
      BufferEntry& entry = entries[i];
      if (entry.m_Managed != managed || !fits(entry.m_Used + count)) continue;
      Object* grown = create((entry.m_Used + count) * unit);
      // A failed creation moves on to the next entry. If none succeeds, the caller still tries a
      // separate buffer for the new data alone, which needs less memory than a grown copy.
      if (grown == nullptr) continue;
      const uint32_t bytes = entry.m_Used * unit;
      if (bytes != 0) {
        uint8_t* from = nullptr;
        uint8_t* to = nullptr;
        // The old buffer is locked first, so a non-null from pointer means that it has to be
        // unlocked before giving up. The entry still owns its old buffer at this point and stays
        // usable.
        if (Failed(lock(entry.m_Buffer, bytes, &from)) || Failed(lock(grown, bytes, &to))) {
          if (from != nullptr) unlock(entry.m_Buffer);
          grown->Release();
          continue;
        }
        std::memcpy(to, from, bytes);
        unlock(entry.m_Buffer);
        unlock(grown);
      }
      // The old object is released only after its contents were copied. Buffer pointers fetched
      // earlier through GetBuffers refer to the replaced object and must be fetched again.
      entry.m_Buffer->Release();
      entry.m_Buffer = grown;
      *first = entry.m_Used;
      entry.m_Used += count;
      *index = static_cast<int32_t>(i);
      return true;
    }
    return false;
  };

  // Shared by both creation lambdas, so that the report after a failure names the device's latest
  // error. Without a device no call sets it, and an out-of-memory code is reported instead.
  Result lastError = kOk;
  auto createVertices = [&](uint32_t bytes) -> Object* {
    VertexBuffer* buffer = nullptr;
    if (m_Device == nullptr) return nullptr;
    lastError = m_Device->CreateVertexBuffer(bytes, usage, record.m_Kind->GetFVF(), pool, &buffer);
    return Failed(lastError) ? nullptr : buffer;
  };
  auto createIndices = [&](uint32_t bytes) -> Object* {
    IndexBuffer* buffer = nullptr;
    if (m_Device == nullptr) return nullptr;
    lastError = m_Device->CreateIndexBuffer(bytes, usage, Format::Index16, pool, &buffer);
    return Failed(lastError) ? nullptr : buffer;
  };
  auto lockVertices = [](Object* b, uint32_t bytes, uint8_t** data) {
    return AsVertexBuffer(b)->Lock(0, bytes, data, 0);
  };
  auto lockIndices = [](Object* b, uint32_t bytes, uint8_t** data) {
    return AsIndexBuffer(b)->Lock(0, bytes, data, 0);
  };
  auto unlockVertices = [](Object* b) { AsVertexBuffer(b)->Unlock(); };
  auto unlockIndices = [](Object* b) { AsIndexBuffer(b)->Unlock(); };

  // The strict comparison lets a grown vertex buffer reach at most 65534 vertices. For example,
  // 60000 in use plus 5535 more is refused, and the batch gets a buffer of its own.
  if (!grow(
          record.m_VertexBuffers, vertices, stride, [](uint32_t n) { return n < kBufferVertexLimit; },
          createVertices, lockVertices, unlockVertices, vertexBufferIndex, firstVertex)) {
    Object* buffer = createVertices(vertices * stride);
    if (buffer == nullptr) {
      ReportFailure("Not Enough Video Memory for Vertex Buffer!\n",
                    m_Device == nullptr ? kErrOutOfVideoMemory : lastError);
      return false;
    }
    // The entry takes over the reference returned by the creation call. ReleaseAll or a later
    // growth gives it back.
    record.m_VertexBuffers.push_back({buffer, vertices, managed});
    *vertexBufferIndex = static_cast<int32_t>(record.m_VertexBuffers.size() - 1);
  }
  if (!grow(
          record.m_IndexBuffers, triangles, kBytesPerTriangle,
          [](uint32_t n) { return n <= kBufferTriangleLimit; }, createIndices, lockIndices, unlockIndices,
          indexBufferIndex, firstTriangle)) {
    Object* buffer = createIndices(triangles * kBytesPerTriangle);
    if (buffer == nullptr) {
      ReportFailure("Not Enough Video Memory for Index Buffer!\n",
                    m_Device == nullptr ? kErrOutOfVideoMemory : lastError);
      return false;
    }
    record.m_IndexBuffers.push_back({buffer, triangles, managed});
    *indexBufferIndex = static_cast<int32_t>(record.m_IndexBuffers.size() - 1);
  }
  return true;
}

// The first source's flag decides the pool for the whole list, so a list should not mix pools. The
// list is copied, but the sources must already carry kSourceWaitingForBuffer, since BuildBuffers
// passes over others.
void CBufferManager::QueueSources(const SourceList& list) {
  if (list.empty()) return;
  std::vector<SourceList>& queue =
      (list.front()->m_SourceFlags & kSourceDefaultPool) != 0 ? m_DefaultQueue : m_ManagedQueue;
  queue.push_back(list);
}

// Each queue is emptied after its build, whatever the outcome, so a list is processed once and has
// to be queued again to get another attempt.
void CBufferManager::ProcessQueues() {
  BuildBuffers(m_DefaultQueue, true);
  m_DefaultQueue.clear();
  BuildBuffers(m_ManagedQueue, false);
  m_ManagedQueue.clear();
}

// Works in two passes. The first sorts the waiting sources into batches and gives them offsets
// relative to their batch; the second allocates each batch, turns those offsets into buffer
// positions and writes the data.
void CBufferManager::BuildBuffers(std::vector<SourceList>& queue, bool defaultPool) {
  std::vector<Batch> batches;
  for (const SourceList& list : queue) {
    if (list.empty()) continue;
    // The first source's shader stands for the whole list, so all sources of a list have to share
    // one buffer kind.
    const int32_t kind = KindOf(list.front());
    if (kind < 0) continue;
    std::vector<Batch> listBatches(1);
    listBatches.back().m_Kind = static_cast<uint32_t>(kind);
    for (CRenderableSource* source : list) {
      if (source->m_VertexBufferEntry != kSourceWaitingForBuffer) continue;
      // A mesh shared by several instances can wait in two of their lists:
      // it takes one place, or its offsets would add up past its batch and
      // its vertices be written beyond the locked range.
      if (!m_Buffered.insert(source).second) continue;
      // Corners are stored as 16-bit numbers, so a batch is closed before its vertices pass 65535.
      // With sources of 40000, 20000 and 10000 vertices, the first two start at 0 and 40000, and
      // the third opens a new batch at 0.
      if (source->m_VertexCount + listBatches.back().m_Vertices > kBufferVertexLimit) {
        batches.push_back(std::move(listBatches.back()));
        listBatches.back() = Batch();
        listBatches.back().m_Kind = static_cast<uint32_t>(kind);
      }
      Batch& batch = listBatches.back();
      // The offsets are taken before the batch totals grow, so each source starts where the
      // previous one ended.
      source->m_FirstTriangle = batch.m_Triangles;
      source->m_FirstVertex = batch.m_Vertices;
      batch.m_Triangles += source->m_TriangleCount;
      batch.m_Vertices += source->m_VertexCount;
      batch.m_Sources.push_back(source);
    }
    // The list's last batch joins an earlier batch of its kind with room.
    Batch& last = listBatches.back();
    // Without this step every short list would get a batch to itself. Only the list's last batch
    // is tried, and the first earlier batch that fits takes it.
    auto joins = std::find_if(batches.begin(), batches.end(), [&](const Batch& earlier) {
      return earlier.m_Kind == last.m_Kind && earlier.m_Triangles + last.m_Triangles <= 21845 &&
             earlier.m_Vertices + last.m_Vertices <= kBufferVertexLimit;
    });
    if (joins == batches.end()) {
      batches.push_back(std::move(last));
      continue;
    }
    // Offsets were relative to the list's own batch and must move behind what the earlier batch
    // holds. A source at vertex 20 joining a batch of 300 vertices ends up at 320. The totals are
    // raised only after this loop, because it needs the old ones.
    for (CRenderableSource* source : last.m_Sources) {
      source->m_FirstTriangle += joins->m_Triangles;
      source->m_FirstVertex += joins->m_Vertices;
      joins->m_Sources.push_back(source);
    }
    joins->m_Triangles += last.m_Triangles;
    joins->m_Vertices += last.m_Vertices;
  }

  for (Batch& batch : batches) {
    // A list in which no source was waiting can leave an empty batch, and no buffer should be
    // created or locked for it.
    if (batch.m_Sources.empty()) continue;
    int32_t vertexIndex = 0, indexIndex = 0;
    uint32_t firstVertex = 0, firstTriangle = 0;
    if (!Allocate(batch.m_Kind, batch.m_Triangles, batch.m_Vertices, &vertexIndex, &indexIndex, &firstVertex,
                  &firstTriangle, defaultPool)) {
      // The flag tells its owner that a buffer could not be made. The remaining batches are still
      // attempted, as a smaller one may fit.
      if (m_FailureFlag != nullptr) *m_FailureFlag = true;
      continue;
    }
    // From here on the offsets count from the start of the shared buffer, which is what
    // UpdateParts, UpdateVertices and the index base in FillPart expect.
    for (CRenderableSource* source : batch.m_Sources) {
      source->m_VertexBufferEntry = vertexIndex;
      source->m_IndexBufferEntry = indexIndex;
      source->m_FirstVertex += firstVertex;
      source->m_FirstTriangle += firstTriangle;
    }
    BufferKindRecord& record = m_Kinds[batch.m_Kind];
    const uint32_t stride = record.m_Kind->GetStride();
    // Looked up after Allocate, because growing an entry replaces its buffer object.
    VertexBuffer* vertexBuffer = AsVertexBuffer(record.m_VertexBuffers[vertexIndex].m_Buffer);
    IndexBuffer* indexBuffer = AsIndexBuffer(record.m_IndexBuffers[indexIndex].m_Buffer);
    uint8_t* vertices = nullptr;
    uint8_t* indices = nullptr;
    if (Failed(vertexBuffer->Lock(firstVertex * stride, batch.m_Vertices * stride, &vertices, 0))) continue;
    if (Failed(indexBuffer->Lock(firstTriangle * kBytesPerTriangle, batch.m_Triangles * kBytesPerTriangle,
                                 &indices, 0))) {
      vertexBuffer->Unlock();
      continue;
    }
    for (CRenderableSource* source : batch.m_Sources) {
      // The locked memory begins at the batch, while the source's offset now counts from the
      // buffer's start, so the batch's position is taken off again. With the batch at 100 and the
      // source at 140, writing begins 40 strides in.
      uint8_t* vertexBase = vertices + (source->m_FirstVertex - firstVertex) * stride;
      uint8_t* indexBase = indices + (source->m_FirstTriangle - firstTriangle) * kBytesPerTriangle;
      const uint32_t parts = source->GetSectionCount();
      for (uint32_t part = 0; part < parts; ++part)
        FillPart(source, part, vertexBase, indexBase, record.m_Kind.get());
      ++source->m_BufferWrites;
    }
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
  }
}

// Hands out the pointers without adding a reference, so the caller must not release them. Both are
// null for a source that is waiting or not buffered, because those states are negative entry
// numbers or fail the range checks.
void CBufferManager::GetBuffers(const CRenderableSource* source, VertexBuffer** vertexBuffer,
                                IndexBuffer** indexBuffer) const {
  *vertexBuffer = nullptr;
  *indexBuffer = nullptr;
  const int32_t kind = KindOf(source);
  if (kind < 0 || source->m_VertexBufferEntry < 0 || source->m_IndexBufferEntry < 0) return;
  const BufferKindRecord& record = m_Kinds[kind];
  if (static_cast<size_t>(source->m_VertexBufferEntry) < record.m_VertexBuffers.size()) {
    *vertexBuffer = AsVertexBuffer(record.m_VertexBuffers[source->m_VertexBufferEntry].m_Buffer);
  }
  if (static_cast<size_t>(source->m_IndexBufferEntry) < record.m_IndexBuffers.size()) {
    *indexBuffer = AsIndexBuffer(record.m_IndexBuffers[source->m_IndexBufferEntry].m_Buffer);
  }
}

// Both base pointers stand for the start of the source, not of the part; the part's own offsets
// are added here. The caller must hold locks that cover the part's vertices and triangles.
void CBufferManager::FillPart(const CRenderableSource* source, uint32_t part, uint8_t* vertexBase,
                              uint8_t* indexBase, const CBufferInterface* kind) const {
  const uint32_t stride = kind->GetStride();
  uint8_t* vertex = vertexBase + source->GetSectionFirstVertex(part) * stride;
  const uint32_t vertexCount = source->GetSectionVertexCount(part);
  for (uint32_t i = 0; i < vertexCount; ++i, vertex += stride) kind->WriteVertex(*source, part, i, vertex);
  uint8_t* triangle = indexBase + source->GetSectionFirstFace(part) * kBytesPerTriangle;
  const uint32_t triangles = source->GetSectionFaceCount(part);
  // Triangles name vertices within the source, while the index buffer needs positions in the
  // shared vertex buffer. Corner 7 of a source that starts at vertex 140 is stored as 147.
  const uint16_t base = static_cast<uint16_t>(source->m_FirstVertex);
  for (uint32_t i = 0; i < triangles; ++i, triangle += kBytesPerTriangle) {
    uint16_t corners[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    source->GetSectionTriangle(part, i, corners);
    for (uint16_t& corner : corners) corner = static_cast<uint16_t>(corner + base);
    std::memcpy(triangle, corners, sizeof(corners));
  }
}

// Rewrites vertices and indices of an inclusive range of parts in place. The locked span runs from
// the start of the first part to the end of the last, so the parts must lie in ascending order
// within the source.
void CBufferManager::UpdateParts(CRenderableSource* source, uint32_t firstPart, uint32_t lastPart,
                                 uint32_t lockFlags) {
  const int32_t kindIndex = KindOf(source);
  if (kindIndex < 0 || lastPart < firstPart) return;
  const uint32_t firstVertex = source->GetSectionFirstVertex(firstPart);
  const uint32_t endVertex =
      source->GetSectionFirstVertex(lastPart) + source->GetSectionVertexCount(lastPart);
  const uint32_t firstTriangle = source->GetSectionFirstFace(firstPart);
  const uint32_t endTriangle = source->GetSectionFirstFace(lastPart) + source->GetSectionFaceCount(lastPart);
  // Both spans must hold something, so a range without vertices or without triangles is left
  // alone.
  if (endVertex <= firstVertex || endTriangle <= firstTriangle) return;
  VertexBuffer* vertexBuffer = nullptr;
  IndexBuffer* indexBuffer = nullptr;
  GetBuffers(source, &vertexBuffer, &indexBuffer);
  if (vertexBuffer == nullptr || indexBuffer == nullptr) return;
  const CBufferInterface* kind = m_Kinds[kindIndex].m_Kind.get();
  const uint32_t stride = kind->GetStride();
  uint8_t* vertices = nullptr;
  uint8_t* indices = nullptr;
  if (Failed(vertexBuffer->Lock((source->m_FirstVertex + firstVertex) * stride,
                                (endVertex - firstVertex) * stride, &vertices, lockFlags))) {
    return;
  }
  if (Failed(indexBuffer->Lock((source->m_FirstTriangle + firstTriangle) * kBytesPerTriangle,
                               (endTriangle - firstTriangle) * kBytesPerTriangle, &indices, lockFlags))) {
    // The vertex lock is already held here and has to be undone before leaving.
    vertexBuffer->Unlock();
    return;
  }
  // The locked ranges start at the first part; FillPart adds each part's
  // own offset within the source.
  uint8_t* vertexBase = vertices - static_cast<ptrdiff_t>(firstVertex) * stride;
  uint8_t* indexBase = indices - static_cast<ptrdiff_t>(firstTriangle) * kBytesPerTriangle;
  for (uint32_t part = firstPart; part <= lastPart; ++part)
    FillPart(source, part, vertexBase, indexBase, kind);
  vertexBuffer->Unlock();
  indexBuffer->Unlock();
  ++source->m_BufferWrites;
}

// Rewrites vertices only, so the index buffer is neither needed nor locked. The first vertex
// counts from the start of the part, and the caller must keep the range inside that part, as no
// limit is checked here.
void CBufferManager::UpdateVertices(CRenderableSource* source, uint32_t part, uint32_t firstVertex,
                                    uint32_t count) {
  const int32_t kindIndex = KindOf(source);
  if (kindIndex < 0 || count == 0) return;
  VertexBuffer* vertexBuffer = nullptr;
  IndexBuffer* indexBuffer = nullptr;
  GetBuffers(source, &vertexBuffer, &indexBuffer);
  if (vertexBuffer == nullptr) return;
  const CBufferInterface* kind = m_Kinds[kindIndex].m_Kind.get();
  const uint32_t stride = kind->GetStride();
  uint8_t* vertices = nullptr;
  // Adds three nested offsets: the source in the buffer, the part in the source, and the vertex in
  // the part. With 140, 30 and 5 the lock starts at vertex 175.
  const uint32_t start = source->m_FirstVertex + source->GetSectionFirstVertex(part) + firstVertex;
  if (Failed(vertexBuffer->Lock(start * stride, count * stride, &vertices, 0))) return;
  for (uint32_t i = 0; i < count; ++i)
    kind->WriteVertex(*source, part, firstVertex + i, vertices + i * stride);
  vertexBuffer->Unlock();
  ++source->m_BufferWrites;
}

// Forgets one source without touching the device buffers. Its range stays counted in m_Used, and
// the offsets of its neighbours remain valid.
void CBufferManager::ReleaseSource(CRenderableSource* source) {
  const bool wasBuffered = m_Buffered.erase(source) != 0;
  if (source->m_VertexBufferEntry == kSourceNotBuffered || source->m_Shader == nullptr) return;
  if (!wasBuffered) {
    // A source not found in m_Buffered may still wait in several lists, so both queues are
    // searched in full. A pointer left behind would be read at the next build.
    for (std::vector<SourceList>* queue : {&m_DefaultQueue, &m_ManagedQueue}) {
      for (SourceList& list : *queue) {
        auto at = std::find(list.begin(), list.end(), source);
        if (at != list.end()) list.erase(at);
      }
    }
  }
  Detach(source);
}

void CBufferManager::ReleaseAll(bool rebuild) {
  if (rebuild) {
    // Sources that shared a shader and a vertex buffer are queued together
    // again, in the order the set holds them.
    std::vector<std::pair<std::pair<CShaderInterface*, int32_t>, SourceList>> groups;
    for (CRenderableSource* source : m_Buffered) {
      // The grouping key uses the old entry number, so the groups have to be formed before the
      // next loop detaches the sources.
      const auto key = std::make_pair(source->m_Shader, source->m_VertexBufferEntry);
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
      if (group == groups.end()) {
        groups.push_back({key, {}});
        group = groups.end() - 1;
      }
      group->second.push_back(source);
    }
    for (CRenderableSource* source : m_Buffered) {
      Detach(source);
      // Detach leaves the source marked as not buffered, so the waiting mark has to be set after
      // it or BuildBuffers would skip the source.
      source->m_VertexBufferEntry = kSourceWaitingForBuffer;
    }
    for (auto& group : groups) QueueSources(group.second);
  } else {
    for (CRenderableSource* source : m_Buffered) Detach(source);
  }
  // The set must be empty before a rebuild, because BuildBuffers ignores any source it cannot
  // newly insert.
  m_Buffered.clear();
  // The kinds themselves survive; only their buffers are released, so new allocations can follow
  // without another CreateKinds.
  for (BufferKindRecord& record : m_Kinds) {
    for (std::vector<BufferEntry>* entries : {&record.m_VertexBuffers, &record.m_IndexBuffers}) {
      for (BufferEntry& entry : *entries) {
        if (entry.m_Buffer != nullptr) entry.m_Buffer->Release();
      }
      entries->clear();
    }
  }
}
