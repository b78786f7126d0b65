/*
 * Deletes the owned action script on destruction; the base tick does nothing.
 */
#include "units/AIBaseInterface.h"

#include "units/AIKindRegistry.h"

CAIBaseInterface::~CAIBaseInterface() {
  delete m_ActionScript;
}

void CAIBaseInterface::Tick(float) {}
