#pragma once
// Values and records of the graphics device layer. The renderer's code is
// written against a Direct3D 8 shaped device, and several of these numbers
// cross file and subsystem boundaries (texture and mesh files store format
// numbers and vertex-format codes, the shader cache stores declaration
// tokens), so every enumeration keeps the documented Direct3D 8 value.
// The names are our own.

#include <cstdint>

namespace plat::gfx {

// ---------------------------------------------------------------------------
// Results: HRESULT-shaped (negative = failure). The renderer prints a text for
// each of these numbers, so they keep their documented values.
using Result = int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kErrWrongTextureFormat = static_cast<Result>(0x88760818u);
inline constexpr Result kErrUnsupportedColorOperation = static_cast<Result>(0x88760819u);
inline constexpr Result kErrUnsupportedColorArg = static_cast<Result>(0x8876081Au);
inline constexpr Result kErrUnsupportedAlphaOperation = static_cast<Result>(0x8876081Bu);
inline constexpr Result kErrUnsupportedAlphaArg = static_cast<Result>(0x8876081Cu);
inline constexpr Result kErrTooManyOperations = static_cast<Result>(0x8876081Du);
inline constexpr Result kErrConflictingTextureFilter = static_cast<Result>(0x8876081Eu);
inline constexpr Result kErrUnsupportedFactorValue = static_cast<Result>(0x8876081Fu);
inline constexpr Result kErrConflictingRenderState = static_cast<Result>(0x88760821u);
inline constexpr Result kErrUnsupportedTextureFilter = static_cast<Result>(0x88760822u);
inline constexpr Result kErrConflictingTexturePalette = static_cast<Result>(0x88760826u);
inline constexpr Result kErrDriverInternalError = static_cast<Result>(0x88760827u);
inline constexpr Result kErrNotFound = static_cast<Result>(0x88760866u);
inline constexpr Result kErrMoreData = static_cast<Result>(0x88760867u);
inline constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868u);
inline constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869u);
inline constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086Au);
inline constexpr Result kErrInvalidDevice = static_cast<Result>(0x8876086Bu);
inline constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086Cu);
inline constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
inline constexpr Result kErrFail = static_cast<Result>(0x80004005u);
inline constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kErrInvalidArg = static_cast<Result>(0x80070057u);

inline constexpr bool Failed(Result r) {
  return r < 0;
}
inline constexpr bool Succeeded(Result r) {
  return r >= 0;
}

// ---------------------------------------------------------------------------
// Formats (surface, texture, depth and index formats).
inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

enum class Format : uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  R3G3B2 = 27,
  A8 = 28,
  A8R3G3B2 = 29,
  X4R4G4B4 = 30,
  P8 = 41,
  DXT1 = MakeFourCC('D', 'X', 'T', '1'),
  DXT3 = MakeFourCC('D', 'X', 'T', '3'),
  D16Lockable = 70,
  D32 = 71,
  D15S1 = 73,
  D24S8 = 75,
  D24X8 = 77,
  D24X4S4 = 79,
  D16 = 80,
  VertexData = 100,
  Index16 = 101,
  Index32 = 102,
};

inline constexpr uint32_t ToU32(Format f) {
  return static_cast<uint32_t>(f);
}

// ---------------------------------------------------------------------------
// Resources.
enum class ResourceType : uint32_t {
  Surface = 1,
  Volume = 2,
  Texture = 3,
  VolumeTexture = 4,
  CubeTexture = 5,
  VertexBuffer = 6,
  IndexBuffer = 7,
};

enum class Pool : uint32_t {
  Default = 0,  // lives on the device; lost with it
  Managed = 1,  // kept in memory and re-sent by the layer; survives a reset
  SystemMem = 2,
};

// Usage bits.
inline constexpr uint32_t kUsageRenderTarget = 0x1;
inline constexpr uint32_t kUsageDepthStencil = 0x2;
inline constexpr uint32_t kUsageWriteOnly = 0x8;
inline constexpr uint32_t kUsageSoftwareProcessing = 0x10;
inline constexpr uint32_t kUsageDoNotClip = 0x20;
inline constexpr uint32_t kUsagePoints = 0x40;
inline constexpr uint32_t kUsageDynamic = 0x200;

