#pragma once
// The end-of-scenario screens' texts: a key's translation, or the key itself
// when there is no string table to ask (a world being torn down, a tool).

#include "framework/world/GameWorld.h"

inline const char* Translated(const char* key) {
  const char* text = GetString(key);
  return text != nullptr ? text : key;
}
