#pragma once
// A particle system at a joint whose intensity follows the trigger value.
// The system is made on the first positive value and then lives as long as
// the effect; it starts over whenever the value rises from exactly 0.

#include <memory>
#include <string>

#include "framework/attach/AttachObject.h"

class CParticleSystem;

inline constexpr size_t kAttachParticleRecordSize = 92;
inline constexpr size_t kParticleNameSize = 64;

class CAttachParticleSystem : public CAttachObject {
 public:
  CAttachParticleSystem();
  ~CAttachParticleSystem() override;

  void Tick(float seconds) override;
  void Render(CRenderContext* context) override;
  CBox GetBounds() override;
  void CollectLocalTriggerIds(std::set<uint32_t>& ids) override;
  void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint, const uint8_t* record,
              size_t size) override;
  bool Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                 const COrientation& transform) override;

  bool HasRecord() const { return m_HasRecord; }
  const std::string& GetFileName() const { return m_FileName; }
  CParticleSystem* GetSystem() const { return m_System.get(); }

 private:
  bool m_HasRecord = false;
  TriggerEventRef m_Ref;
  float m_Radius = 0.0f;
  std::string m_FileName;
  CAttachObjectCarrier* m_Carrier = nullptr;
  CMeshInstance* m_Instance = nullptr;
  int32_t m_Joint = -1;
  std::unique_ptr<CParticleSystem> m_System;
  float m_PreviousValue = 0.0f;
};
