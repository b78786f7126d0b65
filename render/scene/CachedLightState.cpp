#include "render/scene/CachedLightState.h"

#include "core/files/ByteFields.h"
#include "render/device/Light.h"
#include "render/scene/LightList.h"

namespace {

// The records move through a file or through a byte record of the ground
// cache alike: a mover transfers raw bytes one way and the saveable base
// record.
struct FileMover {
  std::FILE* file;
  bool writing;
  bool Move(void* data, size_t size) {
    return writing ? std::fwrite(data, 1, size, file) == size : std::fread(data, 1, size, file) == size;
  }
  bool Base(CSaveableElement& element) { return element.CSaveableElement::Serialize(file, writing); }
  // Whether a failed entry read can go on with the next one.
  bool Stalled(long before) const { return std::feof(file) || std::ftell(file) == before; }
  long Where() const { return std::ftell(file); }
};

// The base record in bytes: 0x80 without a reference word, 0 and the word
// with one.
struct BytesOut {
  std::vector<uint8_t>& out;
  static constexpr bool writing = true;
  bool Move(void* data, size_t size) {
    bytefields::PutBytes(out, data, size);
    return true;
  }
  bool Base(CSaveableElement& element) {
    const uint32_t reference = element.GetReference();
    out.push_back(reference == 0 ? kSaveableNullReference : 0);
    if (reference != 0) bytefields::PutU32(out, reference);
    return true;
  }
  bool Stalled(long) const { return true; }
  long Where() const { return long(out.size()); }
};

struct BytesIn {
  bytefields::Cursor& in;
  static constexpr bool writing = false;
  bool Move(void* data, size_t size) { return in.Bytes(data, size); }
  bool Base(CSaveableElement& element) {
    const uint8_t header = in.U8();
    if (!in.Ok() || (header & 0x7F) != 0) return false;
    if ((header & kSaveableNullReference) != 0) {
      element.SetReference(0);
      return true;
    }
    const uint32_t reference = in.U32();
    if (!in.Ok()) return false;
    element.SetReference(reference);
    return true;
  }
  bool Stalled(long) const { return !in.Ok(); }
  long Where() const { return long(in.Position()); }
};

// The marker byte and, when it is 0, the base record. False when the marker
// could not be moved, was not 0, or the base record failed; ok tells the
// caller whether the rest of the record can be moved at all.
template <class Mover>
bool MoveHead(CSaveableElement& element, Mover& mover, bool& ok) {
  uint8_t marker = 0;
  ok = mover.Move(&marker, 1);
  if (!ok) return false;
  if (marker != 0) return false;
  return mover.Base(element);
}

template <class Mover>
bool TransferEntry(CLightShadowState& entry, Mover& mover) {
  bool ok = false;
  const bool result = MoveHead(entry, mover, ok);
  uint8_t fading = entry.m_Fading ? 1 : 0, seen = entry.m_Seen ? 1 : 0;
  if (!ok || !mover.Move(&entry.m_LightIndex, 4) || !mover.Move(&entry.m_Weight, 4) ||
      !mover.Move(&fading, 1) || !mover.Move(&seen, 1))
    return false;
  if (!mover.writing) {
    entry.m_Fading = fading != 0;
    entry.m_Seen = seen != 0;
    entry.m_pLight = nullptr;
  }
  return result;
}

template <class Mover>
bool TransferState(CCachedLightState& state, Mover& mover) {
  bool ok = false;
  bool result = MoveHead(state, mover, ok);
  uint32_t count = uint32_t(state.m_Entries.size());
  if (!ok || !mover.Move(&state.m_FadeRate, 4) || !mover.Move(&state.m_SamplePoint.x, 4) ||
      !mover.Move(&state.m_SamplePoint.y, 4) || !mover.Move(&state.m_SamplePoint.z, 4) ||
      !mover.Move(&state.m_LastTime, 4) || !mover.Move(&count, 4))
    return false;
  if (mover.writing) {
    for (const std::unique_ptr<CLightShadowState>& entry : state.m_Entries)
      result = TransferEntry(*entry, mover) && result;
    return result;
  }
  state.m_Entries.clear();
  // The count comes from the record: entries are read one by one until it
  // is reached or the record ends, never reserved ahead.
  for (uint32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CLightShadowState>();
    const long before = mover.Where();
    const bool read = TransferEntry(*entry, mover);
    if (!read && mover.Stalled(before)) return false;
    state.m_Entries.push_back(std::move(entry));
    result = read && result;
  }
  return result;
}

template <class Mover>
bool TransferSlot(std::unique_ptr<CCachedLightState>& slot, Mover& mover, bool deleteWhenAbsent) {
  uint8_t marker = 0;
  if (!mover.Move(&marker, 1)) return false;
  uint8_t present = slot != nullptr ? 1 : 0;
  if (!mover.Move(&present, 1)) return false;
  if (present != 0) {
    if (!mover.writing && slot == nullptr) slot = std::make_unique<CCachedLightState>();
    return TransferState(*slot, mover);
  }
  if (!mover.writing && deleteWhenAbsent) slot.reset();
  return marker == 0;
}

}  // namespace

bool CLightShadowState::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  FileMover mover{file, writing};
  return TransferEntry(*this, mover);
}

void CLightShadowState::PostLoad() {
  const CLightList* list = GetWorldLightList();
  m_pLight = list != nullptr && m_LightIndex < list->GetNumLights()
                 ? list->GetRecords()[m_LightIndex].m_pLight
                 : nullptr;
}

bool CCachedLightState::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  FileMover mover{file, writing};
  return TransferState(*this, mover);
}

void CCachedLightState::PostLoad() {
  for (const std::unique_ptr<CLightShadowState>& entry : m_Entries) entry->PostLoad();
  // The lights were found in the list as it is now; once it changes they
  // must be found again by the next update.
  m_Generation = GetLightListGeneration();
  const CLightList* list = GetWorldLightList();
  m_ListGeneration = list != nullptr ? list->GetGeneration() : 0;
}

void CCachedLightState::CollectLights(std::vector<CLight*>& out) const {
  // Lights found in a list that has changed since may be gone; a change of
  // another list (an editor's screen gaining its lights) leaves them be.
  if (!IsLightListGenerationCurrent(m_ListGeneration)) return;
  for (const std::unique_ptr<CLightShadowState>& entry : m_Entries) {
    if (entry->m_pLight == nullptr) continue;
    entry->m_pLight->m_Weight = entry->m_Weight;
    out.push_back(entry->m_pLight);
  }
}

bool SerializeLightStateSlot(std::unique_ptr<CCachedLightState>& slot, std::FILE* file, bool writing,
                             bool deleteWhenAbsent) {
  if (file == nullptr) return false;
  FileMover mover{file, writing};
  return TransferSlot(slot, mover, deleteWhenAbsent);
}

void WriteLightStateSlot(std::unique_ptr<CCachedLightState>& slot, std::vector<uint8_t>& out) {
  BytesOut mover{out};
  TransferSlot(slot, mover, false);
}

bool ReadLightStateSlot(std::unique_ptr<CCachedLightState>& slot, bytefields::Cursor& in, bool deleteWhenAbsent) {
  BytesIn mover{in};
  return TransferSlot(slot, mover, deleteWhenAbsent) && in.Ok();
}