// Lock flags.
inline constexpr uint32_t kLockReadOnly = 0x10;
inline constexpr uint32_t kLockNoSysLock = 0x800;
inline constexpr uint32_t kLockNoOverwrite = 0x1000;
inline constexpr uint32_t kLockDiscard = 0x2000;
inline constexpr uint32_t kLockNoDirtyUpdate = 0x8000;

enum class CubeFace : uint32_t {
  PositiveX = 0,
  NegativeX = 1,
  PositiveY = 2,
  NegativeY = 3,
  PositiveZ = 4,
  NegativeZ = 5,
};

enum class MultiSample : uint32_t { None = 0 };

// ---------------------------------------------------------------------------
// Device creation.
enum class DeviceType : uint32_t { Hal = 1, Reference = 2, Software = 3 };

// Behaviour flags of CreateDevice.
inline constexpr uint32_t kCreateFpuPreserve = 0x2;
inline constexpr uint32_t kCreateMultithreaded = 0x4;
inline constexpr uint32_t kCreatePureDevice = 0x10;
inline constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr uint32_t kCreateMixedVertexProcessing = 0x80;

enum class SwapEffect : uint32_t { Discard = 1, Flip = 2, Copy = 3, CopyVsync = 4 };

inline constexpr uint32_t kPresentFlagLockableBackBuffer = 0x1;
inline constexpr uint32_t kPresentIntervalDefault = 0;
inline constexpr uint32_t kPresentIntervalOne = 1;
inline constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

// The window a device draws into: an SDL_Window* for the OpenGL back end,
// ignored (may be null) by the null back end.
using WindowHandle = void*;

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;  // Hz, 0 = default
  Format format = Format::Unknown;
};

struct PresentParameters {
  uint32_t backBufferWidth = 0;  // 0 in a window: the window's client size
  uint32_t backBufferHeight = 0;
  Format backBufferFormat = Format::Unknown;  // Unknown in a window: the desktop format
  uint32_t backBufferCount = 1;
  MultiSample multiSampleType = MultiSample::None;
  SwapEffect swapEffect = SwapEffect::Discard;
  WindowHandle deviceWindow = nullptr;
  bool windowed = true;
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = Format::Unknown;
  uint32_t flags = 0;  // kPresentFlag*
  uint32_t fullScreenRefreshRate = 0;
  uint32_t presentationInterval = kPresentIntervalDefault;
};

// ---------------------------------------------------------------------------
// Capabilities: the members the renderer reads.
inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;

inline constexpr uint32_t kTextureCapsPerspective = 0x1;
inline constexpr uint32_t kTextureCapsAlpha = 0x4;
inline constexpr uint32_t kTextureCapsMipMap = 0x4000;
inline constexpr uint32_t kTextureCapsCubeMap = 0x800;
inline constexpr uint32_t kTextureCapsMipCubeMap = 0x10000;

// Texture filter caps. The low six bits are the older style flags, which
// the renderer still tests (bit 0: point sampling available).
inline constexpr uint32_t kFilterCapsLegacyNearest = 0x1;
inline constexpr uint32_t kFilterCapsLegacyLinear = 0x2;
inline constexpr uint32_t kFilterCapsLegacyMipNearest = 0x4;
inline constexpr uint32_t kFilterCapsLegacyMipLinear = 0x8;
inline constexpr uint32_t kFilterCapsLegacyLinearMipNearest = 0x10;
inline constexpr uint32_t kFilterCapsLegacyLinearMipLinear = 0x20;
inline constexpr uint32_t kFilterCapsMinPoint = 0x100;
inline constexpr uint32_t kFilterCapsMinLinear = 0x200;
inline constexpr uint32_t kFilterCapsMinAnisotropic = 0x400;
inline constexpr uint32_t kFilterCapsMipPoint = 0x10000;
inline constexpr uint32_t kFilterCapsMipLinear = 0x20000;
inline constexpr uint32_t kFilterCapsMagPoint = 0x1000000;
inline constexpr uint32_t kFilterCapsMagLinear = 0x2000000;
inline constexpr uint32_t kFilterCapsMagAnisotropic = 0x4000000;

