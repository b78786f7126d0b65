#include "screens/HUDMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/input/InputMan.h"
#include "framework/world/GameWorld.h"
#include "screens/HUD.h"
#include "screens/HUDShared.h"
#include "ui/Font.h"
#include "ui/Sprite.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIElement.h"
#include "ui/UIListBox.h"
#include "ui/UISprite.h"

namespace {
constexpr int32_t kBannerTextId = 105;
constexpr int32_t kCursorBoxId = 106;
// Room left between the banner at rest and a panel beside or below it.
constexpr int32_t kBannerGap = 4;

bool Overlaps(const hud::Rect& a, const hud::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

void CHUDMessages::BuildBanner(CUIManager& main, CArtSet* art, bool textured) {
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  m_BannerTime = 0.0f;
  m_BannerSlideState = 2;
  m_BannerPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_BannerPanel->m_UseOffset = 1;
  CSprite* banner = hud::Sprite(art, "banner_popup");
  m_BannerPanel->AddElement(std::make_unique<CUISprite>(kHudBanner, banner, 0, 0));
  m_BannerPanel->m_OffsetX = (W - hud::Width(banner)) / 2;
  m_BannerPanel->m_OffsetY = H;
  m_BannerRestY = H - hud::Height(banner);
  m_BannerText = m_BannerPanel->AddElement(std::make_unique<CUIListBox>(
      kBannerTextId, hud::Font(textured, 16, 0xF1782F), nullptr, 44, 53, 378, 95, 3, 0, 0));
  m_BannerText->m_Alignment = 1;
}

void CHUDMessages::PlaceBanner(const std::vector<hud::Rect>& taken) {
  if (m_BannerPanel == nullptr) return;
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  const auto* backdrop = static_cast<CUISprite*>(m_BannerPanel->FindElement(kHudBanner));
  const int w = hud::Width(backdrop != nullptr ? backdrop->m_Sprite : nullptr);
  const int h = hud::Height(backdrop != nullptr ? backdrop->m_Sprite : nullptr);
  const int centred = (W - w) / 2;
  // Candidates stand on the bottom edge or on a taken area's top, centred or
  // against a taken area's side.
  std::vector<int> bottoms{H};
  std::vector<int> lefts{centred};
  for (const hud::Rect& r : taken) {
    bottoms.push_back(r.top - kBannerGap);
    lefts.push_back(r.right + kBannerGap);
    lefts.push_back(r.left - kBannerGap - w);
  }
  bool found = false;
  int bestX = centred, bestBottom = H;
  for (int bottom : bottoms) {
    if (bottom > H || bottom - h < 0 || (found && bottom <= bestBottom)) continue;
    for (int x : lefts) {
      if (x < 0 || x + w > W) continue;
      if (found && bottom == bestBottom && std::abs(x - centred) >= std::abs(bestX - centred)) continue;
      const hud::Rect place{x, bottom - h, x + w, bottom};
      if (std::any_of(taken.begin(), taken.end(), [&](const hud::Rect& r) { return Overlaps(place, r); }))
        continue;
      found = true;
      bestX = x;
      bestBottom = bottom;
    }
  }
  // Nowhere clear (a screen too small for the panels): the centred place.
  m_BannerPanel->m_OffsetX = bestX;
  m_BannerRestY = bestBottom - h;
}

void CHUDMessages::BuildCursorBox(CUIManager& main, bool textured) {
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  m_CursorMessageBox = main.AddElement(
      std::make_unique<CUIListBox>(kCursorBoxId, hud::Font(textured, 16, 0xF9FD81), nullptr, 0, 0, W, H, 3, 0, 0));
}

void CHUDMessages::AddMessage(const char* text) {
  m_BannerQueue.emplace_back(text != nullptr ? text : "");
}

void CHUDMessages::Tick(float seconds) {
  TickSlide();
  TickBanner(seconds);
  if (!m_PendingCursorMessage.empty()) {
    StatusText = m_PendingCursorMessage;
    m_PendingCursorMessage.clear();
  }
  UpdateCursorMessageBox();
}

void CHUDMessages::TickSlide() {
  if (m_BannerPanel == nullptr) return;
  const int H = hud::ScreenHeight();
  if (m_BannerSlideState == 1) {
    if (m_BannerPanel->m_OffsetY <= H) {
      m_BannerPanel->m_OffsetY += 10;
    } else {
      m_BannerSlideState = 2;
    }
  } else if (m_BannerSlideState == 3) {
    if (m_BannerPanel->m_OffsetY > m_BannerRestY) {
      m_BannerPanel->m_OffsetY = std::max(m_BannerPanel->m_OffsetY - 10, m_BannerRestY);
    } else {
      m_BannerSlideState = 0;
    }
  }
}

void CHUDMessages::TickBanner(float seconds) {
  const std::string* shown = nullptr;
  if (!m_BannerQueue.empty()) {
    if (m_BannerTime == 0.0f) {
      m_BannerTime = kBannerSeconds;
      if (m_BannerSlideState == 1 || m_BannerSlideState == 2) m_BannerSlideState = 3;
    } else if (m_BannerTime > 0.0f) {
      m_BannerTime -= seconds;
      shown = &m_BannerQueue.front();
    } else {
      m_BannerTime = 0.0f;
      m_BannerQueue.erase(m_BannerQueue.begin());
      if (m_BannerSlideState == 0 || m_BannerSlideState == 3) m_BannerSlideState = 1;
    }
  }
  if (m_BannerText == nullptr) return;
  // The text is written only when it changes: a message on show costs
  // nothing per tick.
  if (shown == nullptr) {
    if (m_BannerText->GetNumItems() != 0) m_BannerText->Clear();
    return;
  }
  if (m_BannerText->GetNumItems() != 0 && m_BannerShownText == *shown) return;
  m_BannerShownText = *shown;
  m_BannerText->Clear();
  m_BannerText->AddText(shown->c_str());
}

void CHUDMessages::UpdateCursorMessageBox() {
  CUIListBox* box = m_CursorMessageBox;
  if (box == nullptr) return;
  // A message of the game wins; otherwise the tooltip of the widget hovered
  // long enough shows beside the pointer.
  const std::string& shown = StatusText.empty() ? GetTooltipText() : StatusText;
  if (shown.empty()) {
    if (box->GetNumItems() != 0) box->Clear();
    m_CursorShownText.clear();
    return;
  }
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  int32_t mx = 0, my = 0;
  if (CInputMan* input = GetInputMan()) input->GetMousePosition(mx, my);
  // Placed again only when the text or the pointer moved.
  if (box->GetNumItems() != 0 && mx == m_CursorShownX && my == m_CursorShownY && shown == m_CursorShownText)
    return;
  m_CursorShownX = mx, m_CursorShownY = my;
  m_CursorShownText = shown;
  int left = mx;
  int top = std::max(my - 14, 0);
  auto place = [&]() {
    box->m_Rect[0] = left, box->m_Rect[1] = top, box->m_Rect[2] = left + W / 2, box->m_Rect[3] = top + H / 2;
    box->Clear();
    box->AddText(m_CursorShownText.c_str());
  };
  place();
  CFont* font = box->m_Font;
  int width = 0;
  for (int i = 0; i < box->GetNumItems(); ++i) {
    const char* line = box->GetItem(i);
    if (font != nullptr) width = std::max(width, font->GetTextWidth(line, int(std::strlen(line)), false));
  }
  const int lineHeight = font != nullptr ? font->GetLineHeight() : 0;
  const int height = lineHeight * (box->GetNumItems() + 2);
  if (left + width >= W) left = std::max(W - 8 - width, 0);
  // The text stands clear of the pointer and of the button under it: above
  // it, its last line two lines over the pointer, or below it by two lines
  // when the screen's top is too near; never across the pointer's row.
  top = my - height;
  if (top < 0) top = my + 2 * lineHeight;
  if (top + height >= H) top = std::max(H - height, 0);
  place();
}
