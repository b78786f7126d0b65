/*
 * Paints the update's progress over the menu and turns a click on OK into a press on the status
 * object. Apply comes before Draw in a step, or the picture lags behind the posts: new text goes
 * into a text field, while Draw reads range, position and the OK state from the status itself.
 * Rectangles are painted first and the controls last, so that the text lies on top of the panels.
 */
#include "launcher/UpdateDialog.h"

#include <algorithm>

#include "launcher/UpdateStatus.h"
#include "ui/FontManager.h"
#include "ui/UITextField.h"

namespace {

// The dialog's frame on the 640 x 480 menu.
constexpr int kLeft = 104, kTop = 52, kRight = 535, kBottom = 431;
constexpr int kBarLeft = 208, kBarTop = 372, kBarRight = 525, kBarBottom = 388;
constexpr int kTextBottom = 362;

// Keeps the top five bits of each channel: 212, 208, 200 becomes 26, 26, 25.
uint16_t Rgb555(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// All four edges are painted, so a rectangle whose top equals its bottom is one row high; Frame
// draws its lines that way. The pitch counts bytes, hence the step through uint8_t before the row
// is taken as 16-bit pixels.
void FillRect(CSurfaceLock* s, int left, int top, int right, int bottom, uint16_t colour) {
  if (s == nullptr || s->m_Pixels == nullptr) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, s->m_Width - 1);
  bottom = std::min(bottom, s->m_Height - 1);
  for (int y = top; y <= bottom; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->m_Pixels) + size_t(y) * s->m_Pitch);
    std::fill(row + left, row + right + 1, colour);
  }
}

void Frame(CSurfaceLock* s, int left, int top, int right, int bottom, uint16_t colour) {
  FillRect(s, left, top, right, top, colour);
  FillRect(s, left, bottom, right, bottom, colour);
  FillRect(s, left, top, left, bottom, colour);
  FillRect(s, right, top, right, bottom, colour);
}

bool Inside(int x, int y) {
  return x >= CUpdateDialog::kOkLeft && x <= CUpdateDialog::kOkRight && y >= CUpdateDialog::kOkTop &&
         y <= CUpdateDialog::kOkBottom;
}

}  // namespace

CUpdateDialog::CUpdateDialog(CUpdateStatus& status, const char* label)
    : m_Status(status), m_Fonts(std::make_unique<CFontManager>()) {
  CFont* font = m_Fonts->GetFont("arial", false, 13, CColor(0x000000));
  auto text = std::make_unique<CUITextField>(1003, font, nullptr, kLeft + 10, kTop + 10, kRight - 10, kTextBottom);
  // (362 - 52 - 10) / 14 gives 21 lines.
  text->SetNumLines(static_cast<uint32_t>((kTextBottom - kTop - 10) / 14));
  m_Text = m_Controls.AddElement(std::move(text));
  auto caption = std::make_unique<CUITextField>(1005, font, nullptr, kLeft + 10, kBarTop, kBarLeft - 6, kBarBottom);
  caption->SetText(label != nullptr ? label : "");
  m_Controls.AddElement(std::move(caption));
  auto ok = std::make_unique<CUITextField>(1, font, nullptr, kOkLeft + 26, kOkTop + 3, kOkRight, kOkBottom);
  ok->SetText("OK");
  m_Controls.AddElement(std::move(ok));
}

CUpdateDialog::~CUpdateDialog() = default;

void CUpdateDialog::Apply() {
  m_Status.Apply();
  const std::string& text = m_Status.GetText();
  if (text.size() > m_TextShown) {
    // The field wraps at line feeds; the carriage returns of the texts' line
    // breaks would only show as marks.
    std::string added = text.substr(m_TextShown);
    added.erase(std::remove(added.begin(), added.end(), '\r'), added.end());
    m_Text->SetText(added.c_str());
    // Counts the raw text, carriage returns included: "ab\r\n" hands over three characters but
    // moves the mark by four, in step with GetText.
    m_TextShown = text.size();
  }
}

void CUpdateDialog::HandleMouse(int x, int y, bool down) {
  if (down) {
    // Once armed, further calls with the button down do not disarm it, so the pointer may leave OK
    // and come back before the release.
    if (!m_OkDown) m_OkDown = Inside(x, y);
    return;
  }
  if (m_OkDown && Inside(x, y) && m_Status.IsOkEnabled()) m_Status.PressOk();
  m_OkDown = false;
}

void CUpdateDialog::Tick(float milliseconds) { m_Controls.Tick(milliseconds); }

void CUpdateDialog::Draw(CSurfaceLock* surface) {
  const uint16_t face = Rgb555(212, 208, 200);
  const uint16_t dark = Rgb555(64, 64, 64);
  FillRect(surface, kLeft, kTop, kRight, kBottom, face);
  Frame(surface, kLeft, kTop, kRight, kBottom, dark);
  FillRect(surface, kLeft + 6, kTop + 6, kRight - 6, kTextBottom + 2, Rgb555(255, 255, 255));
  Frame(surface, kLeft + 6, kTop + 6, kRight - 6, kTextBottom + 2, dark);
  FillRect(surface, kBarLeft, kBarTop, kBarRight, kBarBottom, Rgb555(255, 255, 255));
  Frame(surface, kBarLeft, kBarTop, kBarRight, kBarBottom, dark);
  const int range = m_Status.GetRange();
  // A file under one kilobyte posts a range of 0: the bar stays empty and nothing is divided by
  // it. Otherwise range 10 at position 5 fills 314 * 5 / 10 = 157 pixels, from 210 to 366.
  if (range > 0) {
    const int position = std::min(m_Status.GetPosition(), range);
    const int width = (kBarRight - kBarLeft - 3) * position / range;
    if (width > 0) FillRect(surface, kBarLeft + 2, kBarTop + 2, kBarLeft + 1 + width, kBarBottom - 2, Rgb555(0, 0, 160));
  }
  const bool enabled = m_Status.IsOkEnabled();
  FillRect(surface, kOkLeft, kOkTop, kOkRight, kOkBottom, m_OkDown ? Rgb555(180, 176, 168) : face);
  Frame(surface, kOkLeft, kOkTop, kOkRight, kOkBottom, enabled ? Rgb555(0, 0, 0) : Rgb555(150, 150, 150));
  m_Controls.Draw(surface, 0, 0);
}