// Texture operation caps: bit (op - 1) for each TextureOp.
inline constexpr uint32_t TextureOpCapBit(uint32_t op) {
  return op >= 1 && op <= 32 ? 1u << (op - 1) : 0u;
}

inline constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) {
  return 0xFFFE0000u | (major << 8) | minor;
}
inline constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) {
  return 0xFFFF0000u | (major << 8) | minor;
}

struct Caps {
  DeviceType deviceType = DeviceType::Hal;
  uint32_t adapterOrdinal = 0;
  uint32_t devCaps = 0;                // kDevCaps*
  uint32_t presentationIntervals = 0;  // kPresentInterval* bits
  uint32_t textureCaps = 0;            // kTextureCaps*
  uint32_t textureFilterCaps = 0;      // kFilterCaps*
  uint32_t cubeTextureFilterCaps = 0;  // kFilterCaps*
  uint32_t textureAddressCaps = 0;     // bit (TextureAddress - 1)
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  uint32_t maxAnisotropy = 0;
  uint32_t textureOpCaps = 0;  // TextureOpCapBit
  uint32_t maxTextureBlendStages = 0;
  uint32_t maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0;
  uint32_t maxStreams = 0;
  uint32_t maxStreamStride = 0;
  uint32_t maxPrimitiveCount = 0;
  uint32_t maxVertexIndex = 0;
  uint32_t vertexShaderVersion = 0;  // VertexShaderVersion(1, 1) or 0
  uint32_t maxVertexShaderConst = 0;
  uint32_t pixelShaderVersion = 0;
};

// ---------------------------------------------------------------------------
// Render states (SetRenderState ids) and their values.
enum class RenderState : uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ShadeMode = 9,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  LastPixel = 16,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  FogColor = 34,
  FogTableMode = 35,
  FogStart = 36,  // float bits
  FogEnd = 37,    // float bits
  FogDensity = 38,
  EdgeAntialias = 40,
  ZBias = 47,
  RangeFogEnable = 48,
  StencilEnable = 52,
  TextureFactor = 60,
  Wrap0 = 128,
  Clipping = 136,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
  ColorVertex = 141,
  LocalViewer = 142,
  NormalizeNormals = 143,
  DiffuseMaterialSource = 145,
  SpecularMaterialSource = 146,
  AmbientMaterialSource = 147,
  EmissiveMaterialSource = 148,
  VertexBlend = 151,
  ClipPlaneEnable = 152,
  SoftwareVertexProcessing = 153,
  PointSize = 154,
  MultiSampleAntialias = 161,
  ColorWriteEnable = 168,
  BlendOp = 171,
};
inline constexpr uint32_t kRenderStateCount = 256;  // ids are below this

enum class ZBufferType : uint32_t { False = 0, True = 1, UseW = 2 };
enum class FillMode : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class ShadeMode : uint32_t { Flat = 1, Gouraud = 2, Phong = 3 };
enum class Blend : uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
  DestAlpha = 7,
  InvDestAlpha = 8,
  DestColor = 9,
  InvDestColor = 10,
  SrcAlphaSat = 11,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Cull : uint32_t { None = 1, CW = 2, CCW = 3 };
enum class Cmp : uint32_t {
  Never = 1,
  Less = 2,
  Equal = 3,
  LessEqual = 4,
  Greater = 5,
  NotEqual = 6,
  GreaterEqual = 7,
  Always = 8,
};
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class MaterialColorSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };

// ---------------------------------------------------------------------------
// Texture-stage states and their values.
inline constexpr uint32_t kMaxTextureStages = 8;

