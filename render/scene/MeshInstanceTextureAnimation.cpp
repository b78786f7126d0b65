// Texture animation of a mesh instance: the current sequence's frame range
// picks the source's vertex-animation frame, its texture-flip sub-sequences
// swap the textures of material-animation slots, and its clip drives the key
// tracks of textures whose coordinates move.

#include <algorithm>

#include "render/device/KeyTrack.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"

namespace {

// The frame of a sub-sequence at a time already mapped through it. Bad
// records (a negative, infinite or NaN product) land on the start frame or
// the largest frame rather than on an undefined conversion.
uint32_t FrameAt(const AnimSequenceRecord& sub, float mapped) {
  const float offset = mapped * sub.m_InverseLength * float(sub.m_FrameCount);
  uint32_t frames = 0;
  if (offset >= 4294967295.0f) {
    frames = 0xFFFFFFFFu;
  } else if (offset > 0.0f) {
    frames = uint32_t(offset);
  }
  return frames > 0xFFFFFFFFu - sub.m_StartFrame ? 0xFFFFFFFFu : sub.m_StartFrame + frames;
}

}  // namespace

void CMeshInstance::EvaluateOffset() {
  if (m_pTextureAnimRoot == this) AnimateTextures();
  CXFormNode::EvaluateOffset();
}

void CMeshInstance::AnimateTextures() {
  const CKeySequenceXForm* sequence = m_OpStack.GetCurrentKeySequence();
  if (sequence == nullptr || sequence->m_pRecord == nullptr || m_pSourceMesh == nullptr) return;
  const CAnimSequenceTable* table = sequence->m_pTable;
  const AnimSequenceRecord* record = sequence->m_pRecord;
  const float time = sequence->m_Time;

  if (const AnimSequenceRecord* range = FindSubSequence(table, record, kSequenceFrameRange, 0))
    m_AnimFrame = FrameAt(*range, MapSequenceTime(*range, time));

  for (MaterialAnim& anim : m_MaterialAnims) anim.m_Used = false;
  for (uint32_t index = 0;; ++index) {
    const AnimSequenceRecord* flip = FindSubSequence(table, record, kSequenceTextureFlip, index);
    if (flip == nullptr) break;
    if (flip->m_Extra >= m_MaterialAnims.size()) continue;
    MaterialAnim& anim = m_MaterialAnims[flip->m_Extra];
    anim.m_Used = true;
    const uint64_t end =
        std::min<uint64_t>(anim.m_FrameCount, uint64_t(flip->m_StartFrame) + flip->m_FrameCount);
    if (end == 0) continue;
    const uint32_t frame =
        uint32_t(std::min<uint64_t>(FrameAt(*flip, MapSequenceTime(*flip, time)), end - 1));
    if (frame >= anim.m_Textures.size() || anim.m_Textures[frame] >= m_pSourceMesh->GetTextureCount())
      continue;
    SetTextureOverride(anim.m_Slot, m_pSourceMesh->GetTexture(anim.m_Textures[frame]));
  }
  for (const MaterialAnim& anim : m_MaterialAnims) {
    if (!anim.m_Used && (anim.m_Flags & 1) == 0)
      SetTextureOverride(anim.m_Slot, m_pSourceMesh->GetTexture(anim.m_Slot));
  }

  if (m_TextureAnimSlots.empty()) return;
  if (m_TextureTransforms.empty())
    m_TextureTransforms.assign(m_pSourceMesh->GetTextureCount(), COrientation());
  const AnimSequenceRecord* clip = FindSubSequence(table, record, kSequenceClip, 0);
  for (uint32_t slot : m_TextureAnimSlots) {
    if (slot >= m_TextureTransforms.size()) continue;
    const CTexture* texture = GetTexture(slot);
    const CKeyTrack* track = texture != nullptr ? texture->GetExtraBlock() : nullptr;
    if (track == nullptr) continue;
    COrientation& transform = m_TextureTransforms[slot];
    if (clip == nullptr) {
      transform.SetIdentity();
      continue;
    }
    const float frame = float(clip->m_StartFrame) + MapSequenceTime(*clip, time) * clip->m_FramesPerSecond;
    track->Evaluate(frame * track->m_SecondsPerFrame, transform);
  }
}

void CMeshInstance::InitTextureAnimSlots() {
  m_TextureAnimSlots.clear();
  if (m_pSourceMesh == nullptr) return;
  const uint32_t count = m_pSourceMesh->GetTextureCount();
  for (uint32_t slot = 0; slot < count; ++slot) {
    const CTexture* texture = m_pSourceMesh->GetTexture(slot);
    if (texture != nullptr && texture->GetExtraBlock() != nullptr) m_TextureAnimSlots.push_back(slot);
  }
}
