/*
 * Plays the sound files of one record at a joint under the control of its trigger reference, and
 * writes such records from marker text. Serialize lays out the bytes that Read takes apart, so the
 * two must change together. Attach reads the record and registers its files; Tick then works from
 * m_Timer and m_Handle: a negative timer means ready to start, a handle means a sound was started,
 * and a timer from zero up without a handle means waiting.
 */
#include "framework/attach/TriggeredSound.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "framework/triggers/Trigger.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "platform/input/Keyboard.h"
#include "platform/rand/Rand.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "sound/SoundMan.h"

namespace {

// Cone angles are whole degrees; a stored angle out of range must not make
// the conversion undefined.
int32_t WholeDegrees(float angle) {
  if (!(angle == angle)) return 0;
  // As a float this limit rounds to 2147483648, the first value too large for the cast, so the
  // test has to include equality.
  if (angle >= 2147483647.0f) return INT32_MAX;
  if (angle <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(angle);
}

}  // namespace

// The fields are packed without padding, so some lie unaligned, such as the float at 58. Another
// version is turned down silently, a damaged record with a message. A failed read may leave fields
// partly filled, so callers must go by the result.
bool TriggeredSoundRecord::Read(const uint8_t* data, size_t size, const char* meshName) {
  const char* mesh = meshName != nullptr ? meshName : "";
  if (data == nullptr || size < 4 || attachbytes::U32(data) != kTriggeredSoundVersion) return false;
  if (size < kTriggeredSoundHeaderSize) {
    DebugPrintf("CTriggeredSound: record in %s is cut short\n", mesh);
    return false;
  }
  m_Ref.FromBytes(data + 4, size - 4);
  m_Category = attachbytes::I32(data + 28);
  m_Volume = attachbytes::F32(data + 32);
  m_Height = attachbytes::F32(data + 36);
  m_MaxRadius = attachbytes::F32(data + 40);
  m_MinRadius = attachbytes::F32(data + 44);
  m_InnerAngle = attachbytes::F32(data + 48);
  m_OuterAngle = attachbytes::F32(data + 52);
  m_Looping = data[56] != 0;
  m_Moving = data[57] != 0;
  m_PlayTime = attachbytes::F32(data + 58);
  m_MaxCount = attachbytes::U32(data + 62);
  const uint32_t count = attachbytes::U32(data + 66);
  m_Random = data[70] != 0;
  m_ProbabilitySum = attachbytes::F32(data + 71);
  // Dividing the room left avoids the overflow that multiplying a huge count could cause, and the
  // header test above keeps the subtraction from wrapping. It has to come before the reserve,
  // which would otherwise ask for memory by an unchecked count.
  if (count > (size - kTriggeredSoundHeaderSize) / kTriggeredSoundEntrySize) {
    DebugPrintf("CTriggeredSound: record in %s lists %u files but has room for fewer\n", mesh, count);
    return false;
  }
  m_Files.clear();
  m_Files.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + kTriggeredSoundHeaderSize + kTriggeredSoundEntrySize * i;
    const uint32_t offset = attachbytes::U32(entry);
    // Offsets count from the start of the record. The search for the closing zero stops at the
    // record's end, so the name can then be read as a plain string.
    const void* end = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
    if (end == nullptr) {
      DebugPrintf("CTriggeredSound: file name %u in %s lies outside its record\n", i, mesh);
      return false;
    }
    TriggeredSoundFile file;
    file.m_Name = reinterpret_cast<const char*>(data + offset);
    file.m_Probability = attachbytes::F32(entry + 4);
    file.m_Delay = attachbytes::F32(entry + 8);
    m_Files.push_back(std::move(file));
  }
  return true;
}

CTriggeredSound::~CTriggeredSound() {
  StopPlaying();
}

// Can be called again without effect, as the handle is cleared even when there is no sound manager
// to ask.
void CTriggeredSound::StopPlaying() {
  CGameWorld* world = GetGameWorld();
  CSoundMan* sounds = world != nullptr ? world->GetSoundMan() : nullptr;
  if (m_Handle != -1 && sounds != nullptr) sounds->StopSound(m_Handle);
  m_Handle = -1;
}

void CTriggeredSound::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint,
                             const uint8_t* record, size_t size) {
  m_HasRecord = m_Record.Read(record, size, instance != nullptr ? instance->GetSourceMeshName() : "");
  m_Carrier = carrier;
  m_Instance = instance;
  m_Joint = joint;
  m_SoundIds.clear();
  if (m_HasRecord) {
    CGameWorld* world = GetGameWorld();
    CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
    for (const TriggeredSoundFile& file : m_Record.m_Files) {
      const int32_t id = resources != nullptr ? resources->Register(file.m_Name.c_str()) : -1;
      if (id == -1) DebugPrintf("Sound File %s in attach effect not found!\n", file.m_Name.c_str());
      // A missing file still takes a slot with -1, because m_FileIndex is used for both this list
      // and the record's files.
      m_SoundIds.push_back(id);
    }
  }
  m_Timer = -1.0f;
  m_PlayCount = 0;
  m_Handle = -1;
  m_FileIndex = -1;
}