enum class TextureStageState : uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  TexCoordIndex = 11,
  AddressU = 13,
  AddressV = 14,
  BorderColor = 15,
  MagFilter = 16,
  MinFilter = 17,
  MipFilter = 18,
  MipMapLodBias = 19,  // float bits
  MaxMipLevel = 20,
  MaxAnisotropy = 21,
  TextureTransformFlags = 24,
  AddressW = 25,
  ColorArg0 = 26,
  AlphaArg0 = 27,
  ResultArg = 28,
};
inline constexpr uint32_t kTextureStageStateCount = 32;  // ids are below this

enum class TextureOp : uint32_t {
  Disable = 1,
  SelectArg1 = 2,
  SelectArg2 = 3,
  Modulate = 4,
  Modulate2X = 5,
  Modulate4X = 6,
  Add = 7,
  AddSigned = 8,
  AddSigned2X = 9,
  Subtract = 10,
  AddSmooth = 11,
  BlendDiffuseAlpha = 12,
  BlendTextureAlpha = 13,
  BlendFactorAlpha = 14,
  BlendTextureAlphaPM = 15,
  BlendCurrentAlpha = 16,
  PreModulate = 17,
  ModulateAlphaAddColor = 18,
  ModulateColorAddAlpha = 19,
  ModulateInvAlphaAddColor = 20,
  ModulateInvColorAddAlpha = 21,
  DotProduct3 = 24,
  MultiplyAdd = 25,
  Lerp = 26,
};

// Texture arguments: a source in the low bits, modifiers above.
inline constexpr uint32_t kTaDiffuse = 0;
inline constexpr uint32_t kTaCurrent = 1;
inline constexpr uint32_t kTaTexture = 2;
inline constexpr uint32_t kTaTFactor = 3;
inline constexpr uint32_t kTaSpecular = 4;
inline constexpr uint32_t kTaTemp = 5;
inline constexpr uint32_t kTaSelectMask = 0xF;
inline constexpr uint32_t kTaComplement = 0x10;
inline constexpr uint32_t kTaAlphaReplicate = 0x20;

// TexCoordIndex: the coordinate set index in the low 16 bits, a generation
// mode above.
inline constexpr uint32_t kTciPassThru = 0;
inline constexpr uint32_t kTciCameraSpaceNormal = 0x10000;
inline constexpr uint32_t kTciCameraSpacePosition = 0x20000;
inline constexpr uint32_t kTciCameraSpaceReflectionVector = 0x30000;

// TextureTransformFlags.
inline constexpr uint32_t kTtffDisable = 0;
inline constexpr uint32_t kTtffCount1 = 1;
inline constexpr uint32_t kTtffCount2 = 2;
inline constexpr uint32_t kTtffCount3 = 3;
inline constexpr uint32_t kTtffCount4 = 4;
inline constexpr uint32_t kTtffProjected = 256;

enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

// ---------------------------------------------------------------------------
// Transforms, viewport, material and lights.
enum class TransformState : uint32_t {
  View = 2,
  Projection = 3,
  Texture0 = 16,
  Texture1 = 17,
  Texture2 = 18,
  Texture3 = 19,
  Texture4 = 20,
  Texture5 = 21,
  Texture6 = 22,
  Texture7 = 23,
  World = 256,
};

// Row-vector convention: a point p transforms as p * M, m[3][0..2] hold the
// translation.
struct Matrix {
  float m[4][4];
  static constexpr Matrix Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0.0f;
};

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

struct Light {
  LightType type = LightType::Point;
  ColorValue diffuse, specular, ambient;
  Vector3 position, direction;
  float range = 0.0f;
  float falloff = 0.0f;
  float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  float theta = 0.0f, phi = 0.0f;  // spot inner and outer cone angles (radians)
};

inline constexpr uint32_t kMaxLights = 8;

// ---------------------------------------------------------------------------
// Drawing.
enum class PrimitiveType : uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

// Number of indices (or vertices) a primitive count uses.
inline constexpr uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t count) {
  switch (type) {
    case PrimitiveType::PointList:
      return count;
    case PrimitiveType::LineList:
      return count * 2;
    case PrimitiveType::LineStrip:
      return count ? count + 1 : 0;
    case PrimitiveType::TriangleList:
      return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
      return count ? count + 2 : 0;
  }
  return 0;
}

