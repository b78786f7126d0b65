#pragma once
// The part of a body that carries the effects attached from its mesh's
// markers. The effects themselves (texts, sprites, particle systems, sounds)
// arrive with the attachment code; until then a carrier collects none and its
// answers are the carrier's defaults.

#include <cstdint>
#include <vector>

class CMeshInstance;
class CRenderContext;

class CAttachObject {
 public:
  virtual ~CAttachObject() = default;
  virtual void Tick(float seconds) { (void)seconds; }
  virtual void Render(CRenderContext* context) { (void)context; }
};

class CAttachObjectCarrier {
 public:
  CAttachObjectCarrier() = default;
  virtual ~CAttachObjectCarrier() {
    for (CAttachObject* object : m_AttachObjects) delete object;
  }
  CAttachObjectCarrier(const CAttachObjectCarrier&) = delete;
  CAttachObjectCarrier& operator=(const CAttachObjectCarrier&) = delete;

  // 1.0 for id 0, 0.0 for any other id.
  virtual float GetLocalTriggerValue(int32_t id) { return id == 0 ? 1.0f : 0.0f; }
  virtual uint32_t GetTintColor() { return 0xFFFFFFFFu; }

  void LoadAttachEffects(CMeshInstance* node) { (void)node; }

  std::vector<CAttachObject*> m_AttachObjects;
};
