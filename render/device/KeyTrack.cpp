/*
 * Samples, measures and stores animation tracks. Evaluate and EvaluateFade both place a time in a
 * key array with FindSpan, then mix the neighbouring keys or take a single one. Write and Read
 * share one field order, which GetSerializedSize must match. A track set stores its tracks back to
 * back, so the byte count returned by one track's Read tells where the next begins.
 */
#include "render/device/KeyTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/files/ByteFields.h"
#include "core/math/Orientation.h"
#include "core/math/Quaternion.h"

namespace {

// Keys are plain runs of little-endian floats: copied field by field.
template <typename Key>
void PutKeys(std::vector<uint8_t>& out, const std::vector<Key>& keys) {
  bytefields::PutU32(out, uint32_t(keys.size()));
  for (const Key& k : keys) {
    // The float count comes from the key's size, so a key type may hold nothing but four-byte
    // floats, without padding.
    float fields[sizeof(Key) / 4];
    std::memcpy(fields, &k, sizeof(Key));
    for (float f : fields) bytefields::PutF32(out, f);
  }
}

template <typename Key>
bool ReadKeys(bytefields::Cursor& in, std::vector<Key>& keys) {
  const uint32_t count = in.U32();
  // Checked before resize, so that a count the block cannot hold fails here instead of first
  // allocating room for it.
  if (!in.Ok() || !in.Has(size_t(count) * sizeof(Key))) return false;
  keys.resize(count);
  for (Key& k : keys) {
    float fields[sizeof(Key) / 4];
    for (float& f : fields) f = in.F32();
    std::memcpy(&k, fields, sizeof(Key));
  }
  return true;
}

// Where a time falls in a key array: key m_Index alone (m_Alone), or the span
// from m_Index to the next key at parameter m_Blend.
struct SpanPlace {
  size_t m_Index = 0;
  bool m_Alone = true;
  float m_Blend = 0.0f;
};

// Needs at least one key, in ascending time order. With keys at 0, 1 and 3, time 2 ends on index
// 1, and an inverse span of 0.5 makes the blend 0.5. Times at or outside the ends take the first
// or last key alone.
template <typename Key>
SpanPlace FindSpan(const std::vector<Key>& keys, float t) {
  SpanPlace place;
  const size_t count = keys.size();
  // Written as negations so that a time that is not a number (or keys of
  // such times) takes a single key rather than a span.
  if (!(t > keys[0].m_Time)) return place;
  if (!(t < keys[count - 1].m_Time)) {
    place.m_Index = count - 1;
    return place;
  }
  // keys[lo].m_Time <= t < keys[hi].m_Time throughout.
  size_t lo = 0;
  size_t hi = count - 1;
  // Stops when hi is lo + 1, so a place that is not alone has a next key for the callers to read.
  // Among equal times the last one becomes lo.
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (keys[mid].m_Time <= t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  place.m_Index = lo;
  place.m_Alone = false;
  // The inverse span is stored with the key, not worked out from the two times; the clamp keeps
  // the blend in range if they disagree.
  place.m_Blend = std::clamp((t - keys[lo].m_Time) * keys[lo].m_InverseSpan, 0.0f, 1.0f);
  return place;
}

float Lerp(float a, float b, float f) {
  return a + (b - a) * f;
}

template <typename Key>
float LastTime(const std::vector<Key>& keys) {
  return keys.empty() ? 0.0f : keys.back().m_Time;
}

}  // namespace

CKeyTrack::CKeyTrack() {
  std::memset(m_Name, 0, sizeof(m_Name));
}

// The 76 head bytes are the 60-byte name and four 4-byte fields. Each array adds a 4-byte count
// and its keys, so a track without keys still takes 92 bytes.
size_t CKeyTrack::GetSerializedSize() const {
  return kHeadBytes + (4 + 20 * m_PositionKeys.size()) + (4 + 24 * m_RotationKeys.size()) +
         (4 + 44 * m_ScaleKeys.size()) + (4 + 16 * m_FadeKeys.size());
}

// Frame snapping and the has-keys flag are not stored: Read leaves the first at 0 and works the
// second out from the arrays.
void CKeyTrack::Write(std::vector<uint8_t>& out) const {
  bytefields::PutBytes(out, m_Name, kNameLength);
  bytefields::PutU32(out, m_Id);
  bytefields::PutF32(out, m_Length);
  bytefields::PutF32(out, m_FramesPerSecond);
  bytefields::PutF32(out, m_SecondsPerFrame);
  PutKeys(out, m_PositionKeys);
  PutKeys(out, m_RotationKeys);
  PutKeys(out, m_ScaleKeys);
  PutKeys(out, m_FadeKeys);
}

size_t CKeyTrack::Read(const uint8_t* data, size_t size) {
  *this = CKeyTrack();
  bytefields::Cursor in(data, size);
  in.Bytes(m_Name, kNameLength);
  // Ends the name inside its array whatever the block held; a name filling all 60 bytes loses its
  // last character.
  m_Name[kNameLength - 1] = '\0';
  m_Id = in.U32();
  m_Length = in.F32();
  m_FramesPerSecond = in.F32();
  m_SecondsPerFrame = in.F32();
  if (!in.Ok() || !ReadKeys(in, m_PositionKeys) || !ReadKeys(in, m_RotationKeys) ||
      !ReadKeys(in, m_ScaleKeys) || !ReadKeys(in, m_FadeKeys)) {
    *this = CKeyTrack();
    return 0;
  }
  // Fade keys do not count here: a track with nothing else reports no keys, yet EvaluateFade still
  // uses them.
  m_HasKeys = (!m_PositionKeys.empty() || !m_RotationKeys.empty() || !m_ScaleKeys.empty()) ? 1 : 0;
  return in.Position();
}

void CKeyTrack::Evaluate(float time, COrientation& out) const {
  out.SetIdentity();
  float t = time;
  // Rounds to the nearest frame: at 10 frames per second and 0.1 seconds per frame, 0.26 becomes
  // frame 3, or 0.3. The two stored rates must agree, or the snapped time drifts from the given
  // one.
  if (m_FrameSnapping != 0) t = std::floor(t * m_FramesPerSecond + 0.5f) * m_SecondsPerFrame;
  if (!m_PositionKeys.empty()) {
    const SpanPlace at = FindSpan(m_PositionKeys, t);
    const float* a = m_PositionKeys[at.m_Index].m_Position;
    if (at.m_Alone) {
      out.position.Set(a[0], a[1], a[2]);
    } else {
      const float* b = m_PositionKeys[at.m_Index + 1].m_Position;
      out.position.Set(Lerp(a[0], b[0], at.m_Blend), Lerp(a[1], b[1], at.m_Blend),
                       Lerp(a[2], b[2], at.m_Blend));
    }
  }
  TMatrix rotation;
  if (!m_RotationKeys.empty()) {
    const SpanPlace at = FindSpan(m_RotationKeys, t);
    const float* a = m_RotationKeys[at.m_Index].m_Quaternion;
    CQuaternion q(a[0], a[1], a[2], a[3]);
    if (!at.m_Alone) {
      const float* b = m_RotationKeys[at.m_Index + 1].m_Quaternion;
      q.Slerp(CQuaternion(a[0], a[1], a[2], a[3]), CQuaternion(b[0], b[1], b[2], b[3]), at.m_Blend);
    }
    q.ToMatrix(rotation);
  }
  if (!m_ScaleKeys.empty()) {
    const SpanPlace at = FindSpan(m_ScaleKeys, t);
    const float* a = m_ScaleKeys[at.m_Index].m_Scale;
    // A lone key may be the last in the array, so it is paired with itself and nothing past the
    // end is read.
    const float* b = at.m_Alone ? a : m_ScaleKeys[at.m_Index + 1].m_Scale;
    TMatrix scale;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        scale.m[i][j] = Lerp(a[i * 3 + j], b[i * 3 + j], at.m_Alone ? 0.0f : at.m_Blend);
    }
    // The scale stands on the left in every case, so that a diagonal scale
    // stretches the local axes and nothing jumps at a key time.
    rotation = scale.Multiply(rotation);
  }
  out.SetRotation(rotation);
}

