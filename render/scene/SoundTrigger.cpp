/*
 * Turns the sound side file of a mesh into trigger records and hangs them on the mesh tree.
 * LoadSoundTriggers picks the text or the binary file and loads it whole, ParseSoundTriggers reads
 * the version and the count, and one ReadSoundTrigger overload per form takes a record at a time
 * from a cursor that it moves on. The version decides which fields a record has, so the binary
 * reader and BinaryRecordBytes must test it the same way. Records gather in a local list first and
 * then go to the mesh that each names, with a joint added there.
 */
#include "render/scene/SoundTrigger.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/text/KeyValueParser.h"
#include "render/scene/ShadedMesh.h"

namespace {

// More records than any mesh has; a count above it is held to it before the
// file's own length bounds the reading.
constexpr float kMaxTriggerCount = 65536.0f;

// At the end of the text the answer is the NUL itself, so stepping on from the last line stays
// there however often it is repeated.
const char* NextLine(const char* p) {
  while (*p != '\0' && *p != '\n') ++p;
  return *p == '\n' ? p + 1 : p;
}

bool OnlySpaceLeft(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return *p == '\0';
}

// A float count or id of the text form as a whole number: truncated, with
// numbers out of range (and not-a-number) held to the range first.
int64_t TruncateClamped(float value, float lo, float hi) {
  // Not-a-number fails both comparisons below and would reach the integer cast, which is undefined
  // for it. With a range of 0 to 65536, 3.9 gives 3, -2 gives 0 and 1e9 gives 65536.
  if (std::isnan(value)) return 0;
  return int64_t(value < lo ? lo : value > hi ? hi : value);
}

std::string Capped(const char* value, size_t room) {
  if (value == nullptr) return std::string();
  // One byte of the room is kept for the terminator, as in the binary form: a room of 260 holds at
  // most 259 characters.
  return std::string(value, strnlen(value, room - 1));
}

// A fixed text field of the binary form: it ends at its first NUL or at the
// end of its bytes, whichever comes first.
std::string FixedField(bytefields::Cursor& in, size_t room) {
  if (!in.Has(room)) {
    in.Skip(room);
    return std::string();
  }
  const char* p = reinterpret_cast<const char*>(in.Here());
  std::string value(p, strnlen(p, room));
  if (value.size() == room) value.resize(room - 1);  // the room holds the terminator too
  in.Skip(room);
  return value;
}

// Absolute paths from the tools become paths from the program's folder: the
// part from the first "data" on, whatever its letter case.
void ShortenSoundPath(std::string& path) {
  // Written as i + 4 <= size because size - 4 would wrap for a path shorter than four characters.
  // "C:/Work/Data/a.wav" becomes "Data/a.wav"; a path without the word stays whole.
  for (size_t i = 0; i + 4 <= path.size(); ++i) {
    if (strncasecmp(path.c_str() + i, "data", 4) == 0) {
      path.erase(0, i);
      return;
    }
  }
}

// Adds up the fields that the binary ReadSoundTrigger takes, so a field changed in one must change
// in the other. Version 1.0 needs 796 bytes, version 1.8 needs 1074.
size_t BinaryRecordBytes(float v) {
  size_t bytes = kSoundTriggerPathBytes + 2 * kSoundTriggerNameBytes;
  if (v >= 1.5f) bytes += 1;
  if (v >= 1.4f) bytes += 12;
  if (v >= 1.2f) bytes += kSoundTriggerNameBytes;
  bytes += 4 + 1 + 1;
  if (v >= 1.6f) bytes += 1;
  if (v >= 1.7f) bytes += 1;
  bytes += 1;
  // Negated rather than v < 1.1f, so that a not-a-number version counts this byte just as the
  // reader takes it.
  if (!(v >= 1.1f)) bytes += 1;
  bytes += 4 * 4;
  if (v >= 1.1f) bytes += 4;
  if (v >= 1.8f) bytes += 4;
  return bytes;
}

CShadedMesh* FindHolder(CShadedMesh* mesh, const std::string& name) {
  // A record with no name, or with one that the tree lacks, falls to the mesh passed in, so no
  // record is left without an owner.
  if (name.empty()) return mesh;
  CShadedMesh* found = mesh->FindChildByName(name.c_str());
  return found != nullptr ? found : mesh;
}

}  // namespace