int32_t CTriggeredSound::ChooseFile() {
  const auto n = static_cast<int32_t>(m_Record.m_Files.size());
  if (m_Record.m_Random) {
    const float r = static_cast<float>(plat::rand::Rand()) * m_Record.m_ProbabilitySum /
                    static_cast<float>(plat::rand::RandMax);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      sum += m_Record.m_Files[static_cast<size_t>(i)].m_Probability;
      if (sum > r) return i;
    }
    return n;
  }
  const int32_t next = m_FileIndex + 1;
  return next >= n ? 0 : next;
}

// Either starts a sound or tends the current one, not both in one call. With a play time of 5 and
// a delay of 2, a looping record is stopped after 5 seconds, waits 2 more, becomes ready and
// starts its next file on a later tick if the trigger value is above zero.
void CTriggeredSound::Tick(float seconds) {
  CGameWorld* world = GetGameWorld();
  CSoundMan* sounds = world != nullptr ? world->GetSoundMan() : nullptr;
  if (sounds == nullptr || !m_HasRecord) return;
  const float v = m_Record.m_Ref.Evaluate(world, m_Carrier, m_Instance) * m_Record.m_Volume;
  COrientation joint;
  if (m_Instance != nullptr) m_Instance->GetJointTransform(m_Joint, joint);
  const C3DVector& position = joint.position;
  bool storedThisTick = false;

  if (m_Timer < 0.0f && m_PlayCount < m_Record.m_MaxCount) {
    // The timer stays negative, so the sound starts on the first tick on which the value rises
    // above zero.
    if (!(v > 0.0f)) {
      m_PositionStored = false;
      return;
    }
    // Counted before the file is known, so a pick without a usable sound uses up a play as well.
    ++m_PlayCount;
    m_FileIndex = ChooseFile();
    if (m_FileIndex < 0 || static_cast<size_t>(m_FileIndex) >= m_SoundIds.size() ||
        m_SoundIds[static_cast<size_t>(m_FileIndex)] == -1) {
      m_PositionStored = false;
      return;
    }
    m_Timer = 0.0f;
    ActiveSoundDesc request;
    request.m_Category = m_Record.m_Category;
    request.m_Volume = v;
    request.m_Loop = m_Record.m_Looping;
    request.m_PersistentLoop = m_Record.m_Looping;
    request.m_FrequencyControl = m_SpareFlag;
    // Without an outer radius the sound gets no position, range or cone.
    if (m_Record.m_MaxRadius > 0.0f) {
      request.SetPosition(position);
      request.SetVelocity(C3DVector());
      // With a height the sound spreads along a line from the joint: a height of 30 ends it at 30
      // times the joint's third row. An axis too short to move the end point leaves a plain point.
      if (m_Record.m_Height > 0.0f) {
        request.m_SegmentStart = position;
        request.m_SegmentEnd = position + joint.rows[2] * m_Record.m_Height;
        request.m_Shape = request.m_SegmentEnd == position ? kSoundShapePoint : kSoundShapeSegment;
      } else {
        request.SetConeOrientation(joint.rows[0]);
        request.m_3D.insideConeAngle = static_cast<uint32_t>(WholeDegrees(m_Record.m_InnerAngle));
        request.m_3D.outsideConeAngle = static_cast<uint32_t>(WholeDegrees(m_Record.m_OuterAngle));
        request.m_3D.coneOutsideVolume = -10000;
        // A full circle for both angles has no direction left. The angles are cut to whole degrees
        // first, so 359.9 becomes 359 and stays a cone.
        if (request.m_3D.insideConeAngle == 360 && request.m_3D.outsideConeAngle == 360)
          request.m_Shape = kSoundShapePoint;
      }
      m_LastPosition = position;
      request.SetDistanceRange(m_Record.m_MaxRadius, m_Record.m_MinRadius);
      storedThisTick = true;
    }
    m_Handle = sounds->Play(m_SoundIds[static_cast<size_t>(m_FileIndex)], request, -1);
    m_PositionStored = storedThisTick;
    return;
  }

  m_Timer += seconds;
  if (m_Handle == -1) {
    // The delay belongs to the file just played and runs after it, not before the first start. A
    // record that does not loop gets no new negative timer here, so it stays silent until the next
    // Attach.
    if (m_FileIndex >= 0 && static_cast<size_t>(m_FileIndex) < m_Record.m_Files.size() &&
        m_Timer >= m_Record.m_Files[static_cast<size_t>(m_FileIndex)].m_Delay && m_Record.m_Looping)
      m_Timer = -1.0f;
  } else if (m_Record.m_PlayTime > 0.0f && m_Timer > m_Record.m_PlayTime) {
    sounds->StopSound(m_Handle);
    m_Handle = -1;
    m_Timer = 0.0f;
  } else if (CActiveSound* sound = sounds->GetActiveSound(m_Handle); sound == nullptr) {
    // The manager no longer knows the sound, so it has ended by itself and the delay begins.
    m_Handle = -1;
    m_Timer = 0.0f;
  } else if (m_Record.m_Looping || m_Record.m_Moving) {
    // With a play time set, a zero value just mutes the sound, and the play time goes on to end
    // it.
    if (v == 0.0f && m_Record.m_PlayTime <= 0.0f) {
      sounds->StopSound(m_Handle);
      m_Handle = -1;
      m_Timer = 0.0f;
    } else {
      ActiveSoundDesc& request = sound->m_Desc;
      request.m_Volume = v;
      if (m_Record.m_Moving && sound->Is3D()) {
        request.SetPosition(position);
        request.SetConeOrientation(joint.rows[0]);
        // Speed is the step since the last tick over its length: 0.5 units in 0.05 seconds give 10
        // per second. It needs a position stored on the tick before, or an old one would show up
        // as a sudden leap, and a non-zero time to divide by.
        if (m_PositionStored && seconds > 0.0f)
          request.SetVelocity((position - m_LastPosition) * (1.0f / seconds));
        m_LastPosition = position;
        storedThisTick = true;
      }
      sounds->ModifySound(request, true);
    }
  }
  m_PositionStored = storedThisTick;
}