// A fade key carries both ends of its own ramp, so the next key's value is not mixed in. From 1 to
// 0 with time 2 and inverse span 0.5, time 3 gives 0.5.
float CKeyTrack::EvaluateFade(float time) const {
  if (m_FadeKeys.empty()) return 1.0f;
  float t = time;
  if (m_FrameSnapping != 0) t = std::floor(t * m_FramesPerSecond + 0.5f) * m_SecondsPerFrame;
  const SpanPlace at = FindSpan(m_FadeKeys, t);
  const FadeKey& key = m_FadeKeys[at.m_Index];
  if (at.m_Alone) return key.m_Value;
  // The span's own ramp; past its end the next key's value takes over.
  const float f = (t - key.m_Time) * key.m_InverseSpan;
  // An inverse span larger than the gap to the next key ends the ramp early, and the next value
  // then holds from that moment. An inverse span of 0 holds m_Value for the whole gap.
  if (f >= 1.0f) return m_FadeKeys[at.m_Index + 1].m_Value;
  return key.m_Value + (key.m_EndValue - key.m_Value) * f;
}

// Looks at the last key of each array, so it relies on ascending times. Read keeps the stored
// length instead; call this after changing keys.
void CKeyTrack::UpdateLength() {
  m_Length = std::max(
      {LastTime(m_PositionKeys), LastTime(m_RotationKeys), LastTime(m_ScaleKeys), LastTime(m_FadeKeys)});
}

