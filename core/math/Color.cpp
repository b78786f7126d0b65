#include "core/math/Color.h"

#include "platform/rand/Rand.h"

CColor CColor::Random() {
  // (rand * 256) / 32767 kept to its low 8 bits: a draw of 32767 gives 0.
  auto channel = []() { return uint8_t(((plat::rand::Rand() * 256) / plat::rand::RandMax) & 0xFF); };
  uint8_t blue = channel();
  uint8_t green = channel();
  uint8_t red = channel();
  CColor c;
  c.Set(red, green, blue, 255);
  return c;
}
