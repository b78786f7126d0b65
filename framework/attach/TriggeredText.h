#pragma once
// A line of text shown on the on-screen message list while its trigger is
// on: at most its maximum count of times, at least its wait time apart.

#include <string>

#include "framework/attach/AttachObject.h"

inline constexpr size_t kTriggeredTextHeaderSize = 36;

class CTriggeredText : public CAttachObject {
 public:
  void Tick(float seconds) override;
  void CollectLocalTriggerIds(std::set<uint32_t>& ids) override;
  void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint, const uint8_t* record,
              size_t size) override;
  bool Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                 const COrientation& transform) override;

  bool HasRecord() const { return m_HasRecord; }
  uint32_t GetShownCount() const { return m_ShownCount; }
  const std::string& GetText() const { return m_Text; }

 private:
  bool m_HasRecord = false;
  TriggerEventRef m_Ref;
  int32_t m_Line = 0;
  float m_WaitTime = 10.0f;
  uint32_t m_MaxCount = 1;
  std::string m_Text;
  CAttachObjectCarrier* m_Carrier = nullptr;
  CMeshInstance* m_Instance = nullptr;
  uint32_t m_ShownCount = 0;
  float m_Cooldown = 0.0f;
};