// A sound without an outer radius, or with no instance to place it, gives the default box. With a
// height the box grows to the far end of the last sphere: radius 10 and height 5 reach 15 along
// the joint's third row.
CBox CTriggeredSound::GetBounds() {
  CBox box;
  if (!m_HasRecord || !(m_Record.m_MaxRadius > 0.0f) || m_Instance == nullptr) return box;
  COrientation joint;
  m_Instance->GetJointTransform(m_Joint, joint);
  box.SetFromCenterRadius(joint.position, m_Record.m_MaxRadius);
  if (m_Record.m_Height > 0.0f)
    box.ExtendToPoint(joint.position + joint.rows[2] * (m_Record.m_MaxRadius + m_Record.m_Height));
  return box;
}

void CTriggeredSound::Render(CRenderContext* context) {
  if (context == nullptr || !m_HasRecord || m_Instance == nullptr) return;
  // Drawn while diagnostics are on and S is held down; the high bit tells that the key is down
  // now.
  if (!DebugSwitches::EngineDiagnostics || (plat::input::GetAsyncKeyState('S') & 0x8000) == 0) return;
  if (!(m_Record.m_MaxRadius > 0.0f)) return;
  COrientation joint;
  m_Instance->GetJointTransform(m_Joint, joint);
  DrawWireSphere(*context, joint, m_Record.m_MinRadius, 0xFF00FF00u);
  DrawWireSphere(*context, joint, m_Record.m_MaxRadius, 0xFFFF0000u);
  if (m_Record.m_Height > 0.0f) {
    COrientation top = joint;
    top.position = joint.position + joint.rows[2] * m_Record.m_Height;
    DrawWireSphere(*context, top, m_Record.m_MinRadius, 0xFF00FF00u);
    DrawWireSphere(*context, top, m_Record.m_MaxRadius, 0xFFFF0000u);
    context->DrawLine3D(joint.position, top.position, 0xFFFFFF00u);
    CGameWorld* world = GetGameWorld();
    CSoundMan* sounds = world != nullptr ? world->GetSoundMan() : nullptr;
    CActiveSound* sound = sounds != nullptr && m_Handle != -1 ? sounds->GetActiveSound(m_Handle) : nullptr;
    if (sound != nullptr) {
      COrientation at = joint;
      at.position = sound->m_Desc.GetPosition();
      DrawWireSphere(*context, at, 3.5f, 0xFFFFFFFFu);
    }
  }
}

void CTriggeredSound::CollectLocalTriggerIds(std::set<uint32_t>& ids) {
  if (m_HasRecord && m_Record.m_Ref.m_LocalId != 0)
    ids.insert(static_cast<uint32_t>(m_Record.m_Ref.m_LocalId));
}

