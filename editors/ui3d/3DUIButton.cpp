/*
 * Drives a button whose states are shown by mesh sequences and accompanied by sounds. Animate
 * polls the mouse for hovering and pressing, HandleInput toggles the selection on a left release,
 * and both change state through SetState. ChangeState does the work: it maps the old and new
 * states to looks (phases), plays the sequence between them, animates a parent control and then
 * handles the sounds. With effects on, the new look's idle waits in m_PendingIdle until Animate
 * sees the change finished.
 */
#include "editors/ui3d/3DUIButton.h"

#include <strings.h>

#include "core/resources/ResourceTable.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UISequence.h"
#include "render/scene/MeshInstance.h"
#include "ui/UIInputEvent.h"

namespace {

// Indexed by phase, so the order must follow the Phase enum.
constexpr const char* kIdleNames[C3DUIButton::kPhaseCount] = {
    "Hidden_idle", "Disabled_idle", "Normal_idle", "Over_idle", "Selected_idle", "SelectedOver_idle"};

// The sequence of the change between two looks; null where none applies.
const char* TransitionName(C3DUIButton::Phase from, C3DUIButton::Phase to) {
  using P = C3DUIButton::Phase;
  // Hiding and showing are settled before the disabled check, so they have a sequence from or to a
  // disabled look too.
  if (to == P::kHidden) return from == P::kHidden ? nullptr : "Hide";
  if (from == P::kHidden) return "Unhide";
  // Besides looks that have no change between them, this turns away the phases that the table
  // below has no row or column for.
  if (from == to || from == P::kDisabled || to == P::kDisabled) return nullptr;
  static constexpr const char* kNames[4][4] = {
      // to: Normal, Over, Selected, SelectedOver
      {nullptr, "Normal_Over", "Normal_Selected", "Normal_SelectedOver"},
      {"Over_Normal", nullptr, "Over_Selected", "Over_SelectedOver"},
      {"Selected_Normal", "Selected_Over", nullptr, "Selected_SelectedOver"},
      {"SelectedOver_Normal", "SelectedOver_Over", "SelectedOver_Selected", nullptr},
  };
  // Counting starts at kNormal: kOver to kSelected is row 1, column 2, "Over_Selected". The four
  // phases must therefore stay consecutive and in this order.
  return kNames[from - P::kNormal][to - P::kNormal];
}

// The name is kept even when there is no resource table; the id is then -1, as it is for a null
// name.
int32_t RegisterSound(const char* name, std::string& kept) {
  kept = name != nullptr ? name : "";
  CResourceTable* table = GetResourceTable();
  return table != nullptr && name != nullptr ? table->Register(name) : -1;
}

}  // namespace

C3DUIButton::C3DUIButton() {
  // The button hides and shows itself through its own sequences.
  m_HideWithState0 = false;
}

C3DUIButton::~C3DUIButton() {
  // A looping sound would otherwise play on after its button is gone.
  StopLooping(m_SelectHandle, m_SelectLoop);
  StopLooping(m_OverHandle, m_OverLoop);
}

C3DUIButton::Phase C3DUIButton::PhaseOf(int state) {
  // Indexed by state, so the order must follow the state constants. Several states share a look:
  // entries 2 and 4 are both kOver, so a change between them has no transition and goes straight
  // to the idle. A state out of range looks normal.
  static constexpr Phase kPhases[] = {kHidden, kNormal, kOver,     kSelectedOver, kOver,
                                      kSelected, kSelectedOver, kDisabled, kDisabled};
  return state >= 0 && state <= kStateDisabledOver ? kPhases[state] : kNormal;
}

void C3DUIButton::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIElement::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  std::string value;
  if (GetJointProperty(properties, "state", &value)) {
    if (strcasecmp(value.c_str(), "selected") == 0) {
      // Starting states are set without effects: the final look appears at once and no sound
      // plays.
      ChangeState(kStateSelected, false);
    } else if (strcasecmp(value.c_str(), "hidden") == 0) {
      ChangeState(kStateHidden, false);
    }
  }
  static constexpr struct {
    const char* key;
    Phase phase;
  } kParentKeys[] = {{"ParentNormal", kNormal},
                     {"ParentHidden", kHidden},
                     {"ParentOver", kOver},
                     {"ParentSelected", kSelected},
                     {"ParentSelectedOver", kSelectedOver}};
  // These name animations that the parent plays when this button enters the given look; there is
  // no key for the disabled look.
  for (const auto& entry : kParentKeys)
    if (GetJointProperty(properties, entry.key, &value)) m_ParentAnimations[entry.phase] = value;
}

