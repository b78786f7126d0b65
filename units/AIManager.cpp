#include "units/AIManager.h"

void CAIManager::Tick(float) {
  ++m_TickCount;
}