bool CKeyTrack::HasSmoothFades() const {
  const auto partial = [](float v) {
    // Measures the distance from whole numbers, so 0.995 counts as on and 0.5 as partial. A key
    // going from 0 to 1 passes this test and is caught by the difference of its two values.
    const float fraction = v - std::floor(v);
    return fraction > 0.01f && fraction < 0.99f;
  };
  for (const FadeKey& key : m_FadeKeys) {
    if (partial(key.m_Value) || partial(key.m_EndValue) || std::fabs(key.m_Value - key.m_EndValue) > 0.01f)
      return true;
  }
  return false;
}

float CKeyTrack::GetLargestScale() const {
  float largest = 1.0f;
  for (const ScaleKey& key : m_ScaleKeys) {
    // Absolute values let a mirroring entry of -2 count as 2. This is the largest single entry,
    // not the length of a row.
    for (float v : key.m_Scale) largest = std::max(largest, std::fabs(v));
  }
  return largest;
}

size_t CKeyTrackSet::GetSerializedSize() const {
  // The version and the track count, four bytes each.
  size_t size = 8;
  for (const auto& track : m_Tracks) size += track->GetSerializedSize();
  return size;
}

void CKeyTrackSet::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, m_Version);
  bytefields::PutU32(out, uint32_t(m_Tracks.size()));
  for (const auto& track : m_Tracks) track->Write(out);
}

size_t CKeyTrackSet::Read(const uint8_t* data, size_t size) {
  m_Tracks.clear();
  bytefields::Cursor in(data, size);
  m_Version = in.U32();
  const uint32_t count = in.U32();
  // Every track takes its head and four counts at least.
  if (!in.Ok() || count > in.Left() / (CKeyTrack::kHeadBytes + 16)) return 0;
  size_t at = in.Position();
  m_Tracks.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto track = std::make_unique<CKeyTrack>();
    const size_t taken = track->Read(data + at, size - at);
    // Zero can only mean failure, since even an empty track takes bytes. One bad track drops those
    // already read.
    if (taken == 0) {
      m_Tracks.clear();
      return 0;
    }
    at += taken;
    m_Tracks.push_back(std::move(track));
  }
  return at;
}

bool CKeyTrackSet::HasSmoothFades() const {
  return std::any_of(m_Tracks.begin(), m_Tracks.end(), [](const auto& t) { return t->HasSmoothFades(); });
}

float CKeyTrackSet::GetLargestScale() const {
  float largest = 1.0f;
  for (const auto& track : m_Tracks) largest = std::max(largest, track->GetLargestScale());
  return largest;
}

bool IsBoneName(const char* name) {
  if (name == nullptr) return false;
  // Setting bit 0x20 folds ASCII capitals onto small letters.
  const auto contains = [name](const char* word) {
    const size_t length = std::strlen(word);
    for (const char* p = name; *p != '\0'; ++p) {
      // The end-of-name test stops the comparison before it runs past the terminator. The
      // underscore turns into 0x7F on both sides and so still matches itself.
      size_t k = 0;
      while (k < length && p[k] != '\0' && (p[k] | 0x20) == (word[k] | 0x20)) ++k;
      if (k == length) return true;
    }
    return false;
  };
  return contains("BIP") || contains("INTERNAL_BONE");
}
