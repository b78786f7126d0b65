#pragma once
// An effect attached at a mesh marker (a text, a sound, a sprite, a particle
// system, or a mesh's animation sound triggers), and the trigger reference
// that every effect record starts with: a global trigger id read from the
// level's trigger manager, a local id answered by the carrier and an
// animation id answered by the instance's animation; the three multiply.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/Box.h"

class CAttachObjectCarrier;
class CGameWorld;
class CMeshInstance;
class CRenderContext;
class CShadedMesh;
class COrientation;

// Size of a trigger reference in a record.
inline constexpr size_t kTriggerEventRefSize = 24;
inline constexpr int32_t kTriggerEventRefVersion = 1000;

struct TriggerEventRef {
  int32_t m_GlobalId = 0;
  int32_t m_LocalId = 0;
  int32_t m_AnimationId = 0;
  int32_t m_Version = kTriggerEventRefVersion;

  // From the first 24 bytes of a record; false when fewer are there.
  bool FromBytes(const uint8_t* data, size_t size);
  void AppendTo(std::vector<uint8_t>& out) const;
  // The authoring keys of a marker text.
  void Read(const char* text);
  float Evaluate(CGameWorld* world, CAttachObjectCarrier* carrier, CMeshInstance* instance) const;
};

class CAttachObject {
 public:
  CAttachObject() = default;
  virtual ~CAttachObject() = default;
  CAttachObject(const CAttachObject&) = delete;
  CAttachObject& operator=(const CAttachObject&) = delete;

  virtual void Tick(float seconds) { (void)seconds; }
  virtual void Render(CRenderContext* context) { (void)context; }
  virtual CBox GetBounds() { return CBox(); }
  virtual void CollectLocalTriggerIds(std::set<uint32_t>& ids) { (void)ids; }
  // Keeps the carrier and instance; reads the record within its size bytes.
  virtual void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint,
                      const uint8_t* record, size_t size) = 0;
  // The authoring side: appends the kind's record built from the marker text.
  virtual bool Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                         const COrientation& transform) = 0;
};

// Little-endian readers and writers of records, all within bounds.
namespace attachbytes = bytefields;
