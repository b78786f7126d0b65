#include "editors/paramedit/EditNavigator.h"

namespace {
CEditNavigator* s_Instance = nullptr;
}

CEditNavigator::CEditNavigator() {
  s_Instance = this;
}

CEditNavigator::~CEditNavigator() {
  if (s_Instance == this) s_Instance = nullptr;
}

CEditNavigator* CEditNavigator::GetInstance() {
  return s_Instance;
}
