#pragma once
// The push and toggle button of a 3D screen. Its look is its mesh, driven by
// a named sequence for every look and for every change between two looks;
// a second control (the joint's "ParentID") may play sequences of its own
// as the button changes. Four sounds come from the screen's sound file. A
// click toggles the selection; owners read it with IsSelected and reset it
// with SetSelected.

#include <cstdint>
#include <string>

#include "core/ui3d/3DUIElement.h"

class C3DUIButton : public C3DUIElement {
 public:
  // The six looks a state shows.
  enum Phase : int { kHidden, kDisabled, kNormal, kOver, kSelected, kSelectedOver, kPhaseCount };

  C3DUIButton();
  ~C3DUIButton() override;

  const char* GetTypeName() const override { return "Button"; }
  // "ID" and "ParentID"; "state" = selected or hidden starts the button so,
  // without sounds or transitions; the parent's sequences per look.
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  void SetSelected(bool selected) override;
  void SetState(int state) override;
  void HandleInput(UIInputEvent* event) override;
  void Animate(float dt) override;
  // Starts in state 1 with "Normal_idle".
  void ReadCollision(CMeshInstance* node) override;

  // With effects the change between the looks plays and the sounds sound;
  // without, the new look's final pose shows at once, silently.
  void ChangeState(int state, bool effects);

  // Each registers the sound in the resource table; false when it is not
  // there.
  bool SetSelectSound(const char* name, bool loop);
  bool SetOverSound(const char* name, bool loop);
  bool SetLeaveSound(const char* name);
  bool SetDeselectSound(const char* name);

  static Phase PhaseOf(int state);
  int32_t GetSelectSoundId() const { return m_SelectSoundId; }
  int32_t GetOverSoundId() const { return m_OverSoundId; }
  int32_t GetLeaveSoundId() const { return m_LeaveSoundId; }
  int32_t GetDeselectSoundId() const { return m_DeselectSoundId; }
  // The idle sequence to start when the running change ends; null when none.
  const char* GetPendingIdle() const { return m_PendingIdle; }
  const std::string& GetParentAnimation(Phase phase) const { return m_ParentAnimations[phase]; }

 private:
  void StopLooping(int32_t& handle, bool loop);
  // Waiting for the idle after leaving a hidden or disabled look: the mouse
  // is not read meanwhile.
  bool IsWaiting() const { return m_PendingIdle != nullptr && m_PreviousInactive; }

  bool m_SelectLoop = false;
  std::string m_SelectSound;
  int32_t m_SelectSoundId = -1;
  int32_t m_SelectHandle = -1;
  bool m_OverLoop = false;
  std::string m_OverSound;
  int32_t m_OverSoundId = -1;
  int32_t m_OverHandle = -1;
  int32_t m_LeaveSoundId = -1;
  std::string m_LeaveSound;
  int32_t m_DeselectSoundId = -1;
  std::string m_DeselectSound;
  const char* m_PendingIdle = nullptr;
  std::string m_ParentAnimations[kPhaseCount];
  int m_PreviousState = kStateNormal;
  bool m_PreviousInactive = false;
};