// The helpers share the line pointer: each looks up one key and steps one line, so the statements
// below must stand in the order of the file's lines. A field that the version lacks must not call
// its helper, or the later keys would start a line too far on.
bool ReadSoundTrigger(const char*& cursor, float v, SoundTrigger& out) {
  out = SoundTrigger();
  const char* line = NextLine(cursor);  // the separator
  const auto text = [&line](const char* key, size_t room) {
    std::string value = Capped(GetKeyValueString(line, key), room);
    line = NextLine(line);
    return value;
  };
  const auto flag = [&line](const char* key, bool absent) {
    const bool value = GetKeyValueBool(line, key, absent);
    line = NextLine(line);
    return value;
  };
  const auto number = [&line](const char* key) {
    const float value = GetKeyValueFloat(line, key, 0.0f);
    line = NextLine(line);
    return value;
  };
  out.m_WavFilename = text("m_WavFilename", kSoundTriggerPathBytes);
  out.m_AnimationName = text("m_AnimationName", kSoundTriggerNameBytes);
  out.m_TriggerNameReference = text("m_TriggerNameReference", kSoundTriggerNameBytes);
  out.m_JointName = text("m_JointName", kSoundTriggerNameBytes);
  // Files older than the on-screen flag played their sounds on screen only.
  out.m_bOnScreenOnly = v >= 1.5f ? flag("m_bOnScreenOnly", true) : true;
  if (v >= 1.4f) {
    float position[3];
    GetKeyValueVector3(line, "m_AttachPosition", position);
    out.m_AttachPosition = C3DVector(position[0], position[1], position[2]);
    line = NextLine(line);
  }
  out.m_LocalAnimationTriggerTime = number("m_LocalAnimationTriggerTime");
  out.m_bLooping = flag("m_bLooping", false);
  out.m_bFadesWithDistance = flag("m_bFadesWithDistance", false);
  out.m_bPositionalSound = v >= 1.6f ? flag("m_bPositionalSound", false) : true;
  out.m_bEndWithAnimation = v >= 1.7f ? flag("m_bEndWithAnimation", false) : false;
  out.m_bStackablePlayedSound = flag("m_bStackablePlayedSound", false);
  out.m_VolumeScalar = number("m_VolumeScalar");
  out.m_OrthoRadius = number("m_OrthoRadius");
  out.m_PerspectiveRadius = number("m_PerspectiveRadius");
  out.m_MinOrthoRadius = number("m_MinOrthoRadius");
  out.m_MinPerspectiveRadius = number("m_MinPerspectiveRadius");
  // 2147483520 is the largest float below 2^31; INT32_MAX itself would round up to 2^31 as a float
  // and no longer fit an int32_t.
  out.m_EventID =
      v >= 1.8f ? int32_t(TruncateClamped(number("m_EventID"), float(INT32_MIN), 2147483520.0f)) : 0;
  ShortenSoundPath(out.m_WavFilename);
  cursor = line;
  return true;
}

bool ReadSoundTrigger(bytefields::Cursor& in, float v, SoundTrigger& out) {
  out = SoundTrigger();
  // The whole record is measured once here because byte and real read without a check of their
  // own.
  if (!in.Has(BinaryRecordBytes(v))) {
    in.Skip(in.Left() + 1);
    return false;
  }
  const auto byte = [&in]() {
    const uint8_t value = *in.Here();
    in.Skip(1);
    return value;
  };
  const auto real = [&in]() {
    const float value = bytefields::F32(in.Here());
    in.Skip(4);
    return value;
  };
  out.m_WavFilename = FixedField(in, kSoundTriggerPathBytes);
  out.m_AnimationName = FixedField(in, kSoundTriggerNameBytes);
  out.m_TriggerNameReference = FixedField(in, kSoundTriggerNameBytes);
  out.m_bOnScreenOnly = v >= 1.5f ? byte() != 0 : false;
  if (v >= 1.4f) {
    // As separate declarators the three reads run in file order; as arguments of one call their
    // order would be unspecified.
    const float x = real(), y = real(), z = real();
    out.m_AttachPosition = C3DVector(x, y, z);
  }
  // This form keeps the joint name after the position, unlike the text form. Before 1.2 the name
  // stays empty and the record goes to the root.
  if (v >= 1.2f) out.m_JointName = FixedField(in, kSoundTriggerNameBytes);
  out.m_LocalAnimationTriggerTime = real();
  out.m_bLooping = byte() != 0;
  out.m_bFadesWithDistance = byte() != 0;
  out.m_bPositionalSound = v >= 1.6f ? byte() != 0 : true;
  out.m_bEndWithAnimation = v >= 1.7f ? byte() != 0 : false;
  out.m_bStackablePlayedSound = byte() != 0;
  if (!(v >= 1.1f)) byte();  // padding
  out.m_VolumeScalar = real();
  out.m_OrthoRadius = real();
  out.m_PerspectiveRadius = real();
  out.m_MinOrthoRadius = real();
  if (v >= 1.1f) {
    out.m_MinPerspectiveRadius = real();
  } else {
    // Files before the minimum radii carried one word in their place.
    out.m_OrthoRadius = out.m_PerspectiveRadius = 60.0f;
    out.m_MinOrthoRadius = out.m_MinPerspectiveRadius = 5.0f;
  }
  if (v >= 1.8f) {
    out.m_EventID = bytefields::I32(in.Here());
    in.Skip(4);
  }
  ShortenSoundPath(out.m_WavFilename);
  return true;
}

