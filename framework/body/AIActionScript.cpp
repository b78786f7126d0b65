/*
 * Supplies the neutral defaults that scripts and predicates fall back on, so a script that
 * overrides nothing ends on its first Update, and Start does no more than remember the owner.
 */
#include "framework/body/AIActionScript.h"

bool CAIActionScript::Update(float) {
  return true;
}

void CAIActionScript::Render(CRenderContext*) {}

std::unique_ptr<CAIActionScript> CAIActionScript::Create() {
  return nullptr;
}

CParamDef* CAIActionScript::GetParamDef() {
  return nullptr;
}

bool CAIActionScript::AddToParams(void*, ParamReferenceValue*) {
  return false;
}

void CAIActionScript::SetParams(void*) {}

void CAIActionScript::Start(CAIBaseInterface* owner) {
  m_Owner = owner;
}

void CAIActionScript::Stop() {}

CParamDef* CAIPredicate::GetParamDef() {
  return nullptr;
}

bool CAIPredicate::AdoptPrevious(void*, ParamReferenceValue*) {
  return false;
}
