#include "editors/paramedit/EditNavigator.h"

#include "core/params/ParamHooks.h"

namespace {
CEditNavigator* s_Instance = nullptr;
}

CEditNavigator::CEditNavigator() {
  s_Instance = this;
  GetParamHooks().showStringKeys = true;
}

CEditNavigator::~CEditNavigator() {
  if (s_Instance == this) {
    s_Instance = nullptr;
    GetParamHooks().showStringKeys = false;
  }
}

CEditNavigator* CEditNavigator::GetInstance() {
  return s_Instance;
}
