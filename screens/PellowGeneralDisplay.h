#pragma once
// The pages of one of the mascot's topics, turned with Prev and Next; Back
// returns to the menu the topic came from.

#include "screens/PellowScreen.h"

class CPellowGeneralDisplay : public CPellowScreen {
 public:
  enum ButtonId { kPrev = 0, kNext = 1, kBack = 2 };

  explicit CPellowGeneralDisplay(int32_t topic) : m_Topic(topic) {}

  const char* GetName() override { return "PellowGeneralDisplay"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  CSprite* GetPage() const override { return m_Page; }
  int32_t GetTopic() const { return m_Topic; }

  // The sprite whose frames are the topic's pages; "History" for a number
  // that is no topic.
  static const char* TopicSprite(int32_t topic);

 private:
  int32_t m_Topic = kTopicHistory;
  CSprite* m_Page = nullptr;
};
