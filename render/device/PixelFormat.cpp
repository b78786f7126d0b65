/*
 * Answers two kinds of lookup from constant tables: a surface format number to its texel size and
 * channel masks, and a device result code to a printable text. Both functions scan their table
 * from the top and stop at the first match. They share no mutable state, and each has its own
 * answer for a value the table lacks.
 */
#include "render/device/PixelFormat.h"

#include "platform/gfx/Types.h"

namespace {

struct FormatRow {
  plat::gfx::Format format;
  CPixelFormat description;
};

using plat::gfx::Format;

// Each description lists bytes per texel, then the alpha, red, green and blue masks, in the member
// order of CPixelFormat. In R5G6B5, 0xF800 covers bits 11 to 15, 0x7E0 bits 5 to 10 and 0x1F bits
// 0 to 4. X formats carry a zero alpha mask, the only difference between X8R8G8B8 and A8R8G8B8
// here.
constexpr FormatRow kFormats[] = {
    {Format::R8G8B8, {3, 0, 0xFF0000, 0xFF00, 0xFF}},
    {Format::A8R8G8B8, {4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF}},
    {Format::X8R8G8B8, {4, 0, 0xFF0000, 0xFF00, 0xFF}},
    {Format::R5G6B5, {2, 0, 0xF800, 0x7E0, 0x1F}},
    {Format::X1R5G5B5, {2, 0, 0x7C00, 0x3E0, 0x1F}},
    {Format::A1R5G5B5, {2, 0x8000, 0x7C00, 0x3E0, 0x1F}},
    {Format::A4R4G4B4, {2, 0xF000, 0xF00, 0xF0, 0xF}},
    {Format::R3G3B2, {1, 0, 0xE0, 0x1C, 0x3}},
    {Format::A8, {1, 0xFF, 0, 0, 0}},
    {Format::A8R3G3B2, {2, 0xFF00, 0xE0, 0x1C, 0x3}},
    {Format::X4R4G4B4, {2, 0, 0xF00, 0xF0, 0xF}},
    {Format::P8, {1, 0, 0, 0, 0}},
    {Format::DXT1, {1, 0, 0, 0, 0}},
    {Format::DXT3, {1, 0, 0, 0, 0}},
};

struct ErrorRow {
  uint32_t result;
  const char* text;
};

// Texts carry their own line break, so a caller can print them as they are.
constexpr ErrorRow kErrors[] = {
    {0, "No error occurred.\n"},
    {0x88760868,
     "The device is lost and cannot be restored at the current time, so rendering is not possible.\n"},
    {0x88760869, "The device cannot be reset.\n"},
    {0x8876086A, "This device does not support the queried technique.\n"},
    {0x8876086B, "The requested device type is not valid.\n"},
    {0x8876086C,
     "The method call is invalid. For example, a method's parameter may have an invalid value.\n"},
    {0x88760866, "The requested item was not found.\n"},
    {0x88760867, "There is more data available than the specified buffer size can hold.\n"},
    {0x88760818, "The pixel format of the texture surface is not valid.\n"},
    {0x88760819, "The device does not support a specified texture-blending operation for color values.\n"},
    {0x8876081A, "The device does not support a specified texture-blending argument for color values.\n"},
    {0x8876081B,
     "The device does not support a specified texture-blending operation for the alpha channel.\n"},
    {0x8876081C,
     "The device does not support a specified texture-blending argument for the alpha channel.\n"},
    {0x8876081D,
     "The application is requesting more texture-filtering operations than the device supports.\n"},
    {0x8876081E, "The current texture filters cannot be used together.\n"},
    {0x8876081F, "The device does not support the specified texture factor value.\n"},
    {0x88760821, "The currently set render states cannot be used together.\n"},
    {0x88760822, "The device does not support the specified texture filter.\n"},
    {0x88760826,
     "The current textures cannot be used simultaneously. This generally occurs when a multitexture device "
     "requires that all palletized textures simultaneously enabled also share the same palette.\n"},
    {0x88760827, "Internal driver error.\n"},
    {0x8876017C, "Direct3D does not have enough display memory to perform the operation.\n"},
    {0x80004005, "An undetermined error occurred inside the Direct3D subsystem.\n"},
    {0x8007000E, "Direct3D could not allocate sufficient memory to complete the call.\n"},
    {0x80070057, "An invalid parameter was passed to the returning function\n"},
};

}  // namespace

void GetPixelFormat(uint32_t format, CPixelFormat* out) {
  if (out == nullptr) return;
  *out = CPixelFormat();
  // The output was cleared first, so a format without a row leaves zeros rather than the caller's
  // old values.
  for (const FormatRow& row : kFormats) {
    if (static_cast<uint32_t>(row.format) == format) {
      *out = row.description;
      return;
    }
  }
}

const char* GetD3DErrorText(int32_t result) {
  for (const ErrorRow& row : kErrors) {
    // Failure codes have the top bit set and arrive as negative numbers: -2005530520 becomes
    // 0x88760868 after the cast and finds the lost-device text. The returned pointer refers to a
    // string literal, so the caller must not free it.
    if (row.result == static_cast<uint32_t>(result)) return row.text;
  }
  return "Error Type Unknown - see d3d8 docs\n";
}