// Fills in defaults for missing keys and appends one record to out, in the order and sizes that
// Read expects.
bool CTriggeredSound::Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                                const COrientation&) {
  if (text == nullptr) return false;
  TriggerEventRef ref;
  ref.Read(text);
  float volume = GetKeyValueFloat(text, "volume", 0.0f);
  // Anything outside 0 to 1 becomes full volume, and so does a zero or missing value.
  if (!(volume > 0.0f) || volume > 1.0f) volume = 1.0f;
  const bool positional = GetKeyValueBool(text, "positional", false);
  float height = 0.0f, maxRadius = 0.0f, minRadius = 0.0f, inner = 360.0f, outer = 360.0f;
  if (positional) {
    height = GetKeyValueFloat(text, "height", 0.0f);
    if (HasKey(text, "maxRadius")) {
      maxRadius = GetKeyValueFloat(text, "maxRadius", 0.0f);
    } else {
      maxRadius = markerMesh != nullptr ? markerMesh->GetRadius() : 0.0f;
      plat::debug::OutputDebugString(
          "CTriggeredSound::Serialize - The new max tool should be writing out the maxRadius variable.\n");
    }
    // The key is a percentage of the outer radius: 200 with the default 50 gives 100. The inner
    // angle is derived from the outer one in the same way.
    minRadius = GetKeyValueFloat(text, "minRadius", 50.0f) * 0.01f * maxRadius;
    outer = GetKeyValueFloat(text, "dirMaxRadius", 360.0f);
    inner = GetKeyValueFloat(text, "dirMinRadius", 100.0f) * 0.01f * outer;
  }
  std::vector<TriggeredSoundFile> files;
  // False tells that the name key is absent, which ends the numbered run below. The default
  // probability of 1 gives files without one equal shares.
  auto addFile = [&](const char* nameKey, const char* delayKey, const char* probabilityKey) {
    const char* name = GetKeyValueString(text, nameKey);
    if (name == nullptr) return false;
    TriggeredSoundFile file;
    file.m_Name = name;
    file.m_Delay = GetKeyValueFloat(text, delayKey, 0.0f);
    file.m_Probability = GetKeyValueFloat(text, probabilityKey, 1.0f);
    files.push_back(std::move(file));
    return true;
  };
  addFile("filename", "delay", "probability");
  // The plain key is optional, but numbering must start at 0 without gaps: after filename0 and
  // filename2 the second is not read.
  for (int i = 0;; ++i) {
    const std::string suffix = std::to_string(i);
    if (!addFile(("filename" + suffix).c_str(), ("delay" + suffix).c_str(), ("probability" + suffix).c_str()))
      break;
  }
  if (files.empty())
    plat::dialog::MessageBox(nullptr, "Zero Files in Sound Attachment!", "Warning!", plat::dialog::MB_OK);
  float sum = 0.0f;
  for (const TriggeredSoundFile& file : files) sum += file.m_Probability;

  attachbytes::PutU32(out, kTriggeredSoundVersion);
  ref.AppendTo(out);
  attachbytes::PutI32(out, ReadMarkerInt(text, "class"));
  attachbytes::PutF32(out, volume);
  attachbytes::PutF32(out, height);
  attachbytes::PutF32(out, maxRadius);
  attachbytes::PutF32(out, minRadius);
  attachbytes::PutF32(out, inner);
  attachbytes::PutF32(out, outer);
  out.push_back(GetKeyValueBool(text, "looping", false) ? 1 : 0);
  out.push_back(GetKeyValueBool(text, "moving", false) ? 1 : 0);
  // A play time of -1 sets no limit, as Tick tests for a value above zero.
  attachbytes::PutF32(out, HasKey(text, "playTime") ? GetKeyValueFloat(text, "playTime", -1.0f) : -1.0f);
  attachbytes::PutU32(
      out, HasKey(text, "maxCount") ? static_cast<uint32_t>(ReadMarkerInt(text, "maxCount")) : 0xFFFFFFFFu);
  attachbytes::PutU32(out, static_cast<uint32_t>(files.size()));
  out.push_back(GetKeyValueBool(text, "random", false) ? 1 : 0);
  attachbytes::PutF32(out, sum);
  // Names follow the table of entries. With the 75 header bytes and 12 per entry written here, two
  // files put the first name at 99; if it has five characters, the second starts at 105, after the
  // closing zero.
  size_t nameOffset = kTriggeredSoundHeaderSize + kTriggeredSoundEntrySize * files.size();
  for (const TriggeredSoundFile& file : files) {
    attachbytes::PutU32(out, static_cast<uint32_t>(nameOffset));
    attachbytes::PutF32(out, file.m_Probability);
    attachbytes::PutF32(out, file.m_Delay);
    nameOffset += file.m_Name.size() + 1;
  }
  for (const TriggeredSoundFile& file : files) {
    out.insert(out.end(), file.m_Name.begin(), file.m_Name.end());
    out.push_back(0);
  }
  return true;
}
