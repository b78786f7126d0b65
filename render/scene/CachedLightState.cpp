#include "render/scene/CachedLightState.h"

#include "render/device/Light.h"
#include "render/scene/LightList.h"

namespace {

bool Move(std::FILE* file, bool writing, void* data, size_t size) {
  return writing ? std::fwrite(data, 1, size, file) == size : std::fread(data, 1, size, file) == size;
}

// The marker byte and, when it is 0, the base record. False when the marker
// could not be moved, was not 0, or the base record failed; ok tells the
// caller whether the rest of the record can be moved at all.
bool MoveHead(CSaveableElement& element, std::FILE* file, bool writing, bool& ok) {
  uint8_t marker = 0;
  ok = Move(file, writing, &marker, 1);
  if (!ok) return false;
  if (marker != 0) return false;
  return element.CSaveableElement::Serialize(file, writing);
}

}  // namespace

bool CLightShadowState::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  bool ok = false;
  const bool result = MoveHead(*this, file, writing, ok);
  uint8_t fading = m_Fading ? 1 : 0, seen = m_Seen ? 1 : 0;
  if (!ok || !Move(file, writing, &m_LightIndex, 4) || !Move(file, writing, &m_Weight, 4) ||
      !Move(file, writing, &fading, 1) || !Move(file, writing, &seen, 1))
    return false;
  if (!writing) {
    m_Fading = fading != 0;
    m_Seen = seen != 0;
    m_pLight = nullptr;
  }
  return result;
}

void CLightShadowState::PostLoad() {
  const CLightList* list = GetWorldLightList();
  m_pLight = list != nullptr && m_LightIndex < list->GetNumLights()
                 ? list->GetRecords()[m_LightIndex].m_pLight
                 : nullptr;
}

bool CCachedLightState::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  bool ok = false;
  bool result = MoveHead(*this, file, writing, ok);
  uint32_t count = uint32_t(m_Entries.size());
  if (!ok || !Move(file, writing, &m_FadeRate, 4) || !Move(file, writing, &m_SamplePoint.x, 4) ||
      !Move(file, writing, &m_SamplePoint.y, 4) || !Move(file, writing, &m_SamplePoint.z, 4) ||
      !Move(file, writing, &m_LastTime, 4) || !Move(file, writing, &count, 4))
    return false;
  if (writing) {
    for (const std::unique_ptr<CLightShadowState>& entry : m_Entries)
      result = entry->Serialize(file, true) && result;
    return result;
  }
  m_Entries.clear();
  // The count comes from the file: entries are read one by one until it is
  // reached or the file ends, never reserved ahead.
  for (uint32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CLightShadowState>();
    const long before = std::ftell(file);
    const bool read = entry->Serialize(file, false);
    if (!read && (std::feof(file) || std::ftell(file) == before)) return false;
    m_Entries.push_back(std::move(entry));
    result = read && result;
  }
  return result;
}

void CCachedLightState::PostLoad() {
  for (const std::unique_ptr<CLightShadowState>& entry : m_Entries) entry->PostLoad();
}

void CCachedLightState::CollectLights(std::vector<CLight*>& out) const {
  for (const std::unique_ptr<CLightShadowState>& entry : m_Entries) {
    if (entry->m_pLight == nullptr) continue;
    entry->m_pLight->m_Weight = entry->m_Weight;
    out.push_back(entry->m_pLight);
  }
}

bool SerializeLightStateSlot(std::unique_ptr<CCachedLightState>& slot, std::FILE* file, bool writing,
                             bool deleteWhenAbsent) {
  if (file == nullptr) return false;
  uint8_t marker = 0;
  if (!Move(file, writing, &marker, 1)) return false;
  uint8_t present = slot != nullptr ? 1 : 0;
  if (!Move(file, writing, &present, 1)) return false;
  if (present != 0) {
    if (!writing && slot == nullptr) slot = std::make_unique<CCachedLightState>();
    return slot->Serialize(file, writing);
  }
  if (!writing && deleteWhenAbsent) slot.reset();
  return marker == 0;
}
