#include "net/MatchmakerInterface.h"

bool CMatchmakerInterface::Start(const char*, uint32_t, uint32_t, uint32_t, uint32_t) {
  return true;
}

void CMatchmakerInterface::Tick(float) {}

const char* GetNetGameName() {
  return "Varnholt";
}
uint32_t GetNetSetting1() {
  return 0;
}
uint32_t GetNetSetting2() {
  return 0;
}
