#pragma once
// A track of animation keys over time: position, rotation, scale and fade
// keys. Textures carry one as their optional extra block (animated texture
// coordinates); meshes carry one per joint or bone, gathered in a track set.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class COrientation;

struct PositionKey {
  float m_Time;
  float m_InverseSpan;
  float m_Position[3];
};
struct RotationKey {
  float m_Time;
  float m_InverseSpan;
  float m_Quaternion[4];  // x, y, z, w
};
struct ScaleKey {
  float m_Time;
  float m_InverseSpan;
  float m_Scale[9];  // 3x3, row by row
};
struct FadeKey {
  float m_Time;
  float m_InverseSpan;
  float m_Value;
  float m_EndValue;
};
static_assert(sizeof(PositionKey) == 20 && sizeof(RotationKey) == 24);
static_assert(sizeof(ScaleKey) == 44 && sizeof(FadeKey) == 16);

class CKeyTrack {
 public:
  static constexpr size_t kNameLength = 60;
  static constexpr size_t kHeadBytes = 76;

  // An empty track: no keys, no flags.
  CKeyTrack();

  // Bytes of the stored form: the 76-byte head and four counted key arrays.
  size_t GetSerializedSize() const;
  // Appends the stored form.
  void Write(std::vector<uint8_t>& out) const;
  // Reads the stored form from data[0, size); answers the bytes it took, or
  // 0 (the track left empty) when the form does not fit.
  size_t Read(const uint8_t* data, size_t size);

  bool HasKeys() const { return m_HasKeys != 0; }

  // The track's transform at the time (identity where an array has no keys).
  void Evaluate(float time, COrientation& out) const;
  // 1.0 without fade keys.
  float EvaluateFade(float time) const;
  // The length becomes the latest last-key time of the four arrays.
  void UpdateLength();
  // True when a fade key is neither fully on nor fully off, or ramps.
  bool HasSmoothFades() const;
  // The largest absolute entry of the scale matrices, at least 1.0.
  float GetLargestScale() const;

  char m_Name[kNameLength];
  uint32_t m_Id = 0;
  float m_Length = 0.0f;
  float m_FramesPerSecond = 0.0f;
  float m_SecondsPerFrame = 0.0f;
  uint8_t m_FrameSnapping = 0;
  uint8_t m_HasKeys = 0;
  std::vector<PositionKey> m_PositionKeys;
  std::vector<RotationKey> m_RotationKeys;
  std::vector<ScaleKey> m_ScaleKeys;
  std::vector<FadeKey> m_FadeKeys;
};

// The key tracks of one mesh.
class CKeyTrackSet {
 public:
  uint32_t m_Version = 1;
  std::vector<std::unique_ptr<CKeyTrack>> m_Tracks;

  size_t GetSerializedSize() const;
  void Write(std::vector<uint8_t>& out) const;
  // Answers the bytes taken, or 0 (the set left empty) when the stored form
  // does not fit.
  size_t Read(const uint8_t* data, size_t size);
  bool HasSmoothFades() const;
  float GetLargestScale() const;
};

// True when the name contains "BIP" or "INTERNAL_BONE", letters compared
// without regard to case.
bool IsBoneName(const char* name);
