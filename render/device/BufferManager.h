#pragma once
// The shared vertex and index buffers of the renderable sources. Sources are
// queued once their shader is chosen, batched per buffer kind at the next
// scene begin into as few buffers as the 16-bit indices allow, filled from
// their geometry queries, and rebuilt in the same groups after a lost
// device.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/gfx/Device.h"
#include "render/device/BufferInterface.h"

class CRenderableSource;

// A vertex buffer grows while it stays below this many vertices, an index
// buffer while it holds at most this many triangles.
inline constexpr uint32_t kBufferVertexLimit = 65535;
inline constexpr uint32_t kBufferTriangleLimit = 21844;

class CBufferManager {
 public:
  struct BufferEntry {
    plat::gfx::Object* m_Buffer = nullptr;  // vertex or index buffer, one reference
    uint32_t m_Used = 0;                    // vertices or triangles
    uint8_t m_Managed = 1;
  };
  struct BufferKindRecord {
    std::unique_ptr<CBufferInterface> m_Kind;
    std::vector<BufferEntry> m_VertexBuffers;
    std::vector<BufferEntry> m_IndexBuffers;
  };
  using SourceList = std::vector<CRenderableSource*>;

  CBufferManager() = default;
  CBufferManager(const CBufferManager&) = delete;
  CBufferManager& operator=(const CBufferManager&) = delete;
  ~CBufferManager();

  // The device buffers are made on (the renderer sets it at every restore;
  // tests hand one in). Null makes every allocation fail.
  void SetDevice(plat::gfx::Device* device) { m_Device = device; }
  // Set when a buffer cannot be made (the renderer's buffer-failure flag).
  void SetFailureFlag(bool* flag) { m_FailureFlag = flag; }

  // Creates the buffer kinds once; later calls do nothing.
  void CreateKinds();
  bool HasKinds() const { return !m_Kinds.empty(); }
  CBufferInterface* GetKind(uint32_t index) const;
  const BufferKindRecord* GetKindRecord(uint32_t index) const;

  bool Allocate(uint32_t kind, uint32_t triangles, uint32_t vertices, int32_t* vertexBufferIndex,
                int32_t* indexBufferIndex, uint32_t* firstVertex, uint32_t* firstTriangle, bool defaultPool);
  // A list whose shader has been chosen waits for buffers.
  void QueueSources(const SourceList& list);
  // Builds the waiting lists (scene begin).
  void ProcessQueues();
  void GetBuffers(const CRenderableSource* source, plat::gfx::VertexBuffer** vertexBuffer,
                  plat::gfx::IndexBuffer** indexBuffer) const;
  // lockFlags: 0, or kLockNoOverwrite when no draw still pending reads the
  // parts, so that the write need not wait for the device.
  void UpdateParts(CRenderableSource* source, uint32_t firstPart, uint32_t lastPart, uint32_t lockFlags = 0);
  void UpdateVertices(CRenderableSource* source, uint32_t part, uint32_t firstVertex, uint32_t count);
  void FillPart(const CRenderableSource* source, uint32_t part, uint8_t* vertexBase, uint8_t* indexBase,
                const CBufferInterface* kind) const;
  void ReleaseSource(CRenderableSource* source);
  // Releases every device buffer; with rebuild the buffered sources wait
  // again, grouped as they shared buffers.
  void ReleaseAll(bool rebuild);

  const std::set<CRenderableSource*>& GetBufferedSources() const { return m_Buffered; }
  size_t GetQueuedListCount() const { return m_ManagedQueue.size() + m_DefaultQueue.size(); }

 private:
  struct Batch {
    uint32_t m_Kind = 0;
    uint32_t m_Triangles = 0;
    uint32_t m_Vertices = 0;
    SourceList m_Sources;
  };
  void BuildBuffers(std::vector<SourceList>& queue, bool defaultPool);
  int32_t KindOf(const CRenderableSource* source) const;
  static void Detach(CRenderableSource* source);

  std::set<CRenderableSource*> m_Buffered;
  std::vector<BufferKindRecord> m_Kinds;
  std::vector<SourceList> m_ManagedQueue;
  std::vector<SourceList> m_DefaultQueue;
  plat::gfx::Device* m_Device = nullptr;
  bool* m_FailureFlag = nullptr;
};
