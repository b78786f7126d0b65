/*
 * Keeps a small set of text fields in the layer's widget manager and shows messages in them. A
 * message first makes sure that the default fields exist, then goes to the field at the given
 * index. Drawing is left to the base layer and happens only while some field has visible text. The
 * fields share one id, so callers must keep to the index, which follows the order of adding and is
 * void after Clear.
 */
#include "framework/world/MessageManager.h"

#include <memory>
#include <utility>

#include "framework/world/GameWorld.h"
#include "ui/2DTextureFont.h"
#include "ui/ArtSet.h"
#include "ui/Font.h"
#include "ui/FontManager.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"

namespace {
CMessageManager* g_Instance = nullptr;
}  // namespace

CMessageManager::CMessageManager() {
  // A later manager does not replace the first, nor does it take over when the first is destroyed:
  // the pointer then stays null until another manager is constructed.
  if (g_Instance == nullptr) g_Instance = this;
  m_Flag = 1;
}

CMessageManager::~CMessageManager() {
  if (g_Instance == this) g_Instance = nullptr;
}

CMessageManager* CMessageManager::GetInstance() {
  return g_Instance;
}

CFont* CMessageManager::GetFont() const {
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  return fonts != nullptr ? fonts->GetFont("arial", false, 12) : nullptr;
}

void CMessageManager::Layout() {
  // Existing widgets stop the layout, so a screen that has added its own fields keeps them.
  if (m_UIManager == nullptr || m_UIManager->GetNumElements() != 0) return;
  CFont* font = GetFont();
  if (font == nullptr) return;
  CGameWorld* world = GetGameWorld();
  const int w = world != nullptr ? world->GetScreenWidth() : 0;
  const int h = world != nullptr ? world->GetScreenHeight() : 0;
  const int lineHeight = font->GetLineHeight();

  // On an 800 by 600 screen with a line height of 16, this field runs from (10, 430) to (720,
  // 494), the scrolling one from (180, 170) to (620, 360), and the typed one from (10, 10) to
  // (790, 58).
  auto lines = std::make_unique<CUITextField>(kFieldId, font, nullptr, 10, h - 170, w - 80, h - 170 + 4 * lineHeight);
  lines->SetNumLines(4);
  lines->SetTypeRate(0.0f);
  lines->SetScrollSpeed(0.0f);
  lines->m_Alignment = 0;
  lines->m_SmoothScroll = false;
  lines->m_NewlineInterval = 2.0f;
  AddElement(std::move(lines));

  auto scrolling = std::make_unique<CUITextField>(kFieldId, font, nullptr, w / 2 - 220, h / 2 - 130, w / 2 + 220, h / 2 + 60);
  scrolling->SetNumLines(100);
  scrolling->SetTypeRate(-1.0f);
  scrolling->SetScrollSpeed(16.0f);
  scrolling->m_Alignment = 1;
  scrolling->m_SmoothScroll = true;
  AddElement(std::move(scrolling));

  auto typed = std::make_unique<CUITextField>(kFieldId, font, nullptr, 10, 10, w - 10, 3 * lineHeight + 10);
  typed->SetNumLines(8);
  typed->SetTypeRate(16.0f);
  typed->SetScrollSpeed(0.0f);
  typed->m_Alignment = 0;
  typed->m_SmoothScroll = false;
  AddElement(std::move(typed));
}

int CMessageManager::AddElement(std::unique_ptr<CUIElement> widget) {
  // The widget is owned by this call, so it is destroyed when there is no manager to take it.
  if (m_UIManager == nullptr || widget == nullptr) return -1;
  m_UIManager->AddElement(std::move(widget));
  return m_UIManager->GetNumElements() - 1;
}

int CMessageManager::AddTextField(const int32_t rect[4], CFont* font, uint32_t lineCount, float clearDelay) {
  if (rect == nullptr) return -1;
  // This flag makes the base layer draw inside a scene instead of into the locked back buffer. It
  // holds for the whole layer, so the font of the field added last decides.
  if (m_ArtSet != nullptr)
    m_ArtSet->m_UsesTextureFonts = dynamic_cast<C2DTextureFont*>(font) != nullptr ? 1 : 0;
  int32_t box[4];
  CopyRectValue(box, rect);
  auto field = std::make_unique<CUITextField>(kFieldId, font, nullptr, box[0], box[1], box[2], box[3]);
  field->SetNumLines(lineCount);
  field->SetTypeRate(0.0f);
  field->SetScrollSpeed(0.0f);
  field->m_Alignment = 0;
  field->m_SmoothScroll = false;
  field->m_NewlineInterval = clearDelay;
  return AddElement(std::move(field));
}

CUITextField* CMessageManager::GetTextField(int index) const {
  if (m_UIManager == nullptr) return nullptr;
  return dynamic_cast<CUITextField*>(m_UIManager->GetElement(index));
}

int CMessageManager::GetFieldCount() const {
  return m_UIManager != nullptr ? m_UIManager->GetNumElements() : 0;
}

void CMessageManager::AddMessage(const char* text, int index) {
  // Without a font the layout adds nothing, and the text is then dropped for want of a field.
  Layout();
  CUITextField* field = GetTextField(index);
  if (field == nullptr || text == nullptr || text[0] == '\0') return;
  field->SetText(text);
}

void CMessageManager::ResetLine(int index) {
  CUITextField* field = GetTextField(index);
  if (field != nullptr) field->SetNumLines(field->GetNumLines());
}

void CMessageManager::ResetAllLines() {
  for (int i = 0; i < GetFieldCount(); ++i) ResetLine(i);
}

void CMessageManager::Clear() {
  if (m_UIManager != nullptr) m_UIManager->DeleteAllElements();
}

const char* CMessageManager::GetLine(int index) const {
  CUITextField* field = GetTextField(index);
  if (field == nullptr) return nullptr;
  // All fields share this buffer, so a returned pointer is good only until the next call that
  // finds a field. Lines are joined with no separator.
  m_LineText.clear();
  for (uint32_t i = 0; i < field->GetStoredLineCount(); ++i) m_LineText += field->GetLine(i);
  return m_LineText.c_str();
}

void CMessageManager::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  for (int i = 0; i < GetFieldCount(); ++i) {
    CUITextField* field = GetTextField(i);
    if (field != nullptr && field->HasVisibleText()) {
      // The base call draws all the widgets at once, so the first field with visible text settles
      // it and the loop ends.
      CUIActionLayer::Render(context, lockWord);
      return;
    }
  }
}