// Flexible vertex formats: SetVertexShader with an FVF code draws with the
// fixed-function pipeline. Vertex-shader handles made by CreateVertexShader
// always have bit 0 set, which no FVF code has.
inline constexpr uint32_t kFvfPositionMask = 0xE;
inline constexpr uint32_t kFvfXyz = 0x2;
inline constexpr uint32_t kFvfXyzRhw = 0x4;
inline constexpr uint32_t kFvfNormal = 0x10;
inline constexpr uint32_t kFvfPSize = 0x20;
inline constexpr uint32_t kFvfDiffuse = 0x40;
inline constexpr uint32_t kFvfSpecular = 0x80;
inline constexpr uint32_t kFvfTexCountMask = 0xF00;
inline constexpr uint32_t kFvfTexCountShift = 8;
inline constexpr uint32_t kFvfTex1 = 0x100;
inline constexpr uint32_t kFvfTex2 = 0x200;

inline constexpr bool IsVertexShaderHandle(uint32_t value) {
  return (value & 1u) != 0;
}

// Vertex-shader declaration tokens.
inline constexpr uint32_t kVsdTokenShift = 29;
inline constexpr uint32_t kVsdTokenStream = 1;
inline constexpr uint32_t kVsdTokenStreamData = 2;
inline constexpr uint32_t kVsdTokenEnd = 7;
inline constexpr uint32_t kVsdEnd = 0xFFFFFFFFu;

enum class VsdType : uint32_t {
  Float1 = 0,
  Float2 = 1,
  Float3 = 2,
  Float4 = 3,
  D3DColor = 4,  // 4 bytes: x = byte 2, y = byte 1, z = byte 0, w = byte 3, each / 255
  UByte4 = 5,
  Short2 = 6,
  Short4 = 7,
};

inline constexpr uint32_t VsdStream(uint32_t stream) {
  return (kVsdTokenStream << kVsdTokenShift) | stream;
}
inline constexpr uint32_t VsdReg(uint32_t reg, VsdType type) {
  return (kVsdTokenStreamData << kVsdTokenShift) | (static_cast<uint32_t>(type) << 16) | reg;
}
inline constexpr uint32_t VsdTokenType(uint32_t token) {
  return token >> kVsdTokenShift;
}
inline constexpr uint32_t VsdRegister(uint32_t token) {
  return token & 0x1F;
}
inline constexpr VsdType VsdDataType(uint32_t token) {
  return static_cast<VsdType>((token >> 16) & 0xF);
}

inline constexpr uint32_t kMaxVertexShaderInputs = 16;
inline constexpr uint32_t kMaxVertexShaderConstants = 96;
inline constexpr uint32_t kMaxStreams = 8;

// Clear flags.
inline constexpr uint32_t kClearTarget = 0x1;
inline constexpr uint32_t kClearZBuffer = 0x2;
inline constexpr uint32_t kClearStencil = 0x4;

// Cursor position flag.
inline constexpr uint32_t kCursorImmediateUpdate = 0x1;

// Gamma.
struct GammaRamp {
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};
inline constexpr uint32_t kSetGammaNoCalibration = 0;
inline constexpr uint32_t kSetGammaCalibrate = 1;

// Palette entry as stored by the device: red, green, blue, flags.
struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};
inline constexpr uint32_t kPaletteEntryCount = 256;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  int32_t x = 0, y = 0;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  ResourceType type = ResourceType::Surface;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t size = 0;  // bytes
  MultiSample multiSampleType = MultiSample::None;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct LockedRect {
  int32_t pitch = 0;  // bytes per row (per row of 4x4 blocks for DXT formats)
  void* bits = nullptr;
};

struct VertexBufferDesc {
  Format format = Format::VertexData;
  ResourceType type = ResourceType::VertexBuffer;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t size = 0;
  uint32_t fvf = 0;
};

struct IndexBufferDesc {
  Format format = Format::Index16;
  ResourceType type = ResourceType::IndexBuffer;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t size = 0;
};

}  // namespace plat::gfx
