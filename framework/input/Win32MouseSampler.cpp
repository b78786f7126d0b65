#include "framework/input/Win32MouseSampler.h"

using namespace plat::window;

LRESULT CWin32MouseSampler::HandleMouseMessage(HWND, uint32_t message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      m_Buttons[0] = true;
      break;
    case WM_LBUTTONUP:
      m_Buttons[0] = false;
      break;
    case WM_RBUTTONDOWN:
      m_Buttons[1] = true;
      break;
    case WM_RBUTTONUP:
      m_Buttons[1] = false;
      break;
    case WM_MBUTTONDOWN:
      m_Buttons[2] = true;
      break;
    case WM_MBUTTONUP:
      m_Buttons[2] = false;
      break;
    default:
      break;
  }
  if (message != WM_MOUSEWHEEL) {
    m_CursorX = GetXParam(lParam);
    m_CursorY = GetYParam(lParam);
  }
  return 0;
}

float CWin32MouseSampler::GetValue(int code) const {
  switch (code) {
    case 1:
      return m_Buttons[0] ? 1.0f : 0.0f;
    case 2:
      return m_Buttons[1] ? 1.0f : 0.0f;
    case 4:
      return m_Buttons[2] ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}
