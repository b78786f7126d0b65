/*
 * Shows a marker's text on the message list, in two separate phases. Serialize turns the marker's
 * key text into a binary record: the trigger reference, then line, wait time and maximum count,
 * then the text with its closing zero. Attach reads that same layout back by fixed offsets, so the
 * two must change together. Tick then works from the fields Attach has filled and does nothing
 * until a record has been accepted.
 */
#include "framework/attach/TriggeredText.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/text/KeyValueParser.h"
#include "framework/triggers/Trigger.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/session/SessionManager.h"
#include "render/scene/MeshInstance.h"

void CTriggeredText::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t,
                            const uint8_t* record, size_t size) {
  m_Carrier = carrier;
  m_Instance = instance;
  m_ShownCount = 0;
  m_Cooldown = 0.0f;
  m_HasRecord = false;
  // The record needs the 36-byte header and a zero byte somewhere after it. Without that zero the
  // string assignment below would read past the end of the record.
  if (record == nullptr || size < kTriggeredTextHeaderSize + 1 ||
      std::memchr(record + kTriggeredTextHeaderSize, 0, size - kTriggeredTextHeaderSize) == nullptr) {
    DebugPrintf("CTriggeredText: record in %s is cut short\n",
                instance != nullptr ? instance->GetSourceMeshName() : "");
    return;
  }
  m_Ref.FromBytes(record, size);
  m_Line = attachbytes::I32(record + 24);
  m_WaitTime = attachbytes::F32(record + 28);
  m_MaxCount = attachbytes::U32(record + 32);
  m_Text = reinterpret_cast<const char*>(record + kTriggeredTextHeaderSize);
  m_HasRecord = true;
}

void CTriggeredText::Tick(float seconds) {
  if (!m_HasRecord) return;
  // The cooldown runs down while the trigger is off too. With a wait of 10 and a count of 2, a
  // trigger that stays on shows the text at once, again after 10 seconds, and then no more.
  m_Cooldown -= seconds;
  CGameWorld* world = GetGameWorld();
  const float v = m_Ref.Evaluate(world, m_Carrier, m_Instance);
  if (v > 0.0f && m_Cooldown <= 0.0f && m_ShownCount < m_MaxCount) {
    CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
    CMessageManager* messages = session != nullptr ? session->GetMessageManager() : nullptr;
    if (messages != nullptr) messages->AddMessage(m_Text.c_str(), m_Line);
    // A showing is counted even when there was no message manager to take the text.
    m_Cooldown = m_WaitTime;
    ++m_ShownCount;
  }
}

void CTriggeredText::CollectLocalTriggerIds(std::set<uint32_t>& ids) {
  if (m_HasRecord && m_Ref.m_LocalId != 0) ids.insert(static_cast<uint32_t>(m_Ref.m_LocalId));
}

bool CTriggeredText::Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh*,
                               const COrientation&) {
  if (text == nullptr) return false;
  TriggerEventRef ref;
  ref.Read(text);
  ref.AppendTo(out);
  attachbytes::PutI32(out, ReadMarkerInt(text, "region"));
  attachbytes::PutF32(out, HasKey(text, "waitTime") ? GetKeyValueFloat(text, "waitTime", 10.0f) : 10.0f);
  // A value of -1 becomes 0xFFFFFFFF here, in effect no limit.
  attachbytes::PutU32(out,
                      HasKey(text, "maxCount") ? static_cast<uint32_t>(ReadMarkerInt(text, "maxCount")) : 1u);
  std::string message;
  GetKeyValueQuotedString(text, "text", message);
  out.insert(out.end(), message.begin(), message.end());
  out.push_back(0);
  return true;
}
