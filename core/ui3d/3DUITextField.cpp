#include "core/ui3d/3DUITextField.h"

C3DUITextField::C3DUITextField(const char* name, int numLines) : C3DUIElement(name) {
  SetNumLines(numLines);
}

void C3DUITextField::SetNumLines(int n) {
  m_Lines.assign(static_cast<size_t>(n > 0 ? n : 0), std::string());
  m_CurrentLine = 0;
}

void C3DUITextField::AddText(const char* text, bool /*wrap*/) {
  if (text == nullptr) return;
  if (m_Lines.empty()) m_Lines.emplace_back();
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      m_Lines.emplace_back();
    } else {
      m_Lines.back().push_back(*p);
    }
  }
}

void C3DUITextField::AddLine(const char* text) {
  m_Lines.emplace_back(text != nullptr ? text : "");
}

const char* C3DUITextField::GetLine(int i) const {
  if (i < 0 || i >= static_cast<int>(m_Lines.size())) return "";
  return m_Lines[static_cast<size_t>(i)].c_str();
}
