/*
 * Supplies the display's panels with sprites, buttons, fonts, strings and sound ids, and writes
 * text into their widgets. Lookups that go through the game world or an art set fall back to a
 * neutral value when it is absent: null, zero, -1, or a screen of 800 by 600. A ListWriter lives
 * for one rewrite of a list: Add overwrites the stored strings in order, and the destructor cuts
 * off whatever was not rewritten.
 */
#include "screens/HUDShared.h"

#include <memory>
#include <string>

#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "ui/ArtSet.h"
#include "ui/FontManager.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"

namespace hud {

namespace {
const char* const kFace = "Comic Sans MS";
}  // namespace

CSprite* Sprite(CArtSet* art, const char* name) {
  return art != nullptr ? art->CreateSprite(name) : nullptr;
}

int Width(const CSprite* sprite) {
  return sprite != nullptr ? sprite->GetWidth() : 0;
}

int Height(const CSprite* sprite) {
  return sprite != nullptr ? sprite->GetHeight() : 0;
}

CUIButton* AddButton(CUIElement* parent, int32_t id, CArtSet* art, const char* sprite, int x, int y, int hotKey,
                     int32_t click, int32_t rollover, const char* tooltipKey) {
  // ButtonSound turns a failed registration's -1 into 0, so the button is made all the same and
  // stays silent.
  auto button = std::make_unique<CUIButton>(id, Sprite(art, sprite), x, y, hotKey, ButtonSound(click),
                                            ButtonSound(rollover));
  if (tooltipKey != nullptr) button->m_TooltipText = Translated(tooltipKey);
  // The cast is unchecked: parent must be a CUIManager or a type derived from it.
  auto* manager = static_cast<CUIManager*>(parent);
  return manager->AddElement(std::move(button));
}

CFont* Font(bool textured, int height, uint32_t colour) {
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  return fonts != nullptr ? fonts->GetFont(kFace, textured, height, CColor(colour)) : nullptr;
}

int32_t RegisterSound(const char* path) {
  CGameWorld* world = GetGameWorld();
  CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  return table != nullptr ? table->Register(path) : -1;
}

const char* Translated(const char* key) {
  const char* text = GetString(key);
  return text != nullptr ? text : "";
}

const char* TranslatedOrKey(const char* key) {
  const char* text = GetString(key);
  return text != nullptr ? text : key;
}

void SetCursorMessage(const char* text, float seconds) {
  StatusText = text;
  if (CGameWorld* world = GetGameWorld()) world->m_StatusTextTimer = seconds;
}

int ScreenWidth() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetScreenWidth() : 800;
}

int ScreenHeight() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetScreenHeight() : 600;
}

void SetFieldText(CUITextField* field, const char* text) {
  if (field == nullptr) return;
  field->Clear();
  field->SetText(text);
}

ListWriter::~ListWriter() {
  // With five items held and three added, the last two go; a writer that added nothing empties the
  // list.
  m_List->m_Items.resize(m_Count);
}

void ListWriter::Add(const char* text) {
  if (m_Count < m_List->m_Items.size()) {
    std::string& item = m_List->m_Items[m_Count];
    // assign can reuse the string's buffer. The newline is appended here, while AddItem below gets
    // the bare text.
    item.assign(text);
    item.push_back('\n');
  } else {
    m_List->AddItem(text);
  }
  ++m_Count;
}

}  // namespace hud
