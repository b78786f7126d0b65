#include "units/AIPathLoader.h"

C3DPath* LoadAIPath(const char*) {
  return nullptr;
}

const char* GetAIPathName(const C3DPath* path) {
  return path == nullptr ? "NULL" : "";
}
