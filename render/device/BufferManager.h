#pragma once
// The shared vertex and index buffers of the renderable sources. Until the
// buffers are built the manager creates none and buffers no source: it keeps
// whether its kinds were created and counts the releases asked of it.

#include <cstdint>

class CRenderableSource;

class CBufferManager {
 public:
  CBufferManager() = default;
  CBufferManager(const CBufferManager&) = delete;
  CBufferManager& operator=(const CBufferManager&) = delete;

  // Creates the buffer kinds once; later calls do nothing.
  void CreateKinds() { m_KindsCreated = true; }
  // Releases every device buffer; with rebuild the buffered sources are
  // queued to be buffered again.
  void ReleaseAll(bool rebuild);
  // Forgets a source (its destructor asks for this).
  void ReleaseSource(CRenderableSource*) {}

  bool HasKinds() const { return m_KindsCreated; }
  uint32_t GetReleaseCount() const { return m_ReleaseCount; }
  bool LastReleaseRebuilds() const { return m_LastRebuild; }

 private:
  bool m_KindsCreated = false;
  uint32_t m_ReleaseCount = 0;
  bool m_LastRebuild = false;
};
