#pragma once
// The "sound" effect of a mesh marker: while its trigger is on it plays one
// of its files at the marker's joint (plain, positional, as a cone or as a
// vertical line source), picking files in turn or at random by weight,
// repeating after delays up to a play count, cutting a sound after its play
// time and following a moving joint.

#include <string>

#include "core/math/3DVector.h"
#include "framework/attach/AttachObject.h"

inline constexpr uint32_t kTriggeredSoundVersion = 1002;
inline constexpr size_t kTriggeredSoundHeaderSize = 75;
inline constexpr size_t kTriggeredSoundEntrySize = 12;

struct TriggeredSoundFile {
  std::string m_Name;
  float m_Probability = 1.0f;
  float m_Delay = 0.0f;
};

// A sound record as the marker holds it.
struct TriggeredSoundRecord {
  TriggerEventRef m_Ref;
  int32_t m_Category = 0;
  float m_Volume = 1.0f;
  float m_Height = 0.0f;
  float m_MaxRadius = 0.0f;
  float m_MinRadius = 0.0f;
  float m_InnerAngle = 360.0f;
  float m_OuterAngle = 360.0f;
  bool m_Looping = false;
  bool m_Moving = false;
  float m_PlayTime = -1.0f;
  uint32_t m_MaxCount = 0xFFFFFFFFu;
  bool m_Random = false;
  float m_ProbabilitySum = 0.0f;
  std::vector<TriggeredSoundFile> m_Files;

  // Reads a record within its bytes; false (logged with the mesh name) when
  // its version is not 1002 (silently) or it is cut short.
  bool Read(const uint8_t* data, size_t size, const char* meshName);
};

class CTriggeredSound : public CAttachObject {
 public:
  ~CTriggeredSound() override;

  void Tick(float seconds) override;
  void Render(CRenderContext* context) override;
  CBox GetBounds() override;
  void CollectLocalTriggerIds(std::set<uint32_t>& ids) override;
  void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint, const uint8_t* record,
              size_t size) override;
  bool Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                 const COrientation& transform) override;

  bool HasRecord() const { return m_HasRecord; }
  const TriggeredSoundRecord& GetRecord() const { return m_Record; }
  int32_t GetHandle() const { return m_Handle; }
  int32_t GetFileIndex() const { return m_FileIndex; }
  uint32_t GetPlayCount() const { return m_PlayCount; }
  float GetTimer() const { return m_Timer; }
  const std::vector<int32_t>& GetSoundIds() const { return m_SoundIds; }

 private:
  int32_t ChooseFile();
  void StopPlaying();

  bool m_HasRecord = false;
  TriggeredSoundRecord m_Record;
  CAttachObjectCarrier* m_Carrier = nullptr;
  CMeshInstance* m_Instance = nullptr;
  int32_t m_Joint = -1;
  std::vector<int32_t> m_SoundIds;
  C3DVector m_LastPosition;
  bool m_PositionStored = false;
  bool m_SpareFlag = false;
  int32_t m_Handle = -1;
  int32_t m_FileIndex = -1;
  uint32_t m_PlayCount = 0;
  float m_Timer = -1.0f;
};
