#include "framework/input/InputMan.h"

#include "framework/input/Win32MouseSampler.h"

namespace {
CInputMan* g_InputMan = nullptr;
}

CInputMan::CInputMan() {
  g_InputMan = this;
}

CInputMan::~CInputMan() {
  delete m_Mouse;
  if (g_InputMan == this) g_InputMan = nullptr;
}

void CInputMan::Init(plat::window::HINSTANCE instance, plat::window::HWND window) {
  m_Instance = instance;
  m_Window = window;
  if (m_Mouse == nullptr) m_Mouse = new CWin32MouseSampler();
}

void CInputMan::Update(float) {}

void CInputMan::GetEvents(std::vector<UIInputEvent>& out) const {
  out.insert(out.end(), m_Queue.begin(), m_Queue.end());
}

bool CInputMan::IsControlActive(int mouseCode) const {
  if (m_Mouse == nullptr) return false;
  return m_Mouse->GetValue(mouseCode) != 0.0f;
}

CInputMan* GetInputMan() {
  return g_InputMan;
}
