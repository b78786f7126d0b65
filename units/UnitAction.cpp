#include "units/UnitAction.h"

#include <new>

#include "units/HUDInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {
uint32_t g_LastSerial = 0;

// Every kind of action fits a block of this size; a larger one is made and
// freed as usual.
constexpr std::size_t kActionBlock = 192;
// A sanitizer build checks every action's lifetime on its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif

// The kept blocks, linked through their first bytes.
struct FreeBlock {
  FreeBlock* next;
};
FreeBlock* g_FreeBlocks = nullptr;
}  // namespace

void* CUnitAction::operator new(std::size_t size) {
  if (!kKeepBlocks || size > kActionBlock) return ::operator new(size);
  if (FreeBlock* block = g_FreeBlocks) {
    g_FreeBlocks = block->next;
    return block;
  }
  return ::operator new(kActionBlock);
}

void CUnitAction::operator delete(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (!kKeepBlocks || size > kActionBlock) {
    ::operator delete(block);
    return;
  }
  g_FreeBlocks = ::new (block) FreeBlock{g_FreeBlocks};
}

uint32_t GetLastActionSerial() {
  return g_LastSerial;
}

CUnitAction::CUnitAction() : m_Serial(++g_LastSerial) {}

void CUnitAction::Start(CAIBaseInterface* owner) {
  m_Owner = owner;
  m_Unit = dynamic_cast<CVNUnit*>(owner);
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr && level->GetHUD() != nullptr) level->GetHUD()->m_UnitPanelRefresh = 1;
}

C3DVector CUnitAction::StandOffPoint(const C3DVector& target, float distance) const {
  C3DVector direction(1.0f, 0.0f, 0.0f);
  if (m_Unit != nullptr) {
    direction = m_Unit->GetPosition() - target;
    direction.z = 0.0f;
    direction.Normalize();
  }
  return target + direction * distance;
}

bool CUnitAction::Play(const char* animation) {
  return m_Unit != nullptr && m_Unit->PlayAnimation(animation, true, 0.2f, 1.0f, 0, 0.05f);
}

bool CUnitAction::AnimationFinished() const {
  return m_Unit == nullptr || m_Unit->IsAnimationFinished();
}
