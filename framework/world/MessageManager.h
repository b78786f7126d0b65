#pragma once
// The on-screen message list: short texts over everything else. Its text
// fields arrive with the player interface; so far it keeps the lines it is
// given so callers and tests can see them.

#include <string>
#include <vector>

#include "framework/world/UIActionLayer.h"

class CMessageManager : public CUIActionLayer {
 public:
  CMessageManager();
  ~CMessageManager() override;
  const char* GetName() override { return "MessageManager"; }

  void AddMessage(const char* text, int index);
  void ResetLine(int index);
  void ResetAllLines();
  // Deletes every field; the next message lays the default ones out again.
  void Clear();
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  const char* GetLine(int index) const;

  // The process-wide message manager: the first one made while none exists.
  static CMessageManager* GetInstance();

  uint8_t m_Flag = 1;

 private:
  std::vector<std::string> m_Lines;
};
