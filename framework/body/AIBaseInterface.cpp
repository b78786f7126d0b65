#include "framework/body/AIBaseInterface.h"

#include "core/params/AIKindRegistry.h"

CAIBaseInterface::~CAIBaseInterface() {
  delete m_ActionScript;
}

void CAIBaseInterface::Tick(float) {}
