#pragma once
// The display's messages: the banner that slides up from the bottom edge
// and shows the queued texts one after another, and the box beside the mouse
// pointer with the game's line or the hovered widget's tooltip.

#include <cstdint>
#include <string>
#include <vector>

#include "screens/HUDShared.h"

class CArtSet;
class CUIButtonGroup;
class CUIListBox;
class CUIManager;

class CHUDMessages {
 public:
  static constexpr float kBannerSeconds = 7.0f;

  // The banner below the screen's bottom edge, and the pointer's box; the
  // box is made last, over everything else.
  void BuildBanner(CUIManager& main, CArtSet* art, bool textured);
  void BuildCursorBox(CUIManager& main, bool textured);
  // Where the banner rests once it has slid up, chosen once the display's
  // panels stand: centred on the bottom edge, unless that runs under one of
  // the taken areas (a small screen); then the lowest place clear of them
  // all, nearest the centre.
  void PlaceBanner(const std::vector<hud::Rect>& taken);
  // The banner's top edge at rest.
  int32_t GetBannerRestY() const { return m_BannerRestY; }

  void AddMessage(const char* text);
  void SetPendingCursorMessage(const char* text) { m_PendingCursorMessage = text != nullptr ? text : ""; }
  // The banner's slide and queue, then the box beside the pointer.
  void Tick(float seconds);

  CUIListBox* GetBannerText() const { return m_BannerText; }
  CUIListBox* GetCursorMessageBox() const { return m_CursorMessageBox; }
  CUIButtonGroup* GetBannerPanel() const { return m_BannerPanel; }
  const std::vector<std::string>& GetBannerQueue() const { return m_BannerQueue; }
  const std::string& GetPendingCursorMessage() const { return m_PendingCursorMessage; }

  float m_BannerTime = 0.0f;
  int32_t m_BannerSlideState = 2;  // 0 shown, 1 sliding out, 2 hidden, 3 sliding in

 private:
  void TickSlide();
  void TickBanner(float seconds);
  void UpdateCursorMessageBox();

  CUIButtonGroup* m_BannerPanel = nullptr;
  CUIListBox* m_BannerText = nullptr;
  int32_t m_BannerRestY = 0;
  std::vector<std::string> m_BannerQueue;
  std::string m_PendingCursorMessage;
  CUIListBox* m_CursorMessageBox = nullptr;
  // What the texts rewritten every tick show now; they are written again
  // only when it changes.
  std::string m_BannerShownText;
  std::string m_CursorShownText;
  int32_t m_CursorShownX = -1;
  int32_t m_CursorShownY = -1;
};
