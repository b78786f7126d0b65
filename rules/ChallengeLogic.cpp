/*
 * Drives a challenge as a state machine stepped by Tick. Entering a stage builds its script, the
 * script runs to its end, and then TestTransitions picks the next stage by writing m_StageIndex
 * and m_State, which the next Tick acts on. m_Stage and the running script both refer into the
 * challenge value, so the script must be dropped before that value is released; Restart and the
 * destructor keep that order.
 */
#include "rules/ChallengeLogic.h"

#include <cstdio>

#include "core/diag/DebugSwitches.h"
#include "core/params/ParamManager.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/cutscene/CutScene.h"
#include "framework/input/UIInputEvent.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/AIManager.h"
#include "units/HUDInterface.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

constexpr float kTransitionPeriod = 1.0f;
constexpr float kWarningHoldBack = 10.0f;
constexpr uint8_t kModifierBits = 0x7;

// A world of another class, or none at all, makes the cast null and nothing happens.
void RestartRandom() {
  if (auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld())) world->ResetRandom();
}

void ShowLine(const char* text) {
  if (CMessageManager* messages = CMessageManager::GetInstance()) messages->AddMessage(text, 0);
}

}  // namespace

// Takes over ownership: release() empties the handle, and from here on ReleaseChallenge has to
// free the value.
CChallengeLogic::CChallengeLogic(const char* fileName, ChallengeDef challenge)
    : m_FileName(fileName != nullptr ? fileName : ""), m_Challenge(challenge.release()) {
  RestartRandom();
  if (m_Challenge == nullptr) m_State = kFinished;
}

CChallengeLogic::~CChallengeLogic() {
  // The running script refers into the challenge value; it goes first.
  SetActionScript(nullptr, true);
  ReleaseChallenge();
}

// Overwrites m_Challenge without freeing it, so ReleaseChallenge has to run first, as it does in
// Restart.
bool CChallengeLogic::ReadChallenge() {
  CParamManager* manager = GetParamManager();
  CParamDef* type = RegisterChallengeTypes();
  if (manager == nullptr || type == nullptr || m_FileName.empty()) return false;
  // The loader reports a file that cannot be opened.
  m_Challenge = static_cast<ChallengeRecord*>(manager->LoadParamFile(type, m_FileName.c_str(), false));
  return m_Challenge != nullptr;
}

void CChallengeLogic::ReleaseChallenge() {
  if (m_Challenge == nullptr) return;
  void* value = m_Challenge;
  if (CParamDef* type = RegisterChallengeTypes()) type->ReleaseParamValue(&value);
  m_Challenge = nullptr;
  // Pointed into the value just released.
  m_Stage = nullptr;
}

// A held tick returns before any timer moves, so the script, the stage time and the elapsed time
// stop together, and a pending wind change waits until play goes on.
void CChallengeLogic::Tick(float seconds) {
  CVarnholtLevel* level = GetVarnholtLevel();
  CGameLogic* rules = level != nullptr ? level->GetGameLogic() : nullptr;
  // Held with the rest of play: while halted, and while a page or menu
  // pauses the game.
  if ((rules != nullptr && (rules->IsHalted() || rules->IsPaused())) || CCutScene::IsAnyRunning()) return;
  const uint32_t stages = GetNumStages(m_Challenge);
  // Covers a missing challenge as well as one without stages, since both count 0 stages. The two
  // timers below still run once the challenge is finished.
  if (m_Challenge == nullptr || m_StageIndex >= stages) m_State = kFinished;
  m_WarningTimer += seconds;
  m_ElapsedSeconds += seconds;

  CGameWorld* world = GetGameWorld();
  if (CWindController* weather = world != nullptr ? world->GetWeather() : nullptr) {
    if (weather->m_WeatherChanged && m_WarningTimer > kWarningHoldBack && level != nullptr &&
        level->GetHUD() != nullptr) {
      level->GetHUD()->AddMessage("Warning:  The wind is shifting.");
    }
    // Cleared even when no warning was shown. m_WarningTimer restarts with each stage and must
    // pass 10 seconds, so a shift 4 seconds into a stage is dropped, not announced later.
    weather->m_WeatherChanged = false;
  }

  // The early cases fall through, so a single tick can go from kBegin to the first update of the
  // stage's script.
  switch (m_State) {
    case kBegin:
      m_StageIndex = 0;
      m_State = kEnterStage;
      [[fallthrough]];
    case kEnterStage:
      m_WarningTimer = 0.0f;
      m_ForcedIndex = 0;
      m_StageTimer = 0.0f;
      if (m_StageIndex >= stages) {
        m_State = kFinished;
        return;
      }
      m_State = kStartScript;
      m_Stage = GetStage(m_Challenge, m_StageIndex);
      [[fallthrough]];
    case kStartScript: {
      CAIManager* manager = GetWorldAIManager();
      std::unique_ptr<CAIActionScript> script =
          manager != nullptr && m_Stage != nullptr ? manager->CreateScript(m_Stage->Action) : nullptr;
      if (script == nullptr) {
        SetActionScript(nullptr, true);
        m_State = kTestTransitions;
        return;
      }
      SetActionScript(std::move(script), true);
      m_State = kScriptRunning;
      [[fallthrough]];
    }
    case kScriptRunning:
      // The finished script stays current until the next stage replaces it.
      if (CAIActionScript* script = GetActionScript(); script == nullptr || script->Update(seconds)) {
        m_State = kTestTransitions;
      }
      return;
    case kTestTransitions:
      m_TransitionTimer += seconds;
      // Advances only in this state, so the stage time the predicates see starts when the script
      // has finished, not when the stage is entered.
      m_StageTimer += seconds;
      // The comparison is strict and the timer restarts from 0: ticks of 0.25 reach 1.0 on the
      // fourth and run the test on the fifth, at 1.25.
      if (m_TransitionTimer > kTransitionPeriod) {
        m_TransitionTimer = 0.0f;
        TestTransitions();
      }
      return;
    default:
      return;
  }
}

