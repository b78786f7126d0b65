/*
 * Builds a page's widgets from the sprites of its layout and hands control to the next page.
 * LoadLayout comes first, because the widgets' sprites are made from m_ArtSet; AddBackground
 * follows, because AddPicture and AddButton read the origin it sets and widgets already added are
 * not moved. m_UIManager owns the widgets, and the returned pointers only refer to them.
 */
#include "screens/ShellScreen.h"

#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

void CShellScreen::HandleInput(UIInputEvent& event) {
  const int32_t c = event.control;
  const bool mouse =
      c == kRawMouseLeftDown || c == kRawMouseLeftUp || c == kRawMouseDrag || c == kRawMouseMove;
  // Key events pass from the start; mouse events are dropped while the tick count is 0 or 1.
  if (mouse && GetTicksSeen() < 2) return;
  CUIActionLayer::HandleInput(event);
}

SoundId CShellScreen::RegisterSound(const char* path) {
  CResourceTable* resources = GetResourceTable();
  return resources != nullptr ? resources->Register(path) : -1;
}

void CShellScreen::LoadLayout(const char* path) {
  m_ArtSet->Load(path, false);
}

CUISprite* CShellScreen::AddBackground(const char* sprite, int32_t id) {
  CGameWorld* world = GetGameWorld();
  const int width = world != nullptr ? world->GetScreenWidth() : 0;
  const int height = world != nullptr ? world->GetScreenHeight() : 0;
  CSprite* picture = m_ArtSet->CreateSprite(sprite);
  // An 800x600 screen and a 640x480 picture give the origin (80, 60); a picture larger than the
  // screen gives a negative one. Without a picture the origin is (0, 0).
  m_Ox = picture != nullptr ? (width - picture->GetWidth()) / 2 : 0;
  m_Oy = picture != nullptr ? (height - picture->GetHeight()) / 2 : 0;
  if (picture == nullptr) return nullptr;
  return m_UIManager->AddElement(std::make_unique<CUISprite>(id, picture, m_Ox, m_Oy));
}

CUISprite* CShellScreen::AddPicture(const char* sprite, int32_t x, int32_t y, int32_t id) {
  CSprite* picture = m_ArtSet->CreateSprite(sprite);
  if (picture == nullptr) return nullptr;
  return m_UIManager->AddElement(std::make_unique<CUISprite>(id, picture, m_Ox + x, m_Oy + y));
}

CUIButton* CShellScreen::AddButton(int32_t id, const char* sprite, bool atOrigin, int hotKey, SoundId click,
                                   SoundId rollover) {
  CSprite* picture = m_ArtSet->CreateSprite(sprite);
  if (picture == nullptr) return nullptr;
  return m_UIManager->AddElement(std::make_unique<CUIButton>(id, picture, atOrigin ? m_Ox : 0,
                                                             atOrigin ? m_Oy : 0, hotKey, click, rollover));
}

int32_t CShellScreen::TakeClickedId() {
  const int32_t id = m_UIManager->GetClickedId();
  // Leaving the clicked state keeps the next call from reporting the same click again.
  if (id != -1) m_UIManager->SetStateIfId(id, kUIOver);
  return id;
}

void CShellScreen::SwitchTo(std::unique_ptr<CGameActionLayer> next) {
  // This page dies even when next is null. Without a world, next keeps the new page and destroys
  // it on return.
  MarkDead();
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && next != nullptr) world->AddLayer(next.release());
}
