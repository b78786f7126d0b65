#pragma once
// The packed 32-bit colour word 0xAARRGGBB (in memory: blue, green, red,
// alpha).

#include <cstdint>

class CColor {
 public:
  uint32_t value = 0;

  constexpr CColor() = default;
  constexpr explicit CColor(uint32_t word) : value(word) {}
  constexpr CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : value((uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue)) {}

  void Set(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) { *this = CColor(red, green, blue, alpha); }
  uint8_t Alpha() const { return uint8_t(value >> 24); }
  uint8_t Red() const { return uint8_t(value >> 16); }
  uint8_t Green() const { return uint8_t(value >> 8); }
  uint8_t Blue() const { return uint8_t(value); }

  // Red, green and blue saturate at 255; alpha is kept.
  void AddSaturate(const CColor& o) {
    auto add = [](unsigned a, unsigned b) { return a + b > 255u ? 255u : a + b; };
    Set(uint8_t(add(Red(), o.Red())), uint8_t(add(Green(), o.Green())), uint8_t(add(Blue(), o.Blue())),
        Alpha());
  }
  // Red, green and blue halved; alpha kept.
  void Half() { value = ((value >> 1) & 0x7F7F7Fu) | (value & 0xFF000000u); }

  // Opaque, with blue, green and red from three successive draws of the
  // game's generator, in that order.
  static CColor Random();
};

// The interchangeable colour filters of the shadow settings.
inline CColor HalfColor(CColor c) {
  c.Half();
  return c;
}
inline CColor IdentityColor(CColor c) {
  return c;
}
