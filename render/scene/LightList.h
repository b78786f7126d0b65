#pragma once
// An environment's lights as the level fills them and the terrain reads
// them. Until the lighting code stands it only counts the lights it was
// given and keeps the level's colour multiplier.

#include <cstdint>

class CLightList {
 public:
  // Empties the list, then adds an ambient and a directional light.
  void AddDefaultLights() { m_NumLights = 2; }
  uint32_t GetNumLights() const { return m_NumLights; }
  void AddLights(uint32_t count) { m_NumLights += count; }

  float m_ColorMultiplier[3] = {1.0f, 1.0f, 1.0f};

 private:
  uint32_t m_NumLights = 0;
};