// Only records the decision: m_Stage stays as it is until the next Tick enters the new stage, so
// the loop reads one list throughout. If transitions to stage 2 and then to stage 3 both pass,
// stage 3 is entered.
void CChallengeLogic::TestTransitions() {
  CAIManager* manager = GetWorldAIManager();
  const uint32_t stages = GetNumStages(m_Challenge);
  const StageRecord* stage = m_Stage;
  const uint32_t count = GetNumTransitions(stage);
  // Every transition is tested: the last one that passes decides.
  for (uint32_t i = 0; i < count; ++i) {
    const StageTransitionRecord* transition = GetTransition(stage, i);
    if (transition == nullptr) continue;
    // Without a manager the condition counts as 0 and fails.
    const float value = manager != nullptr ? manager->EvaluatePredicate(transition->Condition, this) : 0.0f;
    bool passes = false;
    if (m_Forced && i == m_ForcedIndex) {
      char line[64];
      std::snprintf(line, sizeof(line), "Forcing Stage Transition %d!", int(i));
      ShowLine(line);
      passes = true;
    } else {
      passes = value > 0.0f;
    }
    if (!passes) continue;
    // The cast turns a negative target into a huge index: -1 becomes 4294967295, which lies past
    // the last stage and ends the challenge.
    m_StageIndex = uint32_t(transition->TargetStage);
    if (m_StageIndex < stages) {
      m_State = kEnterStage;
      if (DebugSwitches::EngineDiagnostics) {
        const StageRecord* next = GetStage(m_Challenge, m_StageIndex);
        char line[256];
        std::snprintf(line, sizeof(line), "Advancing to stage %d: %s\n", int(m_StageIndex),
                      next != nullptr && next->Name != nullptr ? next->Name : "");
        ShowLine(line);
      }
    } else {
      m_State = kFinished;
    }
  }
}

void CChallengeLogic::HandleInput(UIInputEvent& event) {
  if (event.control != kControlForceTransition || !DebugSwitches::CheatsEnabled) return;
  const uint32_t count = GetNumTransitions(m_Stage);
  if (count == 0) return;
  // With a modifier held the press only steps the choice: with three transitions it goes 0, 1, 2
  // and back to 0.
  if ((event.flags & kModifierBits) != 0) {
    m_ForcedIndex = m_ForcedIndex + 1 < count ? m_ForcedIndex + 1 : 0;
  } else {
    m_Forced = true;
  }
}

void CChallengeLogic::Restart(bool reload) {
  CVarnholtLevel* level = GetVarnholtLevel();
  CGameWorld* world = GetGameWorld();
  if (level != nullptr && world != nullptr) {
    for (uint32_t id : level->GetUnitList()) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit == nullptr) continue;
      // Its end must leave the purchase pools alone.
      unit->m_PoolFlag = 0;
      unit->MarkDead();
    }
    for (uint32_t id : level->GetStructureList()) {
      CVNStructure* structure = CUnitLevel::GetStructure(id);
      if (structure == nullptr) continue;
      if (structure->m_PlacedInPlay != 0) {
        structure->MarkDead();
      } else {
        structure->Restart();
      }
    }
    if (CWindController* weather = world->GetWeather()) weather->Reset();
    if (CGameLogic* rules = level->GetGameLogic()) rules->Reset();
    if (CFireMatrix* fire = level->GetFire()) fire->Reset(false);
    if (level->GetHUD() != nullptr) level->GetHUD()->Reset();
  }
  // Dropped before a reload releases the value it refers into.
  SetActionScript(nullptr, true);
  m_State = kBegin;
  m_StageIndex = 0;
  m_Stage = nullptr;
  m_TransitionTimer = m_StageTimer = m_WarningTimer = m_ElapsedSeconds = 0.0f;
  m_Forced = false;
  m_ForcedIndex = 0;
  RestartRandom();
  if (reload) {
    ReleaseChallenge();
    if (!ReadChallenge()) m_State = kFinished;
  }
}

// Stages are searched in order and the first match wins; a list is searched one level deep. The
// result is borrowed from the challenge value, so it must not be used after a reload.
void* CChallengeLogic::GetResultsParams() const {
  CAIManager* manager = GetWorldAIManager();
  if (m_Challenge == nullptr || manager == nullptr) return nullptr;
  const int32_t results = manager->FindScriptType("Results");
  const int32_t list = manager->FindScriptType("List of Actions");
  for (uint32_t i = 0; i < GetNumStages(m_Challenge); ++i) {
    const StageRecord* stage = GetStage(m_Challenge, i);
    if (stage == nullptr) continue;
    if (results >= 0 && stage->Action.m_Kind == results) return stage->Action.m_Data;
    if (list >= 0 && stage->Action.m_Kind == list && stage->Action.m_Data != nullptr) {
      // A list's value is a vector of script references.
      const auto* entries = static_cast<const ParamVectorValue*>(stage->Action.m_Data);
      const uint8_t* elements = CVectorParamDef::GetElements(entries);
      const uint32_t count = elements != nullptr ? CVectorParamDef::GetCount(entries) : 0;
      for (uint32_t e = 0; e < count; ++e) {
        const auto entry = LoadBlock<ScriptRef>(elements + size_t(e) * sizeof(ScriptRef));
        if (entry.m_Kind == results) return entry.m_Data;
      }
    }
  }
  return nullptr;
}
