/*
 * Runs the base layer's tick first, then counts the call.
 */
#include "ui/QuorlSplashScreenLogic.h"

void CQuorlSplashScreenLogic::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  ++m_TickCount;
}
