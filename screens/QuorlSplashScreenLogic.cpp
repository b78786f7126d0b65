#include "screens/QuorlSplashScreenLogic.h"

#include "platform/debug/Debug.h"

void CQuorlSplashScreenLogic::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (m_TickCount == 0) plat::debug::OutputDebugString("CQuorlSplashScreenLogic: first tick\n");
  ++m_TickCount;
}