// Appends to out without clearing it. The size matters to the binary form alone; the text ends at
// its NUL.
void ParseSoundTriggers(const char* data, size_t size, bool text,
                        std::vector<std::unique_ptr<SoundTrigger>>& out) {
  if (data == nullptr) return;
  if (text) {
    const float v = GetKeyValueFloat(data, "SOUND_TRIGGER_VERSION", 0.0f);
    const char* line = NextLine(data);
    // The count is a float in the text: held to a sane range before it
    // becomes a number, and the records end with the text's lines whatever
    // it says.
    const int64_t count =
        TruncateClamped(GetKeyValueFloat(line, "NumTriggers", 0.0f), 0.0f, kMaxTriggerCount);
    line = NextLine(line);
    // Trailing blank lines end the loop, so a count of 5 over two records gives two, without three
    // empty ones after them.
    for (int64_t i = 0; i < count && !OnlySpaceLeft(line); ++i) {
      auto trigger = std::make_unique<SoundTrigger>();
      ReadSoundTrigger(line, v, *trigger);
      out.push_back(std::move(trigger));
    }
    return;
  }
  bytefields::Cursor in(reinterpret_cast<const uint8_t*>(data), size);
  if (!in.Has(8)) return;
  const float v = bytefields::F32(in.Here());
  const uint32_t count = bytefields::U32(in.Here() + 4);
  in.Skip(8);
  // The count needs no cap of its own: the first record that does not fit ends the loop and those
  // before it are kept. At version 1.8, 2148 bytes after the header give two records even if the
  // count says 1000.
  for (uint32_t i = 0; i < count; ++i) {
    auto trigger = std::make_unique<SoundTrigger>();
    if (!ReadSoundTrigger(in, v, *trigger)) break;
    out.push_back(std::move(trigger));
  }
}

void LoadSoundTriggers(CShadedMesh* mesh) {
  // The length test also keeps the subtraction below from wrapping.
  if (mesh == nullptr || !mesh->m_SoundTriggers.empty() || mesh->m_FileName.size() < 4) return;
  const std::string stem = mesh->m_FileName.substr(0, mesh->m_FileName.size() - 4);
  // The dot stays in the stem: "door.mesh" gives "door.sndt" and "door.snds".
  const std::string textPath = stem + "sndt", binaryPath = stem + "snds";
  bool text = true;
  const std::string* path = &textPath;
  if (!FileExists(textPath.c_str())) {
    if (!FileExists(binaryPath.c_str())) return;
    text = false;
    path = &binaryPath;
  }
  uint32_t size = 0;
  const std::unique_ptr<char[]> data = LoadFileToBuffer(path->c_str(), &size);
  if (data == nullptr) return;
  std::vector<std::unique_ptr<SoundTrigger>> triggers;
  ParseSoundTriggers(data.get(), size, text, triggers);
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (std::unique_ptr<SoundTrigger>& trigger : triggers) {
    CShadedMesh* holder = FindHolder(mesh, trigger->m_JointName);
    trigger->m_pMesh = holder;
    // The rotation is the identity, so the joint adds the attach position alone. Its index and the
    // mesh pointer are stored before the move below, which leaves trigger empty.
    trigger->m_JointIndex = holder->AddJoint(kIdentity, trigger->m_AttachPosition, 0, 0, nullptr, false, -1);
    holder->m_SoundTriggers.push_back(std::move(trigger));
  }
}
