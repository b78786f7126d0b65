#pragma once
// The objective panel of a challenge: the challenge's name and an objective
// text in a draggable panel over the running game, which stops the level
// until the player closes it. Opened without a text it shows the last
// objective again.

#include <string>

#include "framework/world/UIDragableElement.h"

class CUIListBox;

class CObjectiveScreen : public CUIDragableElement {
 public:
  // A null text shows the last objective text; any other replaces it.
  explicit CObjectiveScreen(const char* text);
  const char* GetName() override { return "ObjectiveScreen"; }
  void Tick(float seconds) override;

  CUIListBox* GetTitleList() const { return m_Title; }
  CUIListBox* GetObjectiveList() const { return m_Objective; }

  // The objective text of the last screen opened with one; empty at start.
  static const std::string& GetLastObjective();
  static void ForgetLastObjective();

 private:
  CUIListBox* m_Title = nullptr;
  CUIListBox* m_Objective = nullptr;
};
