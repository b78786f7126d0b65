#pragma once
// The screen that ends a scenario. A challenge shows its end message and
// whether the player passed; an instant-action scenario reveals its score
// measure by measure, each bar growing a frame at a time with a rising note,
// then the previous best and the new score. Quit goes back to the scenario
// lists, retry restarts the challenge, continue plays on.

#include <cstdint>
#include <string>

#include "framework/world/UIActionLayer.h"
#include "screens/ResultsScore.h"
#include "sound/ActiveSoundDesc.h"

struct ResultsParams;
class CFont;
class CUIListBox;
class CUISprite;
class CUITextField;

class CResultsScreen : public CUIActionLayer {
 public:
  static constexpr uint32_t kRevealStages = 18;
  static constexpr int kBars = 5;
  // A bar's frames, and the notes numbered by them: 0 to 20.
  static constexpr int kBarFrames = 21;

  // The record stays the script's. Sets normal game speed.
  explicit CResultsScreen(const ResultsParams* params);
  const char* GetName() override { return "ResultsScreen"; }

  // Builds the screen, computes the score, records an instant-action best.
  void OnAddToWorld(bool active) override;
  // The widgets, then the reveal (instant action), then the buttons.
  void Tick(float seconds) override;
  // Input control 5 finishes the reveal at the next tick.
  void HandleInput(UIInputEvent& event) override;

  bool IsChallenge() const { return m_Challenge != 0; }
  uint32_t GetRevealStage() const { return m_Stage; }
  float GetRevealInterval() const { return m_Interval; }
  const CResultsScore& GetScore() const { return m_Score; }
  float GetPreviousBest() const { return m_PreviousBest; }
  CUISprite* GetBar(int i) const { return i >= 0 && i < kBars ? m_Bars[i] : nullptr; }
  CUIListBox* GetMeasures() const { return m_Measures; }
  CUIListBox* GetScores() const { return m_Scores; }
  CUITextField* GetMessage() const { return m_Message; }
  CUITextField* GetPreviousBestField() const { return m_PreviousBestField; }
  CUITextField* GetScoreField() const { return m_ScoreField; }
  uint32_t GetShownLifeIcons() const { return m_LifeIcons; }
  uint32_t GetShownBuildingIcons() const { return m_BuildingIcons; }

 private:
  void Build();
  void BuildIcons();
  void RecordBestScore();
  void RunStage(uint32_t stage);
  // A bar's step; true when the stage repeats (the bar is still growing).
  bool RunBarStage(int bar, float ratio, float weight, const char* label, const char* tail);
  void AddMeasure(const char* label, const char* tail);
  void AddScoreEntry(float weight, float score);
  // The note of a bar frame (-1 when its sound is missing).
  SoundId BarNote(int frame);
  void Continue();
  void Quit();

  const ResultsParams* m_Params;
  uint8_t m_Challenge = 0;
  uint32_t m_Stage = 0;
  float m_Timer = 0.0f;
  float m_Interval = 0.5f;
  CResultsScore m_Score;
  float m_PreviousBest = -999.0f;
  CFont* m_Font = nullptr;
  CUISprite* m_Bars[kBars] = {};
  CUIListBox* m_Measures = nullptr;
  CUIListBox* m_Scores = nullptr;
  CUITextField* m_Message = nullptr;
  CUITextField* m_PreviousBestField = nullptr;
  CUITextField* m_ScoreField = nullptr;
  uint32_t m_LifeIcons = 0;
  uint32_t m_BuildingIcons = 0;
  int32_t m_IconOrigin[2] = {0, 0};
  // Registered and made ready with the screen, so that the reveal's notes
  // play without a look-up, a file read or a new buffer.
  SoundId m_BarNotes[kBarFrames];
};
