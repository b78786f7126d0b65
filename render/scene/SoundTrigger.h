#pragma once
// The animation sound triggers of a mesh: sounds that play when an animation
// of the mesh passes a time, at a point of the mesh. They come from a side
// file beside the mesh file, a text one (".sndt") or a binary one (".snds");
// the loader hands each record to the mesh of the tree that it names, which
// owns it, and adds a joint at the record's attach position there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/3DVector.h"

class CShadedMesh;

// The text fields' room in the binary form (and so in every record): longer
// values from a text file are cut to it.
inline constexpr size_t kSoundTriggerPathBytes = 260;
inline constexpr size_t kSoundTriggerNameBytes = 256;

struct SoundTrigger {
  std::string m_WavFilename;
  std::string m_AnimationName;
  std::string m_TriggerNameReference;
  std::string m_JointName;  // the mesh of the tree that holds it; empty: the root
  int32_t m_EventID = 0;
  float m_LocalAnimationTriggerTime = 0.0f;  // seconds into the animation
  bool m_bLooping = false;
  bool m_bFadesWithDistance = false;
  bool m_bPositionalSound = true;
  bool m_bStackablePlayedSound = false;
  bool m_bEndWithAnimation = false;
  float m_VolumeScalar = 1.0f;
  float m_OrthoRadius = 60.0f;
  float m_PerspectiveRadius = 60.0f;
  float m_MinOrthoRadius = 5.0f;
  float m_MinPerspectiveRadius = 5.0f;
  C3DVector m_AttachPosition;  // in the holding mesh's space
  // Set on loading: the mesh that holds the record and the joint added to it
  // at the attach position.
  CShadedMesh* m_pMesh = nullptr;
  uint32_t m_JointIndex = 0;
  bool m_bOnScreenOnly = false;
};

// Reads one record and moves the cursor past it. Text: the cursor is at the
// record's separator line and the text ends with a NUL; each key is looked
// up from the start of its own line on. Binary: the record's fixed layout
// for the version; false (cursor at the end) when the record does not fit.
bool ReadSoundTrigger(const char*& cursor, float version, SoundTrigger& out);
bool ReadSoundTrigger(bytefields::Cursor& cursor, float version, SoundTrigger& out);

// Every record of a side file's bytes (text: NUL-terminated). A count larger
// than the file holds reads what the file holds.
void ParseSoundTriggers(const char* data, size_t size, bool text, std::vector<std::unique_ptr<SoundTrigger>>& out);

// Reads the side file of the mesh's file (its path with the last four
// characters replaced by "sndt" or, without that file, by "snds") and hands
// each record to the mesh of the tree that it names. Nothing happens for a
// mesh that already holds triggers or has no path.
void LoadSoundTriggers(CShadedMesh* mesh);