void C3DUIButton::ReadCollision(CMeshInstance* node) {
  C3DUIElement::ReadCollision(node);
  // The state is set directly, not through ChangeState, so reading a node plays no transition or
  // sound.
  m_State = kStateNormal;
  PlayAnimationByName("Normal_idle");
}

void C3DUIButton::SetState(int state) {
  ChangeState(state, true);
}

void C3DUIButton::SetSelected(bool selected) {
  // Hovering survives the change: selecting from kStateOver gives kStateSelectedOver, not
  // kStateSelected.
  const bool over = m_State == kStateOver || m_State == kStateSelectedOver || m_State == kStateDisabledOver;
  if (selected) {
    SetState(over ? kStateSelectedOver : kStateSelected);
  } else {
    SetState(over ? kStateOver : kStateNormal);
  }
}

void C3DUIButton::StopLooping(int32_t& handle, bool loop) {
  // A one-shot sound is left to play out, and -1 means that there is nothing to stop.
  if (!loop || handle == -1) return;
  StopControlSound(handle);
  handle = -1;
}

void C3DUIButton::ChangeState(int state, bool effects) {
  // Setting the present state again does nothing, so sequences and sounds do not restart when a
  // caller repeats it.
  if (state == m_State) return;
  // What is needed of the old state has to be read before m_State is overwritten below.
  const bool wasSelected = IsSelected();
  m_PreviousState = m_State;
  m_PreviousInactive = IsInactive();
  const Phase oldPhase = PhaseOf(m_State);
  const Phase newPhase = PhaseOf(state);
  const char* transition = TransitionName(oldPhase, newPhase);
  m_State = state;
  m_PendingIdle = kIdleNames[newPhase];

  const std::string& parentAnimation = m_ParentAnimations[newPhase];
  if (!m_ParentId.empty() && !parentAnimation.empty() && m_Parent != nullptr) {
    C3DUIManager* manager = m_Parent->GetManager();
    // With a manager the parent is looked for in the whole screen, otherwise only below the direct
    // container.
    const CBaseUIContainer* searched = manager != nullptr ? static_cast<CBaseUIContainer*>(manager) : m_Parent;
    if (C3DUIElement* parent = searched->FindChild(m_ParentId.c_str()))
      parent->PlayAnimationByName(parentAnimation.c_str());
  }

  bool played = false;
  if (m_Node == nullptr || m_Node->GetSequenceTable() == nullptr) {
    // Nothing will play, so nothing is waited for: a mesh without sequences
    // would otherwise ignore the mouse for good after being shown again.
    m_PendingIdle = nullptr;
  } else {
    const AnimSequenceRecord* change = transition != nullptr ? FindUISequence(m_Node, transition) : nullptr;
    // The idle starts in this call unless a change is played with effects; that change has to
    // finish first.
    bool idleNext = true;
    if (change != nullptr) {
      played = true;
      if (effects) {
        // The idle follows when the change has played (Animate).
        PlayUISequence(m_Node, change, 0.0f, 1.0f);
        idleNext = false;
      } else {
        // The change's final pose at once.
        PlayUISequence(m_Node, change, change->m_Length, 0.0f);
      }
    }
    if (idleNext && m_PendingIdle != nullptr) {
      const AnimSequenceRecord* idle = FindUISequence(m_Node, m_PendingIdle);
      played = played || idle != nullptr;
      // The idle is dealt with here, so nothing is left for Animate to wait for.
      m_PendingIdle = nullptr;
      if (idle != nullptr) PlayUISequence(m_Node, idle, 0.0f, 1.0f);
    }
  }

  // A mesh without hiding sequences is hidden directly.
  if (!played && newPhase == kHidden) {
    Hide(nullptr);
  } else if (m_Hidden && newPhase != kHidden) {
    // This applies even when an "Unhide" sequence plays, since a button that was hidden directly
    // would not be seen playing it.
    Show(nullptr);
  }

  if (!effects) return;
  const bool nowSelected = IsSelected();
  if (state == kStateOver) {
    // The old loop is stopped before its handle is overwritten, as it could not be stopped
    // afterwards.
    StopLooping(m_OverHandle, m_OverLoop);
    // Deselecting under the mouse also ends in kStateOver; the mouse did not just arrive, so a
    // one-shot sound is skipped, while a loop has to start again.
    if (!wasSelected || m_OverLoop) m_OverHandle = PlayControlSound(m_OverSoundId, m_OverLoop);
  } else if (m_PreviousState == kStateOver) {
    StopLooping(m_OverHandle, m_OverLoop);
    // A press is no leave.
    if (!nowSelected && state != kStateDown) PlayControlSound(m_LeaveSoundId, false);
  }
  // The select and deselect sounds play only when the selection really changes, not on moves
  // between two selected states.
  if (nowSelected && !wasSelected) {
    StopLooping(m_SelectHandle, m_SelectLoop);
    m_SelectHandle = PlayControlSound(m_SelectSoundId, m_SelectLoop);
  } else if (!nowSelected) {
    StopLooping(m_SelectHandle, m_SelectLoop);
    if (wasSelected) PlayControlSound(m_DeselectSoundId, false);
  }
}

