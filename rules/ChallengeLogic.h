#pragma once
// Runs one challenge while its level is played: it starts a stage's action
// script, waits for it to finish, then tests the stage's transitions once a
// second and moves to the stage the last passing one names, until a
// transition leads past the last stage. It is a layer on the world's stack
// (created last by the level) and the owner interface of the stage scripts;
// the predicates of the transitions receive it as their context.

#include <cstdint>
#include <string>

#include "framework/body/AIBaseInterface.h"
#include "framework/world/GameActionLayer.h"
#include "rules/ChallengeTypes.h"


// The key-binding control that forces a transition (cheats only).
inline constexpr int32_t kControlForceTransition = 67;

class CChallengeLogic : public CGameActionLayer, public CAIBaseInterface {
 public:
  enum ChallengeState : int32_t {
    kBegin = 0,
    kEnterStage = 1,
    kStartScript = 2,
    kScriptRunning = 3,
    kTestTransitions = 4,
    kFinished = 5,
  };

  // Runs the challenge read from the file; none (the logic is finished at
  // once) when the file was not a challenge.
  CChallengeLogic(const char* fileName, ChallengeDef challenge);
  ~CChallengeLogic() override;
  const char* GetName() override { return "ChallengeLogic"; }

  void OnAddToWorld(bool active) override { (void)active; }
  void Tick(float seconds) override;
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override { (void)context, (void)lockWord; }
  void HandleInput(UIInputEvent& event) override;

  // Starts the challenge again from stage 0 (the units made and the
  // structures placed in play go; the scenario's structures are put back);
  // with reload the file is read again.
  void Restart(bool reload);
  // The "ResultsParams" value of the challenge's "Results" stage (or the
  // first one inside a "List of Actions"); null when there is none.
  void* GetResultsParams() const;

  int32_t GetState() const { return m_State; }
  uint32_t GetStageIndex() const { return m_StageIndex; }
  float GetStageTimer() const { return m_StageTimer; }
  // Seconds of play since the challenge (re)started; the display shows them
  // as day and hour.
  float GetElapsedSeconds() const { return m_ElapsedSeconds; }
  const ChallengeRecord* GetChallenge() const { return m_Challenge; }
  const std::string& GetFileName() const { return m_FileName; }
  bool IsForced() const { return m_Forced; }

 private:
  bool ReadChallenge();
  void ReleaseChallenge();
  void TestTransitions();

  std::string m_FileName;
  ChallengeRecord* m_Challenge = nullptr;
  int32_t m_State = kBegin;
  uint32_t m_StageIndex = 0;
  const StageRecord* m_Stage = nullptr;
  float m_TransitionTimer = 0.0f;
  float m_StageTimer = 0.0f;
  bool m_Forced = false;
  uint32_t m_ForcedIndex = 0;
  float m_WarningTimer = 0.0f;
  float m_ElapsedSeconds = 0.0f;
};