void C3DUIButton::Animate(float dt) {
  // This runs before the checks below, so a button disabled during a change still ends in its
  // idle.
  if (m_PendingIdle != nullptr && IsUISequenceFinished(m_Node)) {
    PlayAnimationByName(m_PendingIdle);
    m_PendingIdle = nullptr;
  }
  if (!m_Enabled || IsInactive() || IsWaiting()) return;
  C3DUIElement::Animate(dt);

  int32_t x = 0, y = 0;
  bool down = false;
  ReadUIMouse(x, y, down);
  const bool hit = HitTest(x, y);
  switch (m_State) {
    case kStateNormal:
      // A mouse that arrives with its button already held goes straight to the pressed state.
      if (hit) SetState(down ? kStateDown : kStateOver);
      break;
    case kStateOver:
      if (!hit) {
        SetState(kStateNormal);
      } else if (down) {
        SetState(kStateDown);
      }
      break;
    case kStateDown:
      if (!hit) {
        // Dragged off: the press is given up without a leave.
        StopLooping(m_OverHandle, m_OverLoop);
        StopLooping(m_SelectHandle, m_SelectLoop);
        SetState(kStateNormal);
      }
      break;
    case kStateDownSelected:
      // Dragging off a selected button gives up the press and keeps the selection.
      if (!hit) SetState(kStateSelected);
      break;
    case kStateSelected:
      if (hit) SetState(down ? kStateDownSelected : kStateSelectedOver);
      break;
    case kStateSelectedOver:
      if (!hit) {
        SetState(kStateSelected);
      } else if (down) {
        SetState(kStateDownSelected);
      }
      break;
    case kStateDisabled:
      if (hit) SetState(kStateDisabledOver);
      break;
    case kStateDisabledOver:
      if (!hit) SetState(kStateDisabled);
      break;
    default:
      break;
  }
}

void C3DUIButton::HandleInput(UIInputEvent* event) {
  if (event == nullptr || !m_Enabled || IsInactive() || IsWaiting() || m_State == kStateDisabledOver) return;
  // Only a release over the button counts, so a press dragged off before the release toggles
  // nothing.
  if (event->control != kRawMouseLeftUp || !HitTest(int32_t(event->x), int32_t(event->y))) return;
  // The normal state is accepted too, because a quick click can be released before Animate has
  // noticed the mouse over the button.
  if (m_State == kStateNormal || m_State == kStateOver || m_State == kStateDown) {
    SetState(kStateSelectedOver);
  } else if (m_State == kStateDownSelected || m_State == kStateSelected || m_State == kStateSelectedOver) {
    SetState(kStateOver);
  }
}

bool C3DUIButton::SetSelectSound(const char* name, bool loop) {
  // The flag is stored even when the sound gets no id; the result tells only whether there is one.
  m_SelectLoop = loop;
  m_SelectSoundId = RegisterSound(name, m_SelectSound);
  return m_SelectSoundId != -1;
}

bool C3DUIButton::SetOverSound(const char* name, bool loop) {
  m_OverLoop = loop;
  m_OverSoundId = RegisterSound(name, m_OverSound);
  return m_OverSoundId != -1;
}

bool C3DUIButton::SetLeaveSound(const char* name) {
  m_LeaveSoundId = RegisterSound(name, m_LeaveSound);
  return m_LeaveSoundId != -1;
}

bool C3DUIButton::SetDeselectSound(const char* name) {
  m_DeselectSoundId = RegisterSound(name, m_DeselectSound);
  return m_DeselectSoundId != -1;
}
