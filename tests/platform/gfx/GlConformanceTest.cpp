// Conformance of the OpenGL device: each case draws with the real back end
// on SDL's off-screen video driver (no display needed) and compares the
// pixels read back with what Direct3D's documented rules give.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/SurfaceLoader.h"
#include "platform/gfx/gl/GlContext.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlResources.h"
#include "platform/gfx/image/Dxt.h"
#include "platform/gfx/image/ImageFiles.h"

namespace plat::gfx {
namespace {

constexpr uint32_t kSize = 64;
constexpr uint32_t kFvfTL = 0x2C4;  // screen position with 1/w, diffuse, specular, two UV pairs

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(TLVertex) == 40);

struct Rgba {
  int r, g, b, a;
};

uint32_t Argb(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
         (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

Matrix PerspectiveLH(float fovY, float aspect, float zn, float zf) {
  const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  Matrix m{};
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

class GlConformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    s_System = gl::CreateGlGfxSystem();
    if (!s_System) {
      s_Why = "no SDL video for the OpenGL back end";
      return;
    }
    s_Params = PresentParameters{};
    s_Params.backBufferWidth = kSize;
    s_Params.backBufferHeight = kSize;
    // With alpha, so that the cases can read the alpha they produce.
    s_Params.backBufferFormat = Format::A8R8G8B8;
    s_Params.windowed = true;
    s_Params.enableAutoDepthStencil = true;
    s_Params.autoDepthStencilFormat = Format::D24S8;
    if (Failed(s_System->CreateDevice(0, DeviceType::Hal, nullptr, kCreateHardwareVertexProcessing, &s_Params,
                                      &s_Device))) {
      s_Device = nullptr;
      s_Why = std::string("no OpenGL 3.3 context could be created: ") + SDL_GetError();
    }
    if (!s_Device) std::fprintf(stderr, "GlConformance: skipped, %s\n", s_Why.c_str());
  }
  static void TearDownTestSuite() {
    if (s_Device) s_Device->Release();
    if (s_System) s_System->Release();
    s_Device = nullptr;
    s_System = nullptr;
  }

  void SetUp() override {
    if (!s_Device) GTEST_SKIP() << s_Why;
    while (glGetError() != GL_NO_ERROR) {
    }
    Restart(Format::A8R8G8B8);
  }
  // Whatever a case did, the device never fed GL a call it refused.
  void TearDown() override {
    if (s_Device) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }

  // A fresh device state (and back buffer of the format) for every case.
  void Restart(Format backBuffer) {
    PresentParameters p = s_Params;
    p.backBufferFormat = backBuffer;
    ASSERT_EQ(dev()->Reset(&p), kOk);
    dev()->SetRenderState(RenderState::Lighting, 0);
    dev()->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
  }

  static Device* dev() { return s_Device; }

  // Clears the target, and the depth surface when one is set.
  void Clear(uint32_t color, float z = 1.0f) {
    Surface* depth = nullptr;
    const bool hasDepth = dev()->GetDepthStencilSurface(&depth) == kOk;
    if (depth) depth->Release();
    ASSERT_EQ(dev()->Clear(0, nullptr, kClearTarget | (hasDepth ? kClearZBuffer : 0u), color, z, 0), kOk);
  }

  static TLVertex V(float x, float y, uint32_t diffuse, float u = 0, float v = 0, float z = 0.5f,
                    uint32_t specular = 0xFF000000u) {
    return TLVertex{x, y, z, 1.0f, diffuse, specular, u, v, u, v};
  }

  // A screen rectangle as a strip; its first triangle is clockwise on screen.
  void Quad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z = 0.5f,
            uint32_t specular = 0xFF000000u, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    TLVertex v[4] = {V(x0, y0, diffuse, u0, v0, z, specular), V(x1, y0, diffuse, u1, v0, z, specular),
                     V(x0, y1, diffuse, u0, v1, z, specular), V(x1, y1, diffuse, u1, v1, z, specular)};
    ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
    ASSERT_EQ(dev()->BeginScene(), kOk);
    ASSERT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLVertex)), kOk);
    ASSERT_EQ(dev()->EndScene(), kOk);
  }
  void FullQuad(uint32_t diffuse, float z = 0.5f, uint32_t specular = 0xFF000000u) {
    Quad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, diffuse, z, specular);
  }

  // One pixel of the current render target as bytes.
  Rgba Pixel(int x, int y) {
    Surface* target = nullptr;
    EXPECT_EQ(dev()->GetRenderTarget(&target), kOk);
    Rgba c = PixelOf(target, x, y);
    target->Release();
    return c;
  }
  static Rgba PixelOf(Surface* surface, int x, int y) {
    SurfaceDesc desc;
    surface->GetDesc(&desc);
    LockedRect lr;
    Rgba c{-1, -1, -1, -1};
    if (Failed(surface->LockRect(&lr, nullptr, kLockReadOnly))) return c;
    const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + y * lr.pitch;
    if (desc.format == Format::R5G6B5) {
      uint16_t v;
      std::memcpy(&v, p + x * 2, 2);
      c = {((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31, 255};
    } else if (desc.format == Format::X1R5G5B5 || desc.format == Format::A1R5G5B5) {
      uint16_t v;
      std::memcpy(&v, p + x * 2, 2);
      c = {((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31,
           (v & 0x8000) ? 255 : 0};
    } else {
      p += x * 4;
      c = {p[2], p[1], p[0], p[3]};
    }
    surface->UnlockRect();
    return c;
  }

  Texture* MakeTexture(uint32_t w, uint32_t h, Format format, const std::function<void(uint8_t*, int)>& fill,
                       uint32_t levels = 1) {
    Texture* t = nullptr;
    EXPECT_EQ(dev()->CreateTexture(w, h, levels, 0, format, Pool::Managed, &t), kOk);
    if (!t) return nullptr;
    LockedRect lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
    fill(static_cast<uint8_t*>(lr.bits), lr.pitch);
    EXPECT_EQ(t->UnlockRect(0), kOk);
    return t;
  }
  Texture* SolidTexture(uint32_t argb) {
    return MakeTexture(2, 2, Format::A8R8G8B8, [&](uint8_t* bits, int pitch) {
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) std::memcpy(bits + y * pitch + x * 4, &argb, 4);
    });
  }

  // Managed vertex and index buffers holding the bytes given (null on failure).
  void FillBuffers(const void* vertices, uint32_t vertexBytes, uint32_t fvf, const uint16_t* indices,
                   uint32_t indexBytes, VertexBuffer** vb, IndexBuffer** ib) {
    *vb = nullptr;
    *ib = nullptr;
    uint8_t* data = nullptr;
    ASSERT_EQ(dev()->CreateVertexBuffer(vertexBytes, 0, fvf, Pool::Managed, vb), kOk);
    ASSERT_EQ((*vb)->Lock(0, 0, &data, 0), kOk);
    std::memcpy(data, vertices, vertexBytes);
    ASSERT_EQ((*vb)->Unlock(), kOk);
    ASSERT_EQ(dev()->CreateIndexBuffer(indexBytes, 0, Format::Index16, Pool::Managed, ib), kOk);
    ASSERT_EQ((*ib)->Lock(0, 0, &data, 0), kOk);
    std::memcpy(data, indices, indexBytes);
    ASSERT_EQ((*ib)->Unlock(), kOk);
  }

  void Stage(uint32_t stage, TextureStageState s, uint32_t v) {
    ASSERT_EQ(dev()->SetTextureStageState(stage, s, v), kOk);
  }
  void RS(RenderState s, uint32_t v) { ASSERT_EQ(dev()->SetRenderState(s, v), kOk); }

  static GfxSystem* s_System;
  static Device* s_Device;
  static PresentParameters s_Params;
  static std::string s_Why;
};

GfxSystem* GlConformance::s_System = nullptr;
Device* GlConformance::s_Device = nullptr;
PresentParameters GlConformance::s_Params;
std::string GlConformance::s_Why;

#define EXPECT_NEAR_RGB(got, er, eg, eb, tol)  \
  do {                                         \
    const Rgba g_ = (got);                     \
    EXPECT_NEAR(g_.r, (er), (tol)) << "red";   \
    EXPECT_NEAR(g_.g, (eg), (tol)) << "green"; \
    EXPECT_NEAR(g_.b, (eb), (tol)) << "blue";  \
  } while (0)

// ---------------------------------------------------------------------------
// Texture stages: every operation and argument against the documented formulas.

struct F4 {
  float r, g, b, a;
};
F4 Of(uint32_t argb) {
  return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
          (argb >> 24) / 255.0f};
}

struct OpCase {
  const char* name;
  TextureOp op;
  uint32_t arg1, arg2, arg0;
  std::function<float(float t, float d, float f, float s, const F4& T, const F4& D, const F4& Fa)> rule;
};

TEST_F(GlConformance, TextureStageOperationsFollowTheDocumentedFormulas) {
  const uint32_t tex = Argb(153, 200, 100, 50), dif = Argb(64, 100, 150, 250), fac = Argb(200, 40, 80, 120),
                 spe = Argb(255, 30, 60, 90);
  const F4 T = Of(tex), D = Of(dif), Fc = Of(fac), S = Of(spe);
  const uint32_t kT = kTaTexture, kD = kTaDiffuse, kF = kTaTFactor, kS = kTaSpecular, kC = kTaCurrent;
  const std::vector<OpCase> cases = {
      {"select 1 texture", TextureOp::SelectArg1, kT, kD, kC,
       [](float t, float, float, float, auto&, auto&, auto&) { return t; }},
      {"select 2 diffuse", TextureOp::SelectArg2, kT, kD, kC,
       [](float, float d, float, float, auto&, auto&, auto&) { return d; }},
      {"select current = diffuse", TextureOp::SelectArg1, kC, kT, kC,
       [](float, float d, float, float, auto&, auto&, auto&) { return d; }},
      {"select factor", TextureOp::SelectArg1, kF, kD, kC,
       [](float, float, float f, float, auto&, auto&, auto&) { return f; }},
      {"select specular", TextureOp::SelectArg1, kS, kD, kC,
       [](float, float, float, float s, auto&, auto&, auto&) { return s; }},
      {"complement", TextureOp::SelectArg1, kT | kTaComplement, kD, kC,
       [](float t, float, float, float, auto&, auto&, auto&) { return 1 - t; }},
      {"alpha replicate", TextureOp::SelectArg1, kT | kTaAlphaReplicate, kD, kC,
       [](float, float, float, float, auto& T, auto&, auto&) { return T.a; }},
      {"complement of replicated alpha", TextureOp::SelectArg1, kD | kTaAlphaReplicate | kTaComplement, kT,
       kC, [](float, float, float, float, auto&, auto& D, auto&) { return 1 - D.a; }},
      {"modulate", TextureOp::Modulate, kT, kD, kC,
       [](float t, float d, float, float, auto&, auto&, auto&) { return t * d; }},
      {"modulate 2x", TextureOp::Modulate2X, kT, kD, kC,
       [](float t, float d, float, float, auto&, auto&, auto&) { return 2 * t * d; }},
      {"modulate 4x", TextureOp::Modulate4X, kT, kF, kC,
       [](float t, float, float f, float, auto&, auto&, auto&) { return 4 * t * f; }},
      {"add", TextureOp::Add, kT, kF, kC,
       [](float t, float, float f, float, auto&, auto&, auto&) { return t + f; }},
      {"add signed", TextureOp::AddSigned, kT, kD, kC,
       [](float t, float d, float, float, auto&, auto&, auto&) { return t + d - 0.5f; }},
      {"add signed 2x", TextureOp::AddSigned2X, kT, kF, kC,
       [](float t, float, float f, float, auto&, auto&, auto&) { return 2 * (t + f - 0.5f); }},
      {"subtract", TextureOp::Subtract, kT, kF, kC,
       [](float t, float, float f, float, auto&, auto&, auto&) { return t - f; }},
      {"add smooth", TextureOp::AddSmooth, kT, kD, kC,
       [](float t, float d, float, float, auto&, auto&, auto&) { return t + d * (1 - t); }},
      {"blend diffuse alpha", TextureOp::BlendDiffuseAlpha, kT, kF, kC,
       [](float t, float, float f, float, auto&, auto& D, auto&) { return t * D.a + f * (1 - D.a); }},
      {"blend texture alpha", TextureOp::BlendTextureAlpha, kT, kD, kC,
       [](float t, float d, float, float, auto& T, auto&, auto&) { return t * T.a + d * (1 - T.a); }},
      {"blend factor alpha", TextureOp::BlendFactorAlpha, kT, kD, kC,
       [](float t, float d, float, float, auto&, auto&, auto& F) { return t * F.a + d * (1 - F.a); }},
      {"blend texture alpha premultiplied", TextureOp::BlendTextureAlphaPM, kF, kD, kC,
       [](float, float d, float f, float, auto& T, auto&, auto&) { return f + d * (1 - T.a); }},
      {"blend current alpha", TextureOp::BlendCurrentAlpha, kT, kF, kC,
       [](float t, float, float f, float, auto&, auto& D, auto&) { return t * D.a + f * (1 - D.a); }},
      {"modulate alpha add color", TextureOp::ModulateAlphaAddColor, kF, kT, kC,
       [](float t, float, float f, float, auto&, auto&, auto& F) { return f + F.a * t; }},
      {"modulate color add alpha", TextureOp::ModulateColorAddAlpha, kD, kT, kC,
       [](float t, float d, float, float, auto&, auto& D, auto&) { return d * t + D.a; }},
      {"modulate inverse alpha add color", TextureOp::ModulateInvAlphaAddColor, kF, kD, kC,
       [](float, float d, float f, float, auto&, auto&, auto& F) { return (1 - F.a) * d + f; }},
      {"modulate inverse color add alpha", TextureOp::ModulateInvColorAddAlpha, kD, kF, kC,
       [](float, float d, float f, float, auto&, auto& D, auto&) { return (1 - d) * f + D.a; }},
      {"dot product 3", TextureOp::DotProduct3, kT, kD, kC,
       [](float, float, float, float, auto& T, auto& D, auto&) {
         return 4 * ((T.r - .5f) * (D.r - .5f) + (T.g - .5f) * (D.g - .5f) + (T.b - .5f) * (D.b - .5f));
       }},
      {"multiply add", TextureOp::MultiplyAdd, kT, kD, kF,
       [](float t, float d, float f, float, auto&, auto&, auto&) { return f + t * d; }},
      {"lerp", TextureOp::Lerp, kT, kD, kF,
       [](float t, float d, float f, float, auto&, auto&, auto&) { return f * t + (1 - f) * d; }},
  };
  Texture* texture = SolidTexture(tex);
  ASSERT_NE(texture, nullptr);
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dev()->SetTexture(0, texture), kOk);
    RS(RenderState::TextureFactor, fac);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(c.op));
    Stage(0, TextureStageState::ColorArg1, c.arg1);
    Stage(0, TextureStageState::ColorArg2, c.arg2);
    Stage(0, TextureStageState::ColorArg0, c.arg0);
    Stage(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::AlphaArg1, kTaTexture);
    Clear(0);
    FullQuad(dif, 0.5f, spe);
    const float expect[3] = {c.rule(T.r, D.r, Fc.r, S.r, T, D, Fc), c.rule(T.g, D.g, Fc.g, S.g, T, D, Fc),
                             c.rule(T.b, D.b, Fc.b, S.b, T, D, Fc)};
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const Rgba got = Pixel(kSize / 2, kSize / 2);
    EXPECT_NEAR_RGB(got, byte(expect[0]), byte(expect[1]), byte(expect[2]), 3);
    EXPECT_NEAR(got.a, 153, 2) << "alpha from the texture";
  }

  // Alpha operations on their own, with a diffuse colour op.
  struct AlphaCase {
    const char* name;
    TextureOp op;
    uint32_t arg1, arg2;
    float expect;
  } alphaCases[] = {
      {"alpha select diffuse", TextureOp::SelectArg1, kD, kT, D.a},
      {"alpha modulate", TextureOp::Modulate, kT, kF, T.a * Fc.a},
      {"alpha add", TextureOp::Add, kT, kD, T.a + D.a},
      {"alpha subtract", TextureOp::Subtract, kF, kT, Fc.a - T.a},
      {"alpha complement", TextureOp::SelectArg2, kT, kF | kTaComplement, 1 - Fc.a},
  };
  for (const AlphaCase& c : alphaCases) {
    SCOPED_TRACE(c.name);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kD);
    Stage(0, TextureStageState::AlphaOp, static_cast<uint32_t>(c.op));
    Stage(0, TextureStageState::AlphaArg1, c.arg1);
    Stage(0, TextureStageState::AlphaArg2, c.arg2);
    Clear(0);
    FullQuad(dif, 0.5f, spe);
    EXPECT_NEAR(Pixel(8, 8).a, std::lround(std::clamp(c.expect, 0.0f, 1.0f) * 255), 2);
  }

  // Two stages: the first writes the temporary register, so the second
  // still sees the diffuse colour as current; a stage without a texture
  // reads opaque white.
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kT);
  Stage(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::AlphaArg1, kT);
  Stage(0, TextureStageState::ResultArg, kTaTemp);
  Stage(1, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
  Stage(1, TextureStageState::ColorArg1, kTaTemp);
  Stage(1, TextureStageState::ColorArg2, kC);
  Stage(1, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(1, TextureStageState::AlphaArg1, kTaTexture);
  Clear(0);
  FullQuad(dif, 0.5f, spe);
  const Rgba two = Pixel(8, 8);
  EXPECT_NEAR_RGB(two, std::lround(T.r * D.r * 255), std::lround(T.g * D.g * 255),
                  std::lround(T.b * D.b * 255), 3);
  EXPECT_EQ(two.a, 255) << "the untextured second stage reads white";
  dev()->SetTexture(0, nullptr);
  texture->Release();
}

// ---------------------------------------------------------------------------
// Frame-buffer blending.

TEST_F(GlConformance, AlphaBlendingFactorsCombineSourceAndDestination) {
  const uint32_t dst = Argb(200, 64, 128, 192), src = Argb(128, 200, 100, 50);
  const F4 s = Of(src), d = Of(dst);
  struct Case {
    const char* name;
    uint32_t srcBlend, dstBlend, op;
    std::function<float(float sc, float dc)> rule;
  } cases[] = {
      {"one zero", 2, 1, 1, [](float sc, float) { return sc; }},
      {"zero one", 1, 2, 1, [](float, float dc) { return dc; }},
      {"source alpha", 5, 6, 1, [&](float sc, float dc) { return sc * s.a + dc * (1 - s.a); }},
      {"source colour", 3, 4, 1, [](float sc, float dc) { return sc * sc + dc * (1 - sc); }},
      {"destination colour", 9, 1, 1, [](float sc, float dc) { return sc * dc; }},
      {"additive", 2, 2, 1, [](float sc, float dc) { return sc + dc; }},
      {"destination alpha", 7, 8, 1, [&](float sc, float dc) { return sc * d.a + dc * (1 - d.a); }},
      {"inverse destination colour", 10, 3, 1, [](float sc, float dc) { return sc * (1 - dc) + dc * sc; }},
      {"both source alpha", 12, 1, 1, [&](float sc, float dc) { return sc * s.a + dc * (1 - s.a); }},
      {"both inverse source alpha", 13, 1, 1, [&](float sc, float dc) { return sc * (1 - s.a) + dc * s.a; }},
      {"subtract", 2, 2, 2, [](float sc, float dc) { return sc - dc; }},
      {"reverse subtract", 2, 2, 3, [](float sc, float dc) { return dc - sc; }},
      {"minimum", 2, 2, 4, [](float sc, float dc) { return std::min(sc, dc); }},
      {"maximum", 2, 2, 5, [](float sc, float dc) { return std::max(sc, dc); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(dst);
    RS(RenderState::AlphaBlendEnable, 1);
    RS(RenderState::SrcBlend, c.srcBlend);
    RS(RenderState::DestBlend, c.dstBlend);
    RS(RenderState::BlendOp, c.op);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
    Stage(0, TextureStageState::AlphaArg1, kTaDiffuse);
    FullQuad(src);
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    EXPECT_NEAR_RGB(Pixel(10, 10), byte(c.rule(s.r, d.r)), byte(c.rule(s.g, d.g)), byte(c.rule(s.b, d.b)), 2);
  }

  // A target without alpha reads a destination alpha of 1, whatever was
  // cleared or drawn into it before.
  Restart(Format::X8R8G8B8);
  Clear(dst);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  Stage(0, TextureStageState::AlphaArg1, kTaDiffuse);
  Quad(-0.5f, -0.5f, 31.5f, 63.5f, Argb(0, 64, 128, 192));  // left half with alpha 0, unblended
  RS(RenderState::AlphaBlendEnable, 1);
  RS(RenderState::SrcBlend, 7);   // destination alpha
  RS(RenderState::DestBlend, 8);  // its inverse
  FullQuad(src);
  EXPECT_NEAR_RGB(Pixel(10, 10), 200, 100, 50, 1);
  EXPECT_NEAR_RGB(Pixel(50, 10), 200, 100, 50, 1);
  EXPECT_EQ(Pixel(10, 10).a, 255);
}

TEST_F(GlConformance, AlphaTestComparesTheAlphaByteWithTheReference) {
  struct Case {
    uint32_t func, ref, alpha;
    bool drawn;
  } cases[] = {
      {7, 128, 128, true}, {7, 128, 127, false}, {5, 128, 128, false}, {5, 128, 129, true},
      {2, 100, 99, true},  {2, 100, 100, false}, {3, 77, 77, true},    {3, 77, 78, false},
      {4, 77, 77, true},   {6, 77, 77, false},   {1, 0, 255, false},   {8, 255, 0, true},
      {7, 0, 0, true},     {7, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha);
    Clear(Argb(255, 0, 0, 255));
    RS(RenderState::AlphaTestEnable, 1);
    RS(RenderState::AlphaFunc, c.func);
    RS(RenderState::AlphaRef, c.ref);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
    Stage(0, TextureStageState::AlphaArg1, kTaDiffuse);
    FullQuad(Argb(static_cast<int>(c.alpha), 255, 0, 0));
    const Rgba p = Pixel(5, 5);
    EXPECT_EQ(p.r == 255 && p.b == 0, c.drawn);
  }
}

// A test every pixel passes costs no program of its own: the draw keeps the
// program of the same state without the test; a test that can fail binds
// another.
TEST_F(GlConformance, AnAlphaTestEveryPixelPassesKeepsTheProgramWithoutIt) {
  auto* gl = dynamic_cast<gl::GlDevice*>(dev());
  ASSERT_NE(gl, nullptr);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  Stage(0, TextureStageState::AlphaArg1, kTaDiffuse);
  struct Case {
    uint32_t func, ref;
    bool ownProgram;
  } cases[] = {{7, 0, false}, {8, 200, false}, {7, 1, true}, {5, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "func " << c.func << " ref " << c.ref);
    RS(RenderState::AlphaTestEnable, 0);
    FullQuad(Argb(0, 255, 0, 0));
    const uint64_t binds = gl->Stats().programBinds;
    RS(RenderState::AlphaTestEnable, 1);
    RS(RenderState::AlphaFunc, c.func);
    RS(RenderState::AlphaRef, c.ref);
    FullQuad(Argb(0, 255, 0, 0));
    EXPECT_EQ(gl->Stats().programBinds - binds, c.ownProgram ? 1u : 0u);
  }
}

// ---------------------------------------------------------------------------
// Depth buffer.

TEST_F(GlConformance, DepthFunctionsAndDepthWrites) {
  struct Case {
    uint32_t func;
    float z;
    bool drawn;
  } cases[] = {
      {2, 0.5f, false}, {2, 0.4f, true}, {4, 0.5f, true}, {4, 0.6f, false}, {8, 0.9f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "func " << c.func << " z " << c.z);
    Clear(Argb(255, 0, 0, 0), 0.5f);
    RS(RenderState::ZEnable, 1);
    RS(RenderState::ZFunc, c.func);
    FullQuad(Argb(255, 0, 255, 0), c.z);
    EXPECT_EQ(Pixel(20, 20).g == 255, c.drawn);
  }

  // Without depth writes a nearer quad leaves the buffer as it was; with
  // them the depth lands in the buffer (read through a lock: 32-bit values,
  // depth in the top 24 bits).
  Clear(Argb(255, 0, 0, 0), 0.5f);
  RS(RenderState::ZFunc, 2);
  RS(RenderState::ZWriteEnable, 0);
  FullQuad(Argb(255, 255, 0, 0), 0.2f);
  FullQuad(Argb(255, 0, 0, 255), 0.3f);
  EXPECT_NEAR_RGB(Pixel(3, 3), 0, 0, 255, 0);
  RS(RenderState::ZWriteEnable, 1);
  FullQuad(Argb(255, 255, 0, 0), 0.2f);
  FullQuad(Argb(255, 0, 255, 0), 0.3f);
  EXPECT_NEAR_RGB(Pixel(3, 3), 255, 0, 0, 0);
  Surface* depth = nullptr;
  ASSERT_EQ(dev()->GetDepthStencilSurface(&depth), kOk);
  LockedRect lr;
  ASSERT_EQ(depth->LockRect(&lr, nullptr, kLockReadOnly), kOk);
  uint32_t value;
  std::memcpy(&value, static_cast<uint8_t*>(lr.bits) + 3 * lr.pitch + 3 * 4, 4);
  EXPECT_NEAR((value >> 8) / 16777215.0, 0.2, 1e-4);
  depth->UnlockRect();
  depth->Release();
}

TEST_F(GlConformance, CullingRemovesTrianglesByTheirWindingOnScreen) {
  // Clockwise on screen (y grows downwards) and counter-clockwise.
  const TLVertex cw[3] = {V(0, 0, Argb(255, 255, 255, 255)), V(60, 0, Argb(255, 255, 255, 255)),
                          V(0, 60, Argb(255, 255, 255, 255))};
  const TLVertex ccw[3] = {cw[0], cw[2], cw[1]};
  struct Case {
    Cull mode;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{Cull::None, true, true}, {Cull::CW, false, true}, {Cull::CCW, true, false}};
  for (const Case& c : cases) {
    for (int winding = 0; winding < 2; ++winding) {
      SCOPED_TRACE(::testing::Message() << "cull " << static_cast<int>(c.mode) << " winding " << winding);
      Clear(0);
      RS(RenderState::CullMode, static_cast<uint32_t>(c.mode));
      ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
      dev()->BeginScene();
      dev()->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, winding == 0 ? cw : ccw, sizeof(TLVertex));
      dev()->EndScene();
      EXPECT_EQ(Pixel(10, 10).r == 255, winding == 0 ? c.cwDrawn : c.ccwDrawn);
    }
  }
}

TEST_F(GlConformance, ShadeModesBlendOrHoldTheVertexColours) {
  // A triangle whose vertices are red, green and blue.
  const TLVertex tri[3] = {V(0, 0, Argb(255, 255, 0, 0)), V(63, 0, Argb(255, 0, 255, 0)),
                           V(0, 63, Argb(255, 0, 0, 255))};
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  for (ShadeMode mode : {ShadeMode::Gouraud, ShadeMode::Flat}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RS(RenderState::ShadeMode, static_cast<uint32_t>(mode));
    Clear(0);
    ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
    dev()->BeginScene();
    dev()->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(TLVertex));
    dev()->EndScene();
    // Pixel (21, 21) lies a third of the way to each of the other corners.
    if (mode == ShadeMode::Flat) {
      EXPECT_NEAR_RGB(Pixel(21, 21), 255, 0, 0, 0);
    } else {
      EXPECT_NEAR_RGB(Pixel(21, 21), 85, 85, 85, 3);
    }
  }
}

TEST_F(GlConformance, DrawsFromBuffersHonourBaseVertexAndStayInside) {
  // Eight vertices: a quad off to the right, then the quad to draw.
  TLVertex vertices[8] = {V(40, 40, Argb(255, 255, 0, 0)),       V(60, 40, Argb(255, 255, 0, 0)),
                          V(40, 60, Argb(255, 255, 0, 0)),       V(60, 60, Argb(255, 255, 0, 0)),
                          V(-0.5f, -0.5f, Argb(255, 0, 255, 0)), V(19.5f, -0.5f, Argb(255, 0, 255, 0)),
                          V(-0.5f, 19.5f, Argb(255, 0, 255, 0)), V(19.5f, 19.5f, Argb(255, 0, 255, 0))};
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev()->CreateVertexBuffer(sizeof(vertices), kUsageWriteOnly, kFvfTL, Pool::Managed, &vb), kOk);
  uint8_t* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &data, 0), kOk);
  std::memcpy(data, vertices, sizeof(vertices));
  ASSERT_EQ(vb->Unlock(), kOk);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
  ASSERT_EQ(dev()->SetStreamSource(0, vb, sizeof(TLVertex)), kOk);
  for (Format format : {Format::Index16, Format::Index32}) {
    SCOPED_TRACE(ToU32(format));
    const uint32_t size = format == Format::Index16 ? 2 : 4;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(dev()->CreateIndexBuffer(8 * size, kUsageWriteOnly, format, Pool::Managed, &ib), kOk);
    const uint32_t indices[8] = {9, 9, 0, 1, 2, 1, 3, 2};  // the draw starts at index 2
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), kOk);
    for (int i = 0; i < 8; ++i) std::memcpy(data + i * size, &indices[i], size);
    ASSERT_EQ(ib->Unlock(), kOk);
    ASSERT_EQ(dev()->SetIndices(ib, 4), kOk);
    Clear(0);
    dev()->BeginScene();
    EXPECT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 2, 2), kOk);
    // Indices beyond the buffers are refused rather than read: past the
    // index buffer's end, or (with a base of 5) past the last vertex.
    EXPECT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 3, 2), kErrInvalidCall);
    ASSERT_EQ(dev()->SetIndices(ib, 5), kOk);
    EXPECT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 2, 2), kErrInvalidCall);
    // A locked vertex buffer cannot be drawn from.
    ASSERT_EQ(dev()->SetIndices(ib, 4), kOk);
    ASSERT_EQ(vb->Lock(0, 0, &data, kLockReadOnly), kOk);
    EXPECT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 2, 2), kErrInvalidCall);
    ASSERT_EQ(vb->Unlock(), kOk);
    dev()->EndScene();
    EXPECT_NEAR_RGB(Pixel(10, 10), 0, 255, 0, 0);
    EXPECT_NEAR_RGB(Pixel(50, 50), 0, 0, 0, 0);
    dev()->SetIndices(nullptr, 0);
    ib->Release();
  }
  // Unindexed: vertices 4 .. 7 as a strip; one vertex further is refused.
  Clear(0);
  dev()->BeginScene();
  EXPECT_EQ(dev()->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  EXPECT_EQ(dev()->DrawPrimitive(PrimitiveType::TriangleStrip, 5, 2), kErrInvalidCall);
  dev()->EndScene();
  EXPECT_NEAR_RGB(Pixel(10, 10), 0, 255, 0, 0);
  // A stride that does not fit the vertex format is refused.
  ASSERT_EQ(dev()->SetStreamSource(0, vb, 32), kOk);
  dev()->BeginScene();
  EXPECT_EQ(dev()->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kErrInvalidCall);
  dev()->EndScene();
  ASSERT_EQ(dev()->SetStreamSource(0, vb, sizeof(TLVertex)), kOk);

  // From memory, as the interface code draws: 16-bit indices into the
  // caller's vertices, none of them beyond the vertex count handed over.
  const uint16_t fromMemory[6] = {4, 5, 6, 5, 7, 6};
  const uint16_t beyond[6] = {4, 5, 6, 5, 8, 6};
  Clear(0);
  dev()->BeginScene();
  EXPECT_EQ(dev()->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 8, 2, fromMemory, Format::Index16,
                                          vertices, sizeof(TLVertex)),
            kOk);
  EXPECT_EQ(dev()->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 8, 2, beyond, Format::Index16,
                                          vertices, sizeof(TLVertex)),
            kErrInvalidCall);
  dev()->EndScene();
  EXPECT_NEAR_RGB(Pixel(10, 10), 0, 255, 0, 0);
  EXPECT_NEAR_RGB(Pixel(50, 50), 0, 0, 0, 0);
  // Drawing from memory left stream 0 unbound.
  VertexBuffer* bound = nullptr;
  uint32_t stride = 1;
  ASSERT_EQ(dev()->GetStreamSource(0, &bound, &stride), kOk);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(stride, 0u);
  vb->Release();
}

TEST_F(GlConformance, EachVertexFormatOfTheRendererDraws) {
  // With identity transforms positions are clip coordinates; every format
  // draws a full-screen quad (or a line) and the centre pixel tells what
  // the layout carried.
  Texture* red = SolidTexture(Argb(255, 255, 0, 0));
  Texture* grey = SolidTexture(Argb(255, 128, 128, 128));
  ASSERT_TRUE(red && grey);
  auto floats = [](std::vector<uint8_t>& out, std::initializer_list<float> values) {
    for (float f : values)
      out.insert(out.end(), reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + 4);
  };
  auto colour = [](std::vector<uint8_t>& out, uint32_t c) {
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&c), reinterpret_cast<uint8_t*>(&c) + 4);
  };
  const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  struct Case {
    const char* name;
    uint32_t fvf, stride;
    PrimitiveType type;
    uint32_t count;
    std::function<void(std::vector<uint8_t>&)> build;
    std::function<void()> setup;
    Rgba expect;
  };
  const std::vector<Case> cases = {
      {"0x2C4 screen vertices",
       0x2C4,
       40,
       PrimitiveType::TriangleStrip,
       2,
       [&](std::vector<uint8_t>& v) {
         for (auto& c : corners) {
           floats(v, {(c[0] + 1) * 32 - 0.5f, (1 - c[1]) * 32 - 0.5f, 0.5f, 1});
           colour(v, Argb(255, 0, 0, 255));
           colour(v, 0xFF000000u);
           floats(v, {0, 0, 0, 0});
         }
       },
       [&] { Stage(0, TextureStageState::ColorArg2, kTaDiffuse); },
       {0, 0, 255, 255}},
      {"0xC2 line vertices",
       0xC2,
       20,
       PrimitiveType::LineList,
       1,
       [&](std::vector<uint8_t>& v) {
         for (float x : {-1.0f, 1.0f}) {
           floats(v, {x, 0, 0.5f});
           colour(v, Argb(255, 255, 255, 0));
           colour(v, 0xFF000000u);
         }
       },
       [&] { Stage(0, TextureStageState::ColorArg2, kTaDiffuse); },
       {255, 255, 0, 255}},
      {"0x112 lit and textured",
       0x112,
       32,
       PrimitiveType::TriangleStrip,
       2,
       [&](std::vector<uint8_t>& v) {
         for (auto& c : corners) floats(v, {c[0], c[1], 0.5f, 0, 0, -1, 0, 0});
       },
       [&] {
         RS(RenderState::Lighting, 1);
         Material m{};
         m.diffuse = {0.5f, 0.5f, 0.5f, 1};
         dev()->SetMaterial(&m);
         Light l;
         l.type = LightType::Directional;
         l.diffuse = {1, 1, 1, 1};
         l.direction = {0, 0, 1};
         dev()->SetLight(0, &l);
         dev()->LightEnable(0, true);
         dev()->SetTexture(0, red);
         Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
       },
       {128, 0, 0, 255}},
      {"0x152 vertex colours",
       0x152,
       36,
       PrimitiveType::TriangleStrip,
       2,
       [&](std::vector<uint8_t>& v) {
         for (auto& c : corners) {
           floats(v, {c[0], c[1], 0.5f, 0, 0, -1});
           colour(v, Argb(255, 0, 200, 100));
           floats(v, {0, 0});
         }
       },
       [&] { Stage(0, TextureStageState::ColorArg2, kTaDiffuse); },
       {0, 200, 100, 255}},
      {"0x212 two coordinate sets (light map)",
       0x212,
       40,
       PrimitiveType::TriangleStrip,
       2,
       [&](std::vector<uint8_t>& v) {
         for (auto& c : corners) floats(v, {c[0], c[1], 0.5f, 0, 0, -1, 0, 0, 0.5f, 0.5f});
       },
       [&] {
         dev()->SetTexture(0, red);
         dev()->SetTexture(1, grey);
         Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
         Stage(1, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
         Stage(1, TextureStageState::ColorArg1, kTaTexture);
         Stage(1, TextureStageState::ColorArg2, kTaCurrent);
         Stage(1, TextureStageState::TexCoordIndex, 1);
       },
       {128, 0, 0, 255}},
  };
  const Matrix id = Matrix::Identity();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(Format::X8R8G8B8);
    dev()->SetTransform(TransformState::Projection, &id);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg2));
    c.setup();
    std::vector<uint8_t> bytes;
    c.build(bytes);
    ASSERT_EQ(bytes.size(), c.stride * PrimitiveVertexCount(c.type, c.count));
    Clear(0);
    ASSERT_EQ(dev()->SetVertexShader(c.fvf), kOk);
    dev()->BeginScene();
    ASSERT_EQ(dev()->DrawPrimitiveUP(c.type, c.count, bytes.data(), c.stride), kOk);
    dev()->EndScene();
    EXPECT_NEAR_RGB(Pixel(20, kSize / 2), c.expect.r, c.expect.g, c.expect.b, 1);
    dev()->SetTexture(0, nullptr);
    dev()->SetTexture(1, nullptr);
  }
  red->Release();
  grey->Release();
}

// ---------------------------------------------------------------------------
// Fog.

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvfLit = 0x152;  // position, normal, diffuse, one UV pair

class GlConformance3D : public GlConformance {
 protected:
  void SetUp() override {
    GlConformance::SetUp();
    if (IsSkipped()) return;
    const Matrix proj = PerspectiveLH(static_cast<float>(M_PI) / 2, 1.0f, 1.0f, 100.0f);
    const Matrix id = Matrix::Identity();
    dev()->SetTransform(TransformState::Projection, &proj);
    dev()->SetTransform(TransformState::View, &id);
    dev()->SetTransform(TransformState::World, &id);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
    Stage(0, TextureStageState::AlphaArg1, kTaDiffuse);
  }
  // A square facing the camera at depth z, filling the view (90 degrees).
  void Wall(float z, uint32_t diffuse, float xOffset = 0.0f) {
    const float h = z;
    LitVertex v[4] = {{-h + xOffset, h, z, 0, 0, -1, diffuse, 0, 0},
                      {h + xOffset, h, z, 0, 0, -1, diffuse, 1, 0},
                      {-h + xOffset, -h, z, 0, 0, -1, diffuse, 0, 1},
                      {h + xOffset, -h, z, 0, 0, -1, diffuse, 1, 1}};
    ASSERT_EQ(dev()->SetVertexShader(kFvfLit), kOk);
    dev()->BeginScene();
    ASSERT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex)), kOk);
    dev()->EndScene();
  }
};

TEST_F(GlConformance3D, VertexAndTableFogReachTheFogColourAtTheFogEnd) {
  const uint32_t fogColour = Argb(255, 20, 200, 60);
  struct Case {
    const char* name;
    uint32_t vertexMode, tableMode, range;
    float z, xOffset;
    float factor;  // 1 = no fog
  } cases[] = {
      {"linear vertex fog at the end", 3, 0, 0, 50.0f, 0, 0.0f},
      {"linear vertex fog beyond the end", 3, 0, 0, 80.0f, 0, 0.0f},
      {"linear vertex fog at the start", 3, 0, 0, 10.0f, 0, 1.0f},
      {"linear vertex fog half way", 3, 0, 0, 30.0f, 0, 0.5f},
      {"linear table fog at the end", 0, 3, 0, 50.0f, 0, 0.0f},
      {"linear table fog half way", 0, 3, 0, 30.0f, 0, 0.5f},
      {"exp vertex fog", 1, 0, 0, 20.0f, 0, std::exp(-20.0f * 0.05f)},
      {"exp2 vertex fog", 2, 0, 0, 20.0f, 0, std::exp(-(20.0f * 0.05f) * (20.0f * 0.05f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(0);
    RS(RenderState::FogEnable, 1);
    RS(RenderState::FogColor, fogColour);
    RS(RenderState::FogVertexMode, c.vertexMode);
    RS(RenderState::FogTableMode, c.tableMode);
    RS(RenderState::RangeFogEnable, c.range);
    RS(RenderState::FogStart, FloatBits(10.0f));
    RS(RenderState::FogEnd, FloatBits(50.0f));
    RS(RenderState::FogDensity, FloatBits(0.05f));
    Wall(c.z, Argb(255, 250, 0, 250), c.xOffset);
    const float f = c.factor;
    EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), std::lround(250 * f + 20 * (1 - f)),
                    std::lround(200 * (1 - f)), std::lround(250 * f + 60 * (1 - f)), 3);
  }

  // Range fog measures the distance to the eye, not the depth: a vertex
  // at depth 30 and 40 units aside is 50 away, at the fog end.
  Clear(0);
  RS(RenderState::FogEnable, 1);
  RS(RenderState::FogColor, fogColour);
  RS(RenderState::FogVertexMode, 3);
  RS(RenderState::FogStart, FloatBits(10.0f));
  RS(RenderState::FogEnd, FloatBits(50.0f));
  for (uint32_t range : {0u, 1u}) {
    SCOPED_TRACE(range ? "range fog" : "depth fog");
    RS(RenderState::RangeFogEnable, range);
    Clear(0);
    // Four corners at (+-30, +-30, 28.28) are all 50 from the eye.
    LitVertex w[4] = {{-30, 30, 28.2842712f, 0, 0, -1, Argb(255, 250, 0, 250), 0, 0},
                      {30, 30, 28.2842712f, 0, 0, -1, Argb(255, 250, 0, 250), 0, 0},
                      {-30, -30, 28.2842712f, 0, 0, -1, Argb(255, 250, 0, 250), 0, 0},
                      {30, -30, 28.2842712f, 0, 0, -1, Argb(255, 250, 0, 250), 0, 0}};
    ASSERT_EQ(dev()->SetVertexShader(kFvfLit), kOk);
    dev()->BeginScene();
    dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, w, sizeof(LitVertex));
    dev()->EndScene();
    // Depth 28.28: factor (50 - 28.28) / 40; range sqrt(30^2 + 30^2 + 28.28^2) = 50: factor 0.
    const float f = range ? 0.0f : (50.0f - 28.2842712f) / 40.0f;
    EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), std::lround(250 * f + 20 * (1 - f)),
                    std::lround(200 * (1 - f)), std::lround(250 * f + 60 * (1 - f)), 3);
  }
}

// The viewport's depth range scales transformed geometry into its part of
// the depth buffer; screen-space vertices carry the buffer's value itself,
// as the renderer computes it for the screens it draws in part of the range.
TEST_F(GlConformance3D, TheViewportsDepthRangeScalesTransformedVerticesOnly) {
  Viewport vp{0, 0, kSize, kSize, 0.8f, 1.0f};
  ASSERT_EQ(dev()->SetViewport(&vp), kOk);
  Clear(Argb(255, 0, 0, 0), 1.0f);
  RS(RenderState::ZEnable, 1);
  RS(RenderState::ZWriteEnable, 1);
  RS(RenderState::ZFunc, 2);  // less
  // Depth 10 of 1 .. 100 is 0.909 of the full range, 0.982 of this one.
  Wall(10.0f, Argb(255, 255, 0, 0));
  EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), 255, 0, 0, 0);
  // In front of it at 0.95 (0.99 if the range were applied again).
  FullQuad(Argb(255, 0, 255, 0), 0.95f);
  EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), 0, 255, 0, 0);
  // The wall again lies behind the quad (at 0.909 it would cover it).
  Wall(10.0f, Argb(255, 0, 0, 255));
  EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), 0, 255, 0, 0);
}

TEST_F(GlConformance, PretransformedVerticesTakeTheirFogFromTheSpecularAlpha) {
  const uint32_t fogColour = Argb(255, 0, 0, 255);
  for (int fog : {0, 128, 255}) {
    SCOPED_TRACE(fog);
    Clear(0);
    RS(RenderState::FogEnable, 1);
    RS(RenderState::FogColor, fogColour);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
    FullQuad(Argb(255, 255, 0, 0), 0.5f, Argb(fog, 0, 0, 0));
    const float f = fog / 255.0f;
    EXPECT_NEAR_RGB(Pixel(30, 30), std::lround(255 * f), 0, std::lround(255 * (1 - f)), 2);
  }
}

// ---------------------------------------------------------------------------
// Lighting: the eight lights, attenuation, range, spots and material sources.

TEST_F(GlConformance3D, LightsFollowTheDocumentedLightingEquations) {
  // The wall at depth 10 spans +-10; a light on the axis at depth 5 is
  // sqrt(10^2 + 10^2 + 5^2) = 15 from every corner, with N.L = 5 / 15, so
  // the whole wall takes one colour.
  auto light = [](LightType type, float r, float g, float b) {
    Light l;
    l.type = type;
    l.diffuse = {r, g, b, 1};
    l.position = {0, 0, 5};
    l.direction = {0, 0, 1};
    l.range = 1000;
    l.attenuation0 = 1;
    l.falloff = 1;
    l.theta = 0.5f;
    l.phi = 1.0f;
    return l;
  };
  struct Case {
    const char* name;
    Light l;
    float expect;  // grey level of the white wall
  };
  std::vector<Case> cases;
  cases.push_back({"directional", light(LightType::Directional, 0.8f, 0.8f, 0.8f), 0.8f});
  {
    Light l = light(LightType::Point, 1, 1, 1);
    cases.push_back({"point, constant attenuation", l, 1.0f / 3});
    l.attenuation0 = 0;
    l.attenuation1 = 0.1f;
    cases.push_back({"point, linear attenuation", l, (1.0f / 3) / 1.5f});
    l.attenuation1 = 0;
    l.attenuation2 = 0.01f;
    cases.push_back({"point, quadratic attenuation", l, (1.0f / 3) / 2.25f});
    l.attenuation0 = 0.5f;
    l.attenuation1 = 0.02f;
    l.attenuation2 = 0.001f;
    cases.push_back({"point, all three", l, (1.0f / 3) / (0.5f + 0.3f + 0.225f)});
    l = light(LightType::Point, 1, 1, 1);
    l.range = 14.9f;
    cases.push_back({"point out of range", l, 0.0f});
  }
  {
    Light l = light(LightType::Spot, 1, 1, 1);
    // rho = 5 / 15 = 1/3 (70.5 degrees off the axis)
    l.theta = 160.0f * static_cast<float>(M_PI) / 180;
    l.phi = 170.0f * static_cast<float>(M_PI) / 180;
    cases.push_back({"spot, inside the inner cone", l, 1.0f / 3});
    l.theta = 40.0f * static_cast<float>(M_PI) / 180;
    l.phi = 60.0f * static_cast<float>(M_PI) / 180;
    cases.push_back({"spot, outside the outer cone", l, 0.0f});
    l.theta = 100.0f * static_cast<float>(M_PI) / 180;
    l.phi = 160.0f * static_cast<float>(M_PI) / 180;
    const float ci = std::cos(50.0f * static_cast<float>(M_PI) / 180),
                co = std::cos(80.0f * static_cast<float>(M_PI) / 180);
    cases.push_back({"spot, in the falloff", l, (1.0f / 3) * (1.0f / 3 - co) / (ci - co)});
  }
  Material white{};
  white.diffuse = {1, 1, 1, 1};
  white.ambient = {1, 1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(0);
    RS(RenderState::Lighting, 1);
    RS(RenderState::Ambient, 0);
    RS(RenderState::DiffuseMaterialSource, 0);
    dev()->SetMaterial(&white);
    ASSERT_EQ(dev()->SetLight(0, &c.l), kOk);
    ASSERT_EQ(dev()->LightEnable(0, true), kOk);
    Wall(10, Argb(255, 255, 255, 255));
    const int e = static_cast<int>(std::lround(std::clamp(c.expect, 0.0f, 1.0f) * 255));
    EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), e, e, e, 3);
  }

  // All eight lights at once add up; the global ambient and the material's
  // emissive colour add to them; the vertex colour stands in for the
  // material's diffuse with colour-vertex on (COLOR1).
  Clear(0);
  RS(RenderState::Lighting, 1);
  Material m{};
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {0.5f, 0.5f, 0.5f, 1};
  m.emissive = {0.1f, 0, 0, 0};
  dev()->SetMaterial(&m);
  RS(RenderState::Ambient, Argb(255, 40, 40, 40));
  RS(RenderState::DiffuseMaterialSource, 1);
  for (uint32_t i = 0; i < 8; ++i) {
    Light l = light(LightType::Directional, 0.05f, 0.08f, 0.1f);
    ASSERT_EQ(dev()->SetLight(i, &l), kOk);
    ASSERT_EQ(dev()->LightEnable(i, true), kOk);
  }
  Wall(10, Argb(255, 255, 128, 255));
  const float amb = 40.0f / 255 * 0.5f;
  EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), std::lround((0.1f + amb + 8 * 0.05f) * 255),
                  std::lround((amb + 8 * 0.08f * 128.0f / 255) * 255), std::lround((amb + 8 * 0.1f) * 255),
                  3);
}

TEST_F(GlConformance3D, SpecularHighlightFollowsTheHalfwayVector) {
  // A directional light along the view axis, seen by a local viewer. Lighting
  // is per vertex: every corner of the wall at depth 10 (at +-10, +-10) has
  // the halfway vector H = norm(norm(-P) + L), so the whole wall takes the
  // light's specular times the material's times (N.H)^power.
  Light l;
  l.type = LightType::Directional;
  l.diffuse = {0, 0, 0, 1};
  l.specular = {0.5f, 0.25f, 0.75f, 1};
  l.direction = {0, 0, 1};
  l.range = 1000;
  const float s3 = 1.0f / std::sqrt(3.0f);
  const float hz = s3 + 1.0f, hl = std::sqrt(2 * s3 * s3 + hz * hz);
  const float nh = hz / hl;  // N = (0, 0, -1)
  RS(RenderState::Lighting, 1);
  RS(RenderState::Ambient, 0);
  RS(RenderState::LocalViewer, 1);
  RS(RenderState::DiffuseMaterialSource, 0);
  RS(RenderState::SpecularMaterialSource, 0);
  ASSERT_EQ(dev()->SetLight(0, &l), kOk);
  ASSERT_EQ(dev()->LightEnable(0, true), kOk);
  struct Case {
    const char* name;
    uint32_t specularEnable;
    float power;
  } cases[] = {{"power 1", 1, 1}, {"power 10", 1, 10}, {"specular off", 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Material m{};
    m.specular = {1, 1, 1, 1};
    m.power = c.power;
    dev()->SetMaterial(&m);
    Clear(0);
    RS(RenderState::SpecularEnable, c.specularEnable);
    Wall(10, Argb(255, 255, 255, 255));
    const float k = c.specularEnable ? std::pow(nh, c.power) : 0.0f;
    EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), std::lround(0.5f * k * 255), std::lround(0.25f * k * 255),
                    std::lround(0.75f * k * 255), 3);
  }
}

// ---------------------------------------------------------------------------
// Textures: addressing, filtering, pixel and texel centres, formats.

TEST_F(GlConformance, TexelsMapOneToOneOntoPixelsAtHalfPixelOffsets) {
  // A 4x4 texture of distinct texels drawn from -0.5 to 3.5: with linear
  // filtering every pixel must show exactly its texel.
  Texture* t = MakeTexture(4, 4, Format::A8R8G8B8, [](uint8_t* bits, int pitch) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint32_t c = Argb(255, x * 60, y * 60, 255 - x * 30 - y * 30);
        std::memcpy(bits + y * pitch + x * 4, &c, 4);
      }
  });
  ASSERT_NE(t, nullptr);
  dev()->SetTexture(0, t);
  Stage(0, TextureStageState::MinFilter, 2);
  Stage(0, TextureStageState::MagFilter, 2);
  Clear(0);
  Quad(9.5f, 19.5f, 13.5f, 23.5f, 0xFFFFFFFF);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR_RGB(Pixel(10 + x, 20 + y), x * 60, y * 60, 255 - x * 30 - y * 30, 1);
  // Pixels outside the quad are untouched: edges on pixel boundaries.
  EXPECT_NEAR_RGB(Pixel(9, 20), 0, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(14, 23), 0, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(10, 24), 0, 0, 0, 0);
  dev()->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlConformance, TextureAddressingAndFiltering) {
  // 2x2: red, green / blue, white.
  const uint32_t texels[4] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                              Argb(255, 255, 255, 255)};
  Texture* t = MakeTexture(2, 2, Format::A8R8G8B8, [&](uint8_t* bits, int pitch) {
    std::memcpy(bits, texels, 8);
    std::memcpy(bits + pitch, texels + 2, 8);
  });
  ASSERT_NE(t, nullptr);
  // The quad covers 0..64 with u from -1 to 3: texel columns 8 pixels wide.
  struct Case {
    const char* name;
    TextureAddress mode;
    int x;
    uint32_t expect;
  } cases[] = {
      {"wrap left of 0", TextureAddress::Wrap, 4, texels[0]},
      {"wrap", TextureAddress::Wrap, 12, texels[1]},
      {"wrap beyond 1", TextureAddress::Wrap, 36, texels[0]},
      {"mirror left of 0", TextureAddress::Mirror, 4, texels[1]},
      {"mirror beyond 1", TextureAddress::Mirror, 36, texels[1]},
      {"mirror beyond 1.5", TextureAddress::Mirror, 44, texels[0]},
      {"clamp left", TextureAddress::Clamp, 2, texels[0]},
      {"clamp right", TextureAddress::Clamp, 60, texels[1]},
      {"border", TextureAddress::Border, 60, Argb(255, 10, 20, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::AddressU, static_cast<uint32_t>(c.mode));
    Stage(0, TextureStageState::AddressV, static_cast<uint32_t>(TextureAddress::Clamp));
    Stage(0, TextureStageState::BorderColor, Argb(255, 10, 20, 30));
    Clear(0);
    Quad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF, 0.5f, 0xFF000000u, -1, 0, 3, 0.25f);
    const F4 e = Of(c.expect);
    EXPECT_NEAR_RGB(Pixel(c.x, 1), std::lround(e.r * 255), std::lround(e.g * 255), std::lround(e.b * 255), 1);
  }

  // Point sampling keeps texels, linear filtering mixes them half way
  // between two texel centres.
  Stage(0, TextureStageState::AddressU, static_cast<uint32_t>(TextureAddress::Clamp));
  for (uint32_t filter : {1u, 2u}) {
    SCOPED_TRACE(filter == 1 ? "point" : "linear");
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::MinFilter, filter);
    Stage(0, TextureStageState::MagFilter, filter);
    Clear(0);
    // 64 pixels over u 0..1: pixel 32's centre sits at u = 32.5 / 64, between
    // the texel centres at 0.25 and 0.75 (weight 0.5078 of the right one).
    Quad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF, 0.5f, 0xFF000000u, 0, 0, 1, 0.01f);
    const Rgba p = Pixel(32, 0);
    if (filter == 1) {
      EXPECT_NEAR_RGB(p, 0, 255, 0, 0);
    } else {
      EXPECT_NEAR_RGB(p, std::lround(255 * (1 - 0.5078f)), std::lround(255 * 0.5078f), 0, 3);
    }
  }
  dev()->SetTexture(0, nullptr);
  t->Release();
}

// Anisotropic sampling is offered where the GPU does it, not on a rasterizer
// that runs on the CPU (where it more than doubles the frame).
TEST_F(GlConformance, AnisotropyIsOfferedOnlyWhereTheRasterizerIsNotSoftware) {
  const struct {
    const char* renderer;
    bool software;
  } names[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
  };
  for (const auto& n : names)
    EXPECT_EQ(gl::GlContext::NamesSoftwareRasterizer(n.renderer), n.software) << n.renderer;

  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  ASSERT_NE(renderer, nullptr);
  const bool software = gl::GlContext::NamesSoftwareRasterizer(renderer);
  Caps caps;
  ASSERT_EQ(dev()->GetDeviceCaps(&caps), kOk);
  EXPECT_EQ((caps.textureFilterCaps & kFilterCapsMinAnisotropic) != 0, !software) << renderer;
  EXPECT_EQ((caps.textureFilterCaps & kFilterCapsMagAnisotropic) != 0, !software) << renderer;
  if (software) {
    EXPECT_EQ(caps.maxAnisotropy, 1u) << renderer;
  }
  EXPECT_NE(caps.textureFilterCaps & kFilterCapsMipLinear, 0u) << "trilinear filtering stays";
}

TEST_F(GlConformance, SoftwareRasterizerHoldsSmallCompressedTexturesDecoded) {
  // A software rasterizer decodes a block for every texel it samples: there
  // small block-compressed textures (drawn magnified over many pixels) are
  // held decoded, large ones stay compressed; a hardware driver keeps all.
  struct Case {
    uint32_t size;
    Format format;
    bool decodedOnSoftware;
  };
  const Case cases[] = {{4, Format::DXT1, true},
                        {32, Format::DXT3, true},
                        {256, Format::DXT3, true},
                        {512, Format::DXT3, false},
                        {1024, Format::DXT1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << (c.format == Format::DXT1 ? "DXT1" : "DXT3"));
    Texture* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(c.size, c.size, 1, 0, c.format, Pool::Managed, &t), kOk);
    gl::GlStore* store = gl::StoreOf(t);
    ASSERT_NE(store, nullptr);
    gl::GlContext& context = store->Core().Context();
    const GLuint name = store->GlName();
    GLint bound = 0, compressed = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    const bool decoded = !context.HasS3tc() || (context.IsSoftwareRasterizer() && c.decodedOnSoftware);
    EXPECT_EQ(compressed == 0, decoded) << context.Renderer();
    t->Release();
  }
}

TEST_F(GlConformance, CompressedAndPalettedTexturesDecodeAsDocumented) {
  // DXT1 and DXT3: one 4x4 block each; the reference is the layer's own
  // block decoder.
  uint32_t source[16];
  for (int i = 0; i < 16; ++i) source[i] = Argb(i < 8 ? 255 : 0, 255 - i * 16, i * 16, 128);
  for (Format format : {Format::DXT1, Format::DXT3}) {
    SCOPED_TRACE(format == Format::DXT1 ? "DXT1" : "DXT3");
    uint8_t block[16];
    uint32_t decoded[16];
    if (format == Format::DXT1) {
      image::EncodeDxt1Block(source, block);
      image::DecodeDxt1Block(block, decoded);
    } else {
      image::EncodeDxt3Block(source, block);
      image::DecodeDxt3Block(block, decoded);
    }
    Texture* t = MakeTexture(
        4, 4, format, [&](uint8_t* bits, int) { std::memcpy(bits, block, format == Format::DXT1 ? 8 : 16); });
    ASSERT_NE(t, nullptr);
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Clear(0);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    for (int i = 0; i < 16; ++i) {
      SCOPED_TRACE(::testing::Message() << "texel " << i);
      const F4 e = Of(decoded[i]);
      const Rgba p = Pixel(i % 4, i / 4);
      EXPECT_NEAR_RGB(p, std::lround(e.r * 255), std::lround(e.g * 255), std::lround(e.b * 255), 2);
      EXPECT_NEAR(p.a, std::lround(e.a * 255), 2);
    }
    dev()->SetTexture(0, nullptr);
    t->Release();
  }

  // P8: the texels index the current palette; changing the palette changes
  // the picture without touching the texture.
  Texture* p8 = MakeTexture(2, 1, Format::P8, [](uint8_t* bits, int) {
    bits[0] = 3;
    bits[1] = 200;
  });
  ASSERT_NE(p8, nullptr);
  PaletteEntry a[256] = {}, b[256] = {};
  a[3] = {255, 0, 0, 255};
  a[200] = {0, 0, 255, 255};
  b[3] = {0, 255, 0, 255};
  b[200] = {255, 255, 0, 255};
  ASSERT_EQ(dev()->SetPaletteEntries(0, a), kOk);
  ASSERT_EQ(dev()->SetPaletteEntries(1, b), kOk);
  dev()->SetTexture(0, p8);
  for (uint32_t number : {0u, 1u, 0u}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(dev()->SetCurrentTexturePalette(number), kOk);
    Clear(0);
    Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF);
    const PaletteEntry* pal = number == 0 ? a : b;
    EXPECT_NEAR_RGB(Pixel(0, 0), pal[3].red, pal[3].green, pal[3].blue, 0);
    EXPECT_NEAR_RGB(Pixel(1, 0), pal[200].red, pal[200].green, pal[200].blue, 0);
  }
  dev()->SetTexture(0, nullptr);
  p8->Release();
}

TEST_F(GlConformance, CopyRectsMovesTexelsIntoDeviceTextures) {
  // As the texture cache fills its slots: a system-memory copy into a
  // device texture, here a quarter of it moved to the other corner.
  auto texel = [](int x, int y) { return Argb(255, x * 30, y * 30, 200); };
  Texture* src = nullptr;
  ASSERT_EQ(dev()->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::SystemMem, &src), kOk);
  LockedRect lr;
  ASSERT_EQ(src->LockRect(0, &lr, nullptr, 0), kOk);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t c = texel(x, y);
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
    }
  ASSERT_EQ(src->UnlockRect(0), kOk);
  Texture* dst = nullptr;
  ASSERT_EQ(dev()->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Default, &dst), kOk);
  Surface *s = nullptr, *d = nullptr;
  ASSERT_EQ(src->GetSurfaceLevel(0, &s), kOk);
  ASSERT_EQ(dst->GetSurfaceLevel(0, &d), kOk);
  const Rect quarter{0, 0, 4, 4};
  const Point at{4, 4};
  ASSERT_EQ(dev()->CopyRects(s, &quarter, 1, d, &at), kOk);
  dev()->SetTexture(0, dst);
  Clear(Argb(255, 1, 2, 3));
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const F4 e = Of(texel(x, y));
      EXPECT_NEAR_RGB(Pixel(4 + x, 4 + y), std::lround(e.r * 255), std::lround(e.g * 255),
                      std::lround(e.b * 255), 0);
      EXPECT_NEAR_RGB(Pixel(x, y), 0, 0, 0, 0);  // never written: zero texels
    }
  // Copies between formats are refused.
  Surface* other = nullptr;
  ASSERT_EQ(dev()->CreateImageSurface(8, 8, Format::R5G6B5, &other), kOk);
  EXPECT_EQ(dev()->CopyRects(s, nullptr, 0, other, nullptr), kErrInvalidCall);
  other->Release();
  dev()->SetTexture(0, nullptr);
  s->Release();
  d->Release();
  src->Release();
  dst->Release();

  // Block-compressed levels are copied block by block.
  uint32_t source[16];
  for (int i = 0; i < 16; ++i) source[i] = Argb(255 - i * 8, i * 16, 255 - i * 16, 64);
  uint8_t block[16];
  uint32_t decoded[16];
  image::EncodeDxt3Block(source, block);
  image::DecodeDxt3Block(block, decoded);
  Texture* dxtSrc =
      MakeTexture(4, 4, Format::DXT3, [&](uint8_t* bits, int) { std::memcpy(bits, block, 16); });
  Texture* dxtDst = nullptr;
  ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, Format::DXT3, Pool::Default, &dxtDst), kOk);
  ASSERT_EQ(dxtSrc->GetSurfaceLevel(0, &s), kOk);
  ASSERT_EQ(dxtDst->GetSurfaceLevel(0, &d), kOk);
  ASSERT_EQ(dev()->CopyRects(s, nullptr, 0, d, nullptr), kOk);
  dev()->SetTexture(0, dxtDst);
  Stage(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Clear(0);
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(::testing::Message() << "texel " << i);
    const F4 e = Of(decoded[i]);
    const Rgba p = Pixel(i % 4, i / 4);
    EXPECT_NEAR_RGB(p, std::lround(e.r * 255), std::lround(e.g * 255), std::lround(e.b * 255), 2);
    EXPECT_NEAR(p.a, std::lround(e.a * 255), 2);
  }
  dev()->SetTexture(0, nullptr);
  s->Release();
  d->Release();
  dxtSrc->Release();
  dxtDst->Release();
}

TEST_F(GlConformance, ATextureGetsGlStorageOnlyWhenGlNeedsItWithWhatWasWrittenBefore) {
  // The texture cache probes the largest size with a texture it releases at
  // once, keeps system-memory copies GL never samples and makes slots before
  // anything is put into them: none of these may cost GL storage. A texture
  // written or copied into before its first use shows those texels, every
  // level of them, once GL takes it.
  Texture* probe = nullptr;
  ASSERT_EQ(dev()->CreateTexture(4096, 4096, 11, 0, Format::A8R8G8B8, Pool::Default, &probe), kOk);
  EXPECT_FALSE(gl::StoreOf(probe)->HasGlStorage());
  probe->Release();

  auto texel = [](int level, int x, int y) { return Argb(255, 40 + level * 100, x * 20, y * 20); };
  Texture* system = nullptr;
  ASSERT_EQ(dev()->CreateTexture(8, 8, 2, 0, Format::A8R8G8B8, Pool::SystemMem, &system), kOk);
  Texture* slot = nullptr;
  ASSERT_EQ(dev()->CreateTexture(8, 8, 2, 0, Format::A8R8G8B8, Pool::Default, &slot), kOk);
  for (uint32_t level = 0; level < 2; ++level) {
    LockedRect lr;
    ASSERT_EQ(system->LockRect(level, &lr, nullptr, 0), kOk);
    const int size = 8 >> level;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint32_t c = texel(int(level), x, y);
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
      }
    ASSERT_EQ(system->UnlockRect(level), kOk);
    Surface *s = nullptr, *d = nullptr;
    ASSERT_EQ(system->GetSurfaceLevel(level, &s), kOk);
    ASSERT_EQ(slot->GetSurfaceLevel(level, &d), kOk);
    ASSERT_EQ(dev()->CopyRects(s, nullptr, 0, d, nullptr), kOk);
    s->Release();
    d->Release();
  }
  EXPECT_FALSE(gl::StoreOf(system)->HasGlStorage());
  EXPECT_FALSE(gl::StoreOf(slot)->HasGlStorage());

  dev()->SetTexture(0, slot);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaTexture);
  Clear(Argb(255, 1, 2, 3));
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
  EXPECT_TRUE(gl::StoreOf(slot)->HasGlStorage());
  EXPECT_FALSE(gl::StoreOf(system)->HasGlStorage());
  for (int y = 0; y < 8; y += 3)
    for (int x = 0; x < 8; x += 3) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const F4 e = Of(texel(0, x, y));
      EXPECT_NEAR_RGB(Pixel(x, y), std::lround(e.r * 255), std::lround(e.g * 255), std::lround(e.b * 255), 0);
    }
  // The smaller level went to GL with the first: read it from GL itself.
  const GLuint name = gl::StoreOf(slot)->GlName();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  uint32_t small[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 1, GL_BGRA, GL_UNSIGNED_BYTE, small);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(small[i], texel(1, i % 4, i / 4)) << "texel " << i;
  dev()->SetTexture(0, nullptr);

  // A context reset keeps an unused texture without storage; drawn after
  // it, the texture shows the texels written before.
  auto* device = dynamic_cast<gl::GlDevice*>(dev());
  ASSERT_NE(device, nullptr);
  Texture* late = SolidTexture(Argb(255, 70, 130, 210));
  ASSERT_NE(late, nullptr);
  slot->Release();
  system->Release();
  device->SimulateContextReset();
  PresentParameters p = s_Params;
  ASSERT_EQ(dev()->Reset(&p), kOk);
  EXPECT_FALSE(gl::StoreOf(late)->HasGlStorage());
  dev()->SetRenderState(RenderState::Lighting, 0);
  dev()->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
  dev()->SetTexture(0, late);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaTexture);
  Clear(0);
  FullQuad(0xFFFFFFFF);
  EXPECT_NEAR_RGB(Pixel(20, 20), 70, 130, 210, 0);
  dev()->SetTexture(0, nullptr);
  late->Release();
}

// ---------------------------------------------------------------------------
// Render targets.

TEST_F(GlConformance, RenderToTextureKeepsRowZeroOnTop) {
  Texture* rt = nullptr;
  ASSERT_EQ(dev()->CreateTexture(32, 32, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &rt), kOk);
  Surface* level = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), kOk);
  Surface* back = nullptr;
  ASSERT_EQ(dev()->GetRenderTarget(&back), kOk);
  ASSERT_EQ(dev()->SetRenderTarget(level, nullptr), kOk);
  Clear(Argb(255, 0, 0, 255));
  Quad(-0.5f, -0.5f, 7.5f, 3.5f, Argb(255, 255, 0, 0));  // top-left 8x4
  EXPECT_NEAR_RGB(PixelOf(level, 0, 0), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(PixelOf(level, 7, 3), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(PixelOf(level, 8, 4), 0, 0, 255, 0);
  // Back on the back buffer, the texture drawn over the whole screen shows
  // its top-left corner in the screen's top-left corner.
  Surface* depth = nullptr;
  dev()->GetDepthStencilSurface(&depth);  // none while drawing into the texture
  ASSERT_EQ(dev()->SetRenderTarget(back, nullptr), kOk);
  dev()->SetTexture(0, rt);
  Clear(0);
  FullQuad(0xFFFFFFFF);
  EXPECT_NEAR_RGB(Pixel(0, 0), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(15, 7), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(16, 8), 0, 0, 255, 0);
  EXPECT_NEAR_RGB(Pixel(63, 63), 0, 0, 255, 0);
  dev()->SetTexture(0, nullptr);
  level->Release();
  back->Release();
  rt->Release();
}

TEST_F(GlConformance, RenderToEachCubeFaceInDirect3DOrientation) {
  CubeTexture* cube = nullptr;
  ASSERT_EQ(dev()->CreateCubeTexture(16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &cube), kOk);
  Surface* back = nullptr;
  ASSERT_EQ(dev()->GetRenderTarget(&back), kOk);
  const uint32_t faceColour[6] = {Argb(255, 255, 0, 0),   Argb(255, 0, 255, 0),   Argb(255, 0, 0, 255),
                                  Argb(255, 255, 255, 0), Argb(255, 0, 255, 255), Argb(255, 255, 0, 255)};
  const uint32_t marker = Argb(255, 255, 255, 255);
  for (uint32_t face = 0; face < 6; ++face) {
    Surface* s = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<CubeFace>(face), 0, &s), kOk);
    ASSERT_EQ(dev()->SetRenderTarget(s, nullptr), kOk);
    Clear(faceColour[face]);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, marker);  // the face's top-left corner
    s->Release();
  }
  ASSERT_EQ(dev()->SetRenderTarget(back, nullptr), kOk);
  // Directions into each face's top-left and bottom-right corners, from
  // the orientation table: +X u->-Z v->-Y; -X u->+Z v->-Y; +Y u->+X v->+Z;
  // -Y u->+X v->-Z; +Z u->+X v->-Y; -Z u->-X v->-Y.
  struct Dir {
    float x, y, z;
  };
  const Dir topLeft[6] = {{1, .9f, .9f},   {-1, .9f, -.9f}, {-.9f, 1, -.9f},
                          {-.9f, -1, .9f}, {-.9f, .9f, 1},  {.9f, .9f, -1}};
  const Dir bottomRight[6] = {{1, -.9f, -.9f}, {-1, -.9f, .9f}, {.9f, 1, .9f},
                              {.9f, -1, -.9f}, {.9f, -.9f, 1},  {-.9f, -.9f, -1}};
  // A vertex program hands each direction to the cube as a coordinate.
  const uint32_t decl[] = {VsdStream(0), VsdReg(0, VsdType::Float2), VsdReg(1, VsdType::Float3), kVsdEnd};
  const char* program = R"(
void VertexMain() {
  oPos = vec4(v0.xy, 0.5, 1.0);
  oT0 = vec4(v1.xyz, 1.0);
}
)";
  uint32_t shader = 0;
  ASSERT_EQ(dev()->CreateVertexShader(decl, program, &shader, 0), kOk);
  struct CubeVertex {
    float x, y;
    float s, t, r;
  };
  dev()->SetTexture(0, cube);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  ASSERT_EQ(dev()->SetVertexShader(shader), kOk);
  for (uint32_t face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 2; ++corner) {
      SCOPED_TRACE(::testing::Message() << "face " << face << (corner ? " bottom-right" : " top-left"));
      const Dir d = corner ? bottomRight[face] : topLeft[face];
      // The top-left eighth of the screen.
      CubeVertex v[4] = {{-1, 1, d.x, d.y, d.z},
                         {-0.75f, 1, d.x, d.y, d.z},
                         {-1, 0.75f, d.x, d.y, d.z},
                         {-0.75f, 0.75f, d.x, d.y, d.z}};
      Clear(0);
      dev()->BeginScene();
      ASSERT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(CubeVertex)), kOk);
      dev()->EndScene();
      const F4 e = Of(corner ? faceColour[face] : marker);
      EXPECT_NEAR_RGB(Pixel(2, 2), std::lround(e.r * 255), std::lround(e.g * 255), std::lround(e.b * 255), 0);
    }
  }
  dev()->SetVertexShader(kFvfTL);
  dev()->DeleteVertexShader(shader);
  dev()->SetTexture(0, nullptr);
  back->Release();
  cube->Release();
}

// ---------------------------------------------------------------------------
// The back buffer as a CPU surface.

TEST_F(GlConformance, BackBufferLockRoundTripsIn16And32Bits) {
  struct Case {
    Format format;
    uint32_t bytes;
  } cases[] = {{Format::X8R8G8B8, 4}, {Format::R5G6B5, 2}, {Format::X1R5G5B5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToU32(c.format));
    Restart(c.format);
    Clear(Argb(255, 0, 0, 0));
    Quad(-0.5f, -0.5f, 31.5f, 63.5f, Argb(255, 255, 0, 0));  // left half red
    Surface* back = nullptr;
    ASSERT_EQ(dev()->GetBackBuffer(0, &back), kOk);
    SurfaceDesc desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.format, c.format);
    LockedRect lr;
    ASSERT_EQ(back->LockRect(&lr, nullptr, 0), kOk);
    auto* bits = static_cast<uint8_t*>(lr.bits);
    // The frame so far is in the lock.
    uint32_t red = 0, black = 0;
    std::memcpy(&red, bits + 10 * lr.pitch + 5 * c.bytes, c.bytes);
    std::memcpy(&black, bits + 10 * lr.pitch + 40 * c.bytes, c.bytes);
    const uint32_t expectRed = c.bytes == 4 ? 0xFF0000u : (c.format == Format::R5G6B5 ? 0xF800u : 0x7C00u);
    EXPECT_EQ(red & (c.bytes == 4 ? 0xFFFFFFu : 0x7FFFu | (c.format == Format::R5G6B5 ? 0x8000u : 0u)),
              expectRed);
    EXPECT_EQ(black & (c.bytes == 4 ? 0xFFFFFFu : (c.format == Format::R5G6B5 ? 0xFFFFu : 0x7FFFu)), 0u);
    // Paint a green block across both halves through the lock.
    const uint32_t green = c.bytes == 4 ? 0xFF00FF00u : (c.format == Format::R5G6B5 ? 0x07E0u : 0x83E0u);
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 44; ++x) std::memcpy(bits + y * lr.pitch + x * c.bytes, &green, c.bytes);
    ASSERT_EQ(back->UnlockRect(), kOk);
    // What is drawn after the unlock lands on top of what the lock wrote.
    Quad(29.5f, 29.5f, 33.5f, 33.5f, Argb(255, 0, 0, 255));
    EXPECT_NEAR_RGB(Pixel(21, 21), 0, 255, 0, 0);
    EXPECT_NEAR_RGB(Pixel(42, 38), 0, 255, 0, 0);
    EXPECT_NEAR_RGB(Pixel(31, 31), 0, 0, 255, 0);
    EXPECT_NEAR_RGB(Pixel(10, 10), 255, 0, 0, 0);
    EXPECT_NEAR_RGB(Pixel(50, 10), 0, 0, 0, 0);
    back->Release();
  }
}

// The back buffer's bytes as a lock shows them.
std::vector<uint8_t> LockedBytes(Surface* surface) {
  SurfaceDesc desc;
  surface->GetDesc(&desc);
  LockedRect lr;
  if (Failed(surface->LockRect(&lr, nullptr, kLockReadOnly))) return {};
  const size_t row = size_t(desc.width) * BytesPerPixel(desc.format);
  std::vector<uint8_t> bytes(row * desc.height);
  for (uint32_t y = 0; y < desc.height; ++y)
    std::memcpy(bytes.data() + y * row, static_cast<const uint8_t*>(lr.bits) + y * lr.pitch, row);
  surface->UnlockRect();
  return bytes;
}

// A lock right after a clear of the whole target shows the clear colour
// without reading the picture back: texel for texel what GL holds after the
// same clear (read back after a clear through a rectangle), alpha and
// rounding included, in each back-buffer format.
TEST_F(GlConformance, ALockAfterAWholeClearShowsWhatGlHolds) {
  const Format formats[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5, Format::X1R5G5B5};
  const uint32_t colours[] = {Argb(255, 0, 0, 0), Argb(0, 0, 0, 0), Argb(128, 255, 255, 255),
                              Argb(64, 18, 183, 243), Argb(192, 129, 130, 131)};
  const Rect whole{0, 0, int32_t(kSize), int32_t(kSize)};
  for (Format format : formats) {
    Restart(format);
    Surface* back = nullptr;
    ASSERT_EQ(dev()->GetBackBuffer(0, &back), kOk);
    for (uint32_t colour : colours) {
      SCOPED_TRACE(testing::Message() << ToU32(format) << " " << std::hex << colour);
      ASSERT_EQ(dev()->Clear(0, nullptr, kClearTarget, colour, 1.0f, 0), kOk);
      const std::vector<uint8_t> filled = LockedBytes(back);
      ASSERT_EQ(dev()->Clear(1, &whole, kClearTarget, colour, 1.0f, 0), kOk);
      const std::vector<uint8_t> readBack = LockedBytes(back);
      ASSERT_FALSE(readBack.empty());
      EXPECT_EQ(filled, readBack);
    }
    back->Release();
  }
}

// What locks write after a whole clear reaches GL, however little of the
// picture they change and whether or not a clear came just before; the
// rest of the picture keeps the clear colour. A clear limited by the
// viewport is no whole clear: outside it the picture stays.
TEST_F(GlConformance, LocksAfterAWholeClearReachGlAndAViewportClearKeepsTheRest) {
  const uint32_t blue = 0xFF0000FFu, green = 0xFF00FF00u, red = 0xFFFF0000u;
  Restart(Format::X8R8G8B8);
  Clear(blue);
  Surface* back = nullptr;
  ASSERT_EQ(dev()->GetBackBuffer(0, &back), kOk);
  // Colours by rectangle, the last one given winning; blue elsewhere.
  struct Block {
    int x0, y0, x1, y1;
    uint32_t colour;
  };
  std::vector<Block> painted;
  auto paint = [&](std::initializer_list<Block> blocks) {
    LockedRect lr;
    ASSERT_EQ(back->LockRect(&lr, nullptr, 0), kOk);
    for (const Block& b : blocks) {
      for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
          std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &b.colour, 4);
      painted.push_back(b);
    }
    ASSERT_EQ(back->UnlockRect(), kOk);
  };
  // A draw makes the next read come from GL.
  auto expectPicture = [&]() {
    Quad(59.5f, 59.5f, 61.5f, 61.5f, 0xFFFFFFFFu);
    painted.push_back({60, 60, 62, 62, 0xFFFFFFFFu});
    for (int y = 0; y < int(kSize); ++y)
      for (int x = 0; x < int(kSize); ++x) {
        uint32_t want = blue;
        for (const Block& b : painted)
          if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) want = b.colour;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_NEAR_RGB(Pixel(x, y), int(want >> 16 & 255), int(want >> 8 & 255), int(want & 255), 0);
        if (HasFailure()) return;
      }
  };
  // The first lock after the clear: a block, and a texel below and right
  // of it.
  paint({{10, 20, 14, 23, green}, {50, 40, 51, 41, red}});
  expectPicture();
  // A second lock right after the first, painting the clear colour over
  // part of the first one's block.
  Clear(blue);
  painted.clear();
  paint({{10, 20, 14, 23, green}});
  paint({{5, 5, 7, 6, red}, {12, 20, 14, 23, blue}});
  expectPicture();

  // Cleared red, then blue inside a viewport of the middle only.
  Clear(red);
  Viewport middle;
  middle.x = 16, middle.y = 16, middle.width = 32, middle.height = 32;
  ASSERT_EQ(dev()->SetViewport(&middle), kOk);
  ASSERT_EQ(dev()->Clear(0, nullptr, kClearTarget, blue, 1.0f, 0), kOk);
  Viewport all;
  all.width = kSize, all.height = kSize;
  ASSERT_EQ(dev()->SetViewport(&all), kOk);
  EXPECT_NEAR_RGB(Pixel(5, 5), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(60, 30), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(30, 30), 0, 0, 255, 0);
  back->Release();
}

TEST_F(GlConformance, AScissorRectangleLimitsDrawsAndClearsUntilTheTargetChanges) {
  const uint32_t blue = 0xFF0000FFu, green = 0xFF00FF00u, red = 0xFFFF0000u;
  Clear(blue);
  // Top-left origin, right and bottom exclusive, on the back buffer and on
  // a texture target alike.
  const Rect box{10, 20, 30, 26};
  auto inside = [&](int x, int y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  };
  auto expectBox = [&](Surface* target, uint32_t in, uint32_t out) {
    for (int y = 0; y < int(kSize); y += 3)
      for (int x = 0; x < int(kSize); x += 3) {
        const uint32_t want = inside(x, y) ? in : out;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_NEAR_RGB(PixelOf(target, x, y), int(want >> 16 & 255), int(want >> 8 & 255), int(want & 255),
                        0);
        if (HasFailure()) return;
      }
    for (int x : {box.left - 1, box.left, box.right - 1, box.right})
      for (int y : {box.top - 1, box.top, box.bottom - 1, box.bottom}) {
        const uint32_t want = inside(x, y) ? in : out;
        SCOPED_TRACE(testing::Message() << "edge " << x << "," << y);
        EXPECT_NEAR_RGB(PixelOf(target, x, y), int(want >> 16 & 255), int(want >> 8 & 255), int(want & 255),
                        0);
      }
  };
  Surface* back = nullptr;
  ASSERT_EQ(dev()->GetRenderTarget(&back), kOk);
  ASSERT_EQ(dev()->SetScissorRect(&box), kOk);
  FullQuad(green);
  expectBox(back, green, blue);
  ASSERT_EQ(dev()->Clear(0, nullptr, kClearTarget, red, 1.0f, 0), kOk);
  expectBox(back, red, blue);
  // An empty rectangle is refused and the one set stays.
  const Rect empty{5, 5, 5, 9};
  EXPECT_EQ(dev()->SetScissorRect(&empty), kErrInvalidCall);
  FullQuad(green);
  expectBox(back, green, blue);
  // Lifted: the whole target again.
  ASSERT_EQ(dev()->SetScissorRect(nullptr), kOk);
  FullQuad(red);
  expectBox(back, red, red);

  // A texture target: the rows are the target's own, row 0 on top.
  Texture* rt = nullptr;
  ASSERT_EQ(dev()->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &rt),
            kOk);
  Surface* level = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), kOk);
  ASSERT_EQ(dev()->SetRenderTarget(level, nullptr), kOk);
  ASSERT_EQ(dev()->Clear(0, nullptr, kClearTarget, blue, 1.0f, 0), kOk);
  ASSERT_EQ(dev()->SetScissorRect(&box), kOk);
  FullQuad(green);
  expectBox(level, green, blue);
  // A change of target drops the rectangle.
  ASSERT_EQ(dev()->SetRenderTarget(back, nullptr), kOk);
  FullQuad(blue);
  expectBox(back, blue, blue);
  level->Release();
  rt->Release();
  back->Release();
}

// ---------------------------------------------------------------------------
// Vertex shaders.

TEST_F(GlConformance, VertexShaderReadsItsDeclaredRegistersAndConstants) {
  const uint32_t decl[] = {VsdStream(0), VsdReg(0, VsdType::Float3), VsdReg(3, VsdType::D3DColor), kVsdEnd};
  // c[0].xy scales the position, c[0].zw moves it; c[1] tints the colour.
  const char* program = R"(
void VertexMain() {
  oPos = vec4(v0.xy * c[0].xy + c[0].zw, v0.z, 1.0);
  oD0 = v3 * c[1];
}
)";
  uint32_t handle = 0;
  ASSERT_EQ(dev()->CreateVertexShader(decl, program, &handle, 0), kOk);
  EXPECT_EQ(handle & 1u, 1u);
  struct In {
    float x, y, z;
    uint32_t colour;
  } quad[4] = {{-1, 1, 0.5f, Argb(255, 255, 200, 100)},
               {1, 1, 0.5f, Argb(255, 255, 200, 100)},
               {-1, -1, 0.5f, Argb(255, 255, 200, 100)},
               {1, -1, 0.5f, Argb(255, 255, 200, 100)}};
  const float constants[8] = {0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f};
  ASSERT_EQ(dev()->SetVertexShaderConstant(0, constants, 2), kOk);
  ASSERT_EQ(dev()->SetVertexShader(handle), kOk);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  Clear(0);
  dev()->BeginScene();
  ASSERT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(In)), kOk);
  dev()->EndScene();
  // Scaled by a half and moved to the upper-left quarter of the screen.
  EXPECT_NEAR_RGB(Pixel(16, 16), 255, 100, 100, 1);
  EXPECT_NEAR_RGB(Pixel(48, 16), 0, 0, 0, 0);
  EXPECT_NEAR_RGB(Pixel(16, 48), 0, 0, 0, 0);
  EXPECT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
  EXPECT_EQ(dev()->DeleteVertexShader(handle), kOk);

  // A program that does not compile is refused with the compiler's words in
  // the log.
  vntest::LogCapture log;
  uint32_t bad = 0;
  EXPECT_EQ(dev()->CreateVertexShader(decl, "void VertexMain() { oPos = nonsense; }", &bad, 0),
            kErrInvalidCall);
  EXPECT_TRUE(log.Contains("vertex program does not compile"));
}

// ---------------------------------------------------------------------------
// Projected geometry and texture coordinate processing.

TEST_F(GlConformance, ProjectedPixelCentresSitOnWholeScreenCoordinates) {
  // With identity transforms the viewport's left edge (-1) lands on the
  // centre of pixel 0, so pixel i samples u = i / 64: half way between two
  // texel centres of a 64-texel texture, whatever the texels are.
  Texture* t = MakeTexture(64, 1, Format::A8R8G8B8, [](uint8_t* bits, int) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t c = (x & 1) ? 0xFFFFFFFFu : 0xFF000000u;
      std::memcpy(bits + x * 4, &c, 4);
    }
  });
  ASSERT_NE(t, nullptr);
  struct P {
    float x, y, z, u, v;
  } quad[4] = {
      {-1, 1, 0.5f, 0, 0.5f}, {1, 1, 0.5f, 1, 0.5f}, {-1, -1, 0.5f, 0, 0.5f}, {1, -1, 0.5f, 1, 0.5f}};
  dev()->SetTexture(0, t);
  Stage(0, TextureStageState::MinFilter, 2);
  Stage(0, TextureStageState::MagFilter, 2);
  Clear(0);
  ASSERT_EQ(dev()->SetVertexShader(0x102), kOk);  // position and one UV pair
  dev()->BeginScene();
  ASSERT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(P)), kOk);
  dev()->EndScene();
  for (int x : {0, 1, 2, 31, 62}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR_RGB(Pixel(x, 30), 128, 128, 128, 2);
  }
  dev()->SetTexture(0, nullptr);
  t->Release();
}

class GlConformanceTexGen : public GlConformance3D {};

TEST_F(GlConformanceTexGen, GeneratedCoordinatesAndTextureTransforms) {
  // A cube of six plain faces, filled through locks.
  const uint32_t faceColour[6] = {Argb(255, 255, 0, 0),   Argb(255, 0, 255, 0),   Argb(255, 0, 0, 255),
                                  Argb(255, 255, 255, 0), Argb(255, 0, 255, 255), Argb(255, 255, 0, 255)};
  CubeTexture* cube = nullptr;
  ASSERT_EQ(dev()->CreateCubeTexture(8, 1, 0, Format::A8R8G8B8, Pool::Managed, &cube), kOk);
  for (uint32_t face = 0; face < 6; ++face) {
    LockedRect lr;
    ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(face), 0, &lr, nullptr, 0), kOk);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &faceColour[face], 4);
    ASSERT_EQ(cube->UnlockRect(static_cast<CubeFace>(face), 0), kOk);
  }
  auto rotY = [](float degrees) {
    const float a = degrees * static_cast<float>(M_PI) / 180, c = std::cos(a), s = std::sin(a);
    Matrix m = Matrix::Identity();
    m.m[0][0] = c;
    m.m[0][2] = -s;
    m.m[2][0] = s;
    m.m[2][2] = c;
    return m;
  };
  struct Case {
    const char* name;
    uint32_t index;
    Matrix transform;
    uint32_t flags;
    int face;
  } cases[] = {
      // The wall faces the camera: its reflection vector points back at it (-Z).
      {"reflection vector", kTciCameraSpaceReflectionVector, Matrix::Identity(), kTtffDisable, 5},
      {"reflection vector turned half round", kTciCameraSpaceReflectionVector, rotY(180), kTtffCount3, 4},
      {"reflection vector turned a quarter", kTciCameraSpaceReflectionVector, rotY(90), kTtffCount3, 1},
      {"camera-space normal", kTciCameraSpaceNormal, Matrix::Identity(), kTtffDisable, 5},
      {"camera-space position", kTciCameraSpacePosition, Matrix::Identity(), kTtffDisable, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev()->SetTexture(0, cube);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaTexture);
    Stage(0, TextureStageState::TexCoordIndex, c.index);
    Stage(0, TextureStageState::TextureTransformFlags, c.flags);
    ASSERT_EQ(dev()->SetTransform(TransformState::Texture0, &c.transform), kOk);
    Clear(0);
    Wall(10, 0xFFFFFFFF);
    const F4 e = Of(faceColour[c.face]);
    EXPECT_NEAR_RGB(Pixel(kSize / 2, kSize / 2), std::lround(e.r * 255), std::lround(e.g * 255),
                    std::lround(e.b * 255), 0);
  }
  dev()->SetTexture(0, nullptr);
  cube->Release();

  // A flat pair of coordinates is transformed as (u, v, 1, 0): the third
  // row of the matrix moves it.
  Texture* t = MakeTexture(2, 1, Format::A8R8G8B8, [](uint8_t* bits, int) {
    const uint32_t texels[2] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0)};
    std::memcpy(bits, texels, 8);
  });
  ASSERT_NE(t, nullptr);
  Matrix shift = Matrix::Identity();
  shift.m[2][0] = 0.5f;
  for (uint32_t flags : {kTtffDisable, kTtffCount2}) {
    SCOPED_TRACE(flags);
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::TexCoordIndex, 0);
    Stage(0, TextureStageState::TextureTransformFlags, flags);
    ASSERT_EQ(dev()->SetTransform(TransformState::Texture0, &shift), kOk);
    Clear(0);
    Wall(10, 0xFFFFFFFF);  // u runs 0..1 from left to right
    EXPECT_NEAR_RGB(Pixel(8, 32), flags ? 0 : 255, flags ? 255 : 0, 0, 0);
  }

  // Projective texturing from camera-space positions: (x/2 + z/2, .., z)
  // divided by z puts u = 0.5 on the view axis and 0 at the wall's left
  // edge, whatever the depth.
  Matrix project{};
  project.m[0][0] = 0.5f;
  project.m[1][1] = -0.5f;
  project.m[2][0] = 0.5f;
  project.m[2][1] = 0.5f;
  project.m[2][2] = 1.0f;
  for (float z : {10.0f, 40.0f}) {
    SCOPED_TRACE(z);
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::TexCoordIndex, kTciCameraSpacePosition);
    Stage(0, TextureStageState::TextureTransformFlags, kTtffCount3 | kTtffProjected);
    Stage(0, TextureStageState::AddressU, static_cast<uint32_t>(TextureAddress::Clamp));
    ASSERT_EQ(dev()->SetTransform(TransformState::Texture0, &project), kOk);
    Clear(0);
    Wall(z, 0xFFFFFFFF);
    EXPECT_NEAR_RGB(Pixel(8, 32), 255, 0, 0, 0);
    EXPECT_NEAR_RGB(Pixel(56, 32), 0, 255, 0, 0);
  }
  dev()->SetTexture(0, nullptr);
  t->Release();
}

// ---------------------------------------------------------------------------
// Presenting, gamma, cursor and reset.

TEST_F(GlConformance, PresentShowsTheBackBufferThroughTheGammaRamp) {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    ramp.red[i] = static_cast<uint16_t>((255 - i) * 257);
    ramp.green[i] = static_cast<uint16_t>(i * 257);
    ramp.blue[i] = static_cast<uint16_t>((i / 2) * 257);
  }
  dev()->SetGammaRamp(kSetGammaNoCalibration, &ramp);
  GammaRamp back;
  dev()->GetGammaRamp(&back);
  EXPECT_EQ(std::memcmp(&back, &ramp, sizeof(ramp)), 0);
  Clear(Argb(255, 16, 200, 255));
  const Rect top{0, 0, static_cast<int32_t>(kSize), 8};
  ASSERT_EQ(dev()->Clear(1, &top, kClearTarget, Argb(255, 255, 0, 0), 1.0f, 0), kOk);
  ASSERT_EQ(dev()->Present(), kOk);
  // The off-screen driver keeps the window's picture after the swap, so
  // the composite can be read back: the back buffer's top rows at the top
  // of the window (GL's last rows), every channel through its ramp.
  uint8_t px[4];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadPixels(5, kSize - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NEAR_RGB((Rgba{px[0], px[1], px[2], px[3]}), 0, 0, 0, 1);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NEAR_RGB((Rgba{px[0], px[1], px[2], px[3]}), 255 - 16, 200, 127, 1);
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(i * 257);
  dev()->SetGammaRamp(kSetGammaNoCalibration, &ramp);
}

TEST_F(GlConformance, CursorImagesMemoryAndResetRules) {
  // The cursor takes an A8R8G8B8 image; other formats are refused.
  Surface* image = nullptr;
  ASSERT_EQ(dev()->CreateImageSurface(32, 32, Format::A8R8G8B8, &image), kOk);
  EXPECT_EQ(dev()->SetCursorProperties(3, 4, image), kOk);
  image->Release();
  ASSERT_EQ(dev()->CreateImageSurface(32, 32, Format::R5G6B5, &image), kOk);
  EXPECT_EQ(dev()->SetCursorProperties(0, 0, image), kErrInvalidCall);
  image->Release();
  const bool wasVisible = dev()->ShowCursor(false);
  EXPECT_TRUE(wasVisible);
  EXPECT_FALSE(dev()->ShowCursor(true));

  // Default-pool resources take device memory, managed ones do not;
  // render targets live in the default pool only.
  const uint32_t before = dev()->GetAvailableTextureMem();
  Texture* target = nullptr;
  EXPECT_EQ(dev()->CreateTexture(16, 16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Managed, &target),
            kErrInvalidCall);
  Texture* managed = SolidTexture(0xFFFFFFFFu);
  EXPECT_EQ(dev()->GetAvailableTextureMem(), before);
  managed->Release();
  ASSERT_EQ(dev()->CreateTexture(16, 16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &target),
            kOk);
  EXPECT_EQ(dev()->GetAvailableTextureMem(), before - 16 * 16 * 4);

  // Reset waits until the default-pool resources are gone.
  PresentParameters p = s_Params;
  EXPECT_EQ(dev()->Reset(&p), kErrInvalidCall);
  target->Release();
  EXPECT_EQ(dev()->GetAvailableTextureMem(), before);
  EXPECT_EQ(dev()->Reset(&p), kOk);
  EXPECT_EQ(dev()->TestCooperativeLevel(), kOk);
  // Drawing outside a scene is refused.
  const TLVertex tri[3] = {V(0, 0, 0xFFFFFFFF), V(10, 0, 0xFFFFFFFF), V(0, 10, 0xFFFFFFFF)};
  ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
  EXPECT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(TLVertex)), kErrInvalidCall);
}

TEST_F(GlConformance, ObjectsOutliveWhatMadeThem) {
  // A second device whose system goes first, and whose texture is released
  // after the device: both keep working until their own release.
  GfxSystem* system = gl::CreateGlGfxSystem();
  ASSERT_NE(system, nullptr);
  PresentParameters p = s_Params;
  p.backBufferWidth = p.backBufferHeight = 16;
  Device* device = nullptr;
  ASSERT_EQ(system->CreateDevice(0, DeviceType::Hal, nullptr, 0, &p, &device), kOk);
  system->Release();
  Texture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  ASSERT_EQ(device->SetTexture(0, texture), kOk);
  ASSERT_EQ(device->Clear(0, nullptr, kClearTarget, Argb(255, 9, 8, 7), 1.0f, 0), kOk);
  EXPECT_EQ(device->Present(), kOk);
  Surface* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, &back), kOk);
  EXPECT_NEAR_RGB(PixelOf(back, 3, 3), 9, 8, 7, 0);
  back->Release();
  EXPECT_EQ(device->Release(), 0u);
  LockedRect lr;
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), kOk);
  std::memset(lr.bits, 0xFF, 16);
  EXPECT_EQ(texture->UnlockRect(0), kOk);
  EXPECT_EQ(texture->Release(), 0u);
  Clear(0);  // the suite's device makes its context current again
}

// ---------------------------------------------------------------------------
// Screenshots.

TEST_F(GlConformance, ScreenshotsOfTheBackBufferAsBmpAndDds) {
  vntest::ScopedTempDir dir;
  struct Case {
    Format backBuffer;
    image::FileFormat file;
    const char* name;
    uint32_t orange;  // (255, 128, 0) as the back buffer holds it
  } cases[] = {
      {Format::X8R8G8B8, image::FileFormat::Bmp, "Scr00000.bmp", 0xFF8000u},
      {Format::X8R8G8B8, image::FileFormat::Dds, "Scr00001.dds", 0xFF8000u},
      {Format::R5G6B5, image::FileFormat::Bmp, "Scr00002.bmp", 0xFF8200u},
      {Format::R5G6B5, image::FileFormat::Dds, "Scr00003.DDS", 0xFF8200u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.backBuffer);
    Clear(Argb(255, 0, 0, 255));
    Quad(-0.5f, -0.5f, 31.5f, 15.5f, Argb(255, 255, 128, 0));
    Surface* back = nullptr;
    ASSERT_EQ(dev()->GetBackBuffer(0, &back), kOk);
    ASSERT_EQ(SaveSurfaceToFile(c.name, c.file, back, nullptr, nullptr), kOk);
    back->Release();
    const std::vector<unsigned char> bytes = vntest::ReadBytes(c.name);
    image::Image img;
    ASSERT_TRUE(image::ReadImage(bytes.data(), bytes.size(), &img));
    ASSERT_EQ(img.width, kSize);
    ASSERT_EQ(img.height, kSize);
    const uint32_t bytesPerTexel = img.pitch / kSize;
    const uint32_t topLeft = image::ReadTexel(img.format, img.Row(0), img.palette.data());
    const uint32_t edge = image::ReadTexel(img.format, img.Row(15) + 31 * bytesPerTexel, img.palette.data());
    const uint32_t outside =
        image::ReadTexel(img.format, img.Row(16) + 32 * bytesPerTexel, img.palette.data());
    const uint32_t bottomRight =
        image::ReadTexel(img.format, img.Row(kSize - 1) + (kSize - 1) * bytesPerTexel, img.palette.data());
    EXPECT_EQ(topLeft & 0xFFFFFFu, c.orange);
    EXPECT_EQ(edge & 0xFFFFFFu, c.orange);
    EXPECT_EQ(outside & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(bottomRight & 0xFFFFFFu, 0x0000FFu);
  }
}

// ---------------------------------------------------------------------------
// Updates: locked rectangles and buffers, deleted shaders, the draw's own
// GL state, incomplete targets and a context lost to the driver.

TEST_F(GlConformance, ASubRectangleLockChangesOnlyItsTexels) {
  // A red 4x4 texture; a lock of the 2x2 block at (1, 2) writes green. With
  // point filtering each pixel of the 4x4 screen square shows its texel.
  const uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0);
  Texture* t = MakeTexture(4, 4, Format::A8R8G8B8, [&](uint8_t* bits, int pitch) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) std::memcpy(bits + y * pitch + x * 4, &red, 4);
  });
  ASSERT_NE(t, nullptr);
  const Rect r{1, 2, 3, 4};
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, &lr, &r, 0), kOk);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &green, 4);
  ASSERT_EQ(t->UnlockRect(0), kOk);
  ASSERT_EQ(dev()->SetTexture(0, t), kOk);
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaTexture);
  Stage(0, TextureStageState::MinFilter, 1);
  Stage(0, TextureStageState::MagFilter, 1);
  Clear(0);
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFFu);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool inside = x >= 1 && x < 3 && y >= 2;
      EXPECT_NEAR_RGB(Pixel(x, y), inside ? 0 : 255, inside ? 255 : 0, 0, 0);
    }
  dev()->SetTexture(0, nullptr);
  t->Release();
}

// An upload binds its texture on the edit unit; a draw between two uploads
// makes another unit active. The second upload must still reach its own
// texture, not whatever the draw left bound on the active unit (here a
// texture of the same size, which GL would take without an error).
TEST_F(GlConformance, AnUploadReachesItsOwnTextureWhicheverUnitADrawLeftActive) {
  Texture* drawn = SolidTexture(Argb(255, 255, 0, 0));
  Texture* edited = SolidTexture(Argb(255, 0, 255, 0));
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(edited, nullptr);
  auto middle = [&](Texture* t) {
    dev()->SetTexture(0, t);
    Clear(0);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    return Pixel(8, 8);
  };
  EXPECT_NEAR_RGB(middle(drawn), 255, 0, 0, 0);
  LockedRect lr;
  ASSERT_EQ(edited->LockRect(0, &lr, nullptr, 0), kOk);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint32_t blue = Argb(255, 0, 0, 255);
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &blue, 4);
    }
  ASSERT_EQ(edited->UnlockRect(0), kOk);
  EXPECT_NEAR_RGB(middle(drawn), 255, 0, 0, 0);
  EXPECT_NEAR_RGB(middle(edited), 0, 0, 255, 0);
  dev()->SetTexture(0, nullptr);
  drawn->Release();
  edited->Release();
}

TEST_F(GlConformance, DiscardedAndAppendedBufferLocksDrawInOrder) {
  // One dynamic buffer of four vertices refilled with a discarding lock
  // between two draws of one frame: each draw shows what was written for it.
  // Then a no-overwrite lock appends a quad behind the first four vertices.
  // The same holds for a buffer the device keeps a copy of, written without
  // waiting for the draws.
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  for (const Pool pool : {Pool::Default, Pool::Managed}) {
    SCOPED_TRACE(pool == Pool::Default ? "mapped" : "kept in memory");
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(
        dev()->CreateVertexBuffer(8 * sizeof(TLVertex),
                                  pool == Pool::Default ? kUsageDynamic | kUsageWriteOnly : kUsageWriteOnly,
                                  kFvfTL, pool, &vb),
        kOk);
    auto fill = [&](uint32_t first, uint32_t flags, float x0, uint32_t colour) {
      uint8_t* data = nullptr;
      ASSERT_EQ(vb->Lock(first * sizeof(TLVertex), 4 * sizeof(TLVertex), &data, flags), kOk);
      const TLVertex v[4] = {V(x0, -0.5f, colour), V(x0 + 16, -0.5f, colour), V(x0, 15.5f, colour),
                             V(x0 + 16, 15.5f, colour)};
      std::memcpy(data, v, sizeof(v));
      ASSERT_EQ(vb->Unlock(), kOk);
    };
    ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
    ASSERT_EQ(dev()->SetStreamSource(0, vb, sizeof(TLVertex)), kOk);
    Clear(0);
    ASSERT_EQ(dev()->BeginScene(), kOk);
    fill(0, kLockDiscard, -0.5f, Argb(255, 255, 0, 0));
    EXPECT_EQ(dev()->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
    fill(0, kLockDiscard, 15.5f, Argb(255, 0, 255, 0));
    EXPECT_EQ(dev()->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
    fill(4, kLockNoOverwrite, 31.5f, Argb(255, 0, 0, 255));
    EXPECT_EQ(dev()->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
    ASSERT_EQ(dev()->EndScene(), kOk);
    EXPECT_NEAR_RGB(Pixel(8, 8), 255, 0, 0, 0);
    EXPECT_NEAR_RGB(Pixel(24, 8), 0, 255, 0, 0);
    EXPECT_NEAR_RGB(Pixel(40, 8), 0, 0, 255, 0);
    EXPECT_NEAR_RGB(Pixel(56, 8), 0, 0, 0, 0);
    // Both kinds at once is no lock the buffer can honour.
    uint8_t* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, kLockDiscard | kLockNoOverwrite), kErrInvalidCall);
    dev()->SetStreamSource(0, nullptr, 0);
    vb->Release();
  }
}

TEST_F(GlConformance, DeletingAVertexShaderFreesItsProgramsAndDrawingGoesOn) {
  auto* gl = dynamic_cast<gl::GlDevice*>(dev());
  ASSERT_NE(gl, nullptr);
  const uint32_t decl[] = {VsdStream(0), VsdReg(0, VsdType::Float3), VsdReg(3, VsdType::D3DColor), kVsdEnd};
  const char* program = R"(
void VertexMain() {
  oPos = vec4(v0.xyz, 1.0);
  oD0 = v3;
}
)";
  struct In {
    float x, y, z;
    uint32_t colour;
  };
  // A full-screen quad of one colour through the current vertex shader.
  auto draw = [&](uint32_t colour) {
    const In q[4] = {
        {-1, 1, 0.5f, colour}, {1, 1, 0.5f, colour}, {-1, -1, 0.5f, colour}, {1, -1, 0.5f, colour}};
    Clear(0);
    dev()->BeginScene();
    const Result r = dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(In));
    dev()->EndScene();
    return r;
  };
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  uint32_t first = 0;
  ASSERT_EQ(dev()->CreateVertexShader(decl, program, &first, 0), kOk);
  ASSERT_EQ(dev()->SetVertexShader(first), kOk);
  ASSERT_EQ(draw(Argb(255, 255, 0, 0)), kOk);
  EXPECT_NEAR_RGB(Pixel(32, 32), 255, 0, 0, 0);
  const size_t programs = gl->ProgramCount();
  // Deleted while current: its program goes, and the device has no vertex
  // input until another is set.
  ASSERT_EQ(dev()->DeleteVertexShader(first), kOk);
  EXPECT_EQ(gl->ProgramCount(), programs - 1);
  EXPECT_EQ(dev()->SetVertexShader(first), kErrInvalidCall);
  EXPECT_EQ(draw(Argb(255, 255, 0, 0)), kErrInvalidCall);
  // A new shader (of the same text) and a fixed format both draw.
  uint32_t second = 0;
  ASSERT_EQ(dev()->CreateVertexShader(decl, program, &second, 0), kOk);
  ASSERT_EQ(dev()->SetVertexShader(second), kOk);
  ASSERT_EQ(draw(Argb(255, 0, 255, 0)), kOk);
  EXPECT_NEAR_RGB(Pixel(32, 32), 0, 255, 0, 0);
  FullQuad(Argb(255, 0, 0, 255));
  EXPECT_NEAR_RGB(Pixel(32, 32), 0, 0, 255, 0);
  EXPECT_EQ(dev()->DeleteVertexShader(second), kOk);
}

TEST_F(GlConformance, StencilOperationsSaturateOrWrapAsNamed) {
  constexpr auto kStencilFail = static_cast<RenderState>(53), kStencilZFail = static_cast<RenderState>(54),
                 kStencilPass = static_cast<RenderState>(55), kStencilFunc = static_cast<RenderState>(56),
                 kStencilRef = static_cast<RenderState>(57);
  struct Case {
    const char* name;
    uint32_t op, start, ref, expect;
  } cases[] = {
      {"keep", 1, 77, 5, 77},
      {"zero", 2, 77, 5, 0},
      {"replace", 3, 77, 5, 5},
      {"increment saturates", 4, 255, 5, 255},
      {"increment", 4, 254, 5, 255},
      {"decrement saturates", 5, 0, 5, 0},
      {"invert", 6, 0x0F, 5, 0xF0},
      {"increment wraps", 7, 255, 5, 0},
      {"decrement wraps", 8, 0, 5, 255},
  };
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  Stage(0, TextureStageState::ColorArg1, kTaDiffuse);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dev()->Clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0, 1.0f, c.start), kOk);
    RS(RenderState::StencilEnable, 1);
    RS(kStencilFail, 1);
    RS(kStencilZFail, 1);
    RS(kStencilFunc, 8);  // always
    RS(kStencilRef, c.ref);
    RS(kStencilPass, c.op);
    FullQuad(Argb(255, 255, 0, 0));
    // Only where the stencil now holds the expected value does green land.
    RS(kStencilPass, 1);
    RS(kStencilFunc, 3);  // equal
    RS(kStencilRef, c.expect);
    FullQuad(Argb(255, 0, 255, 0));
    EXPECT_NEAR_RGB(Pixel(32, 32), 0, 255, 0, 0);
    RS(kStencilRef, (c.expect + 1) & 255);
    FullQuad(Argb(255, 0, 0, 255));
    EXPECT_NEAR_RGB(Pixel(32, 32), 0, 255, 0, 0);
  }
  RS(RenderState::StencilEnable, 0);
}

TEST_F(GlConformance, ASecondDrawWithoutStateChangesMakesNoStateCall) {
  auto* gl = dynamic_cast<gl::GlDevice*>(dev());
  ASSERT_NE(gl, nullptr);
  // A textured, lit, fogged mesh from buffers, as the renderer draws them.
  struct Lit {
    float x, y, z, nx, ny, nz, u, v;
  } quad[4] = {{-1, 1, 0, 0, 0, -1, 0, 0},
               {1, 1, 0, 0, 0, -1, 1, 0},
               {-1, -1, 0, 0, 0, -1, 0, 1},
               {1, -1, 0, 0, 0, -1, 1, 1}};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  FillBuffers(quad, sizeof(quad), 0x112, indices, sizeof(indices), &vb, &ib);
  ASSERT_TRUE(vb && ib);
  Texture* t = SolidTexture(Argb(255, 200, 100, 50));
  ASSERT_NE(t, nullptr);
  const Matrix proj = PerspectiveLH(static_cast<float>(M_PI) / 2, 1.0f, 1.0f, 100.0f);
  Matrix world = Matrix::Identity();
  world.m[3][2] = 5.0f;
  dev()->SetTransform(TransformState::Projection, &proj);
  dev()->SetTransform(TransformState::World, &world);
  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {1, 1, 1, 1};
  sun.direction = {0, 0, 1};
  Material m{};
  m.diffuse = {1, 1, 1, 1};
  dev()->SetLight(0, &sun);
  dev()->LightEnable(0, true);
  dev()->SetMaterial(&m);
  RS(RenderState::Lighting, 1);
  RS(RenderState::FogEnable, 1);
  RS(RenderState::FogVertexMode, static_cast<uint32_t>(FogMode::Linear));
  RS(RenderState::FogStart, FloatBits(50.0f));
  RS(RenderState::FogEnd, FloatBits(100.0f));
  Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
  Stage(0, TextureStageState::ColorArg1, kTaTexture);
  Stage(0, TextureStageState::ColorArg2, kTaDiffuse);
  dev()->SetTexture(0, t);
  dev()->SetVertexShader(0x112);
  dev()->SetStreamSource(0, vb, sizeof(Lit));
  dev()->SetIndices(ib, 0);
  Clear(0);
  dev()->BeginScene();
  const uint64_t before = gl->Stats().glStateCalls;
  ASSERT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
  const uint64_t first = gl->Stats().glStateCalls;
  EXPECT_GT(first, before) << "the first draw sets its state";
  ASSERT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
  EXPECT_EQ(gl->Stats().glStateCalls, first) << "nothing changed, nothing is sent";
  // One changed transform sends that transform and nothing else.
  world.m[3][0] = 0.25f;
  dev()->SetTransform(TransformState::World, &world);
  ASSERT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
  EXPECT_EQ(gl->Stats().glStateCalls, first + 1);
  // Setting a state to the value it has changes nothing either.
  RS(RenderState::Lighting, 1);
  dev()->SetTexture(0, t);
  ASSERT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
  EXPECT_EQ(gl->Stats().glStateCalls, first + 1);
  dev()->EndScene();
  // The picture is the same as if every state had been sent each time: the
  // lit, textured mesh (full light on a facing mesh, no fog this near).
  EXPECT_NEAR_RGB(Pixel(32, 32), 200, 100, 50, 2);
  dev()->SetTexture(0, nullptr);
  dev()->SetStreamSource(0, nullptr, 0);
  dev()->SetIndices(nullptr, 0);
  t->Release();
  vb->Release();
  ib->Release();
}

TEST_F(GlConformance, DrawsIntoAnIncompleteTargetFail) {
  Texture* target = nullptr;
  ASSERT_EQ(dev()->CreateTexture(16, 16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &target),
            kOk);
  Surface* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), kOk);
  // The driver loses the image's storage behind the device's back (as a
  // failed allocation would leave it): a level of no texels.
  auto* glSurface = dynamic_cast<gl::GlSurface*>(level);
  ASSERT_NE(glSurface, nullptr);
  const GLuint name = glSurface->Store().GlName();
  GLint unit = 0, bound = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_EQ(dev()->SetRenderTarget(level, nullptr), kOk);
  vntest::LogCapture log;
  const TLVertex v[4] = {V(0, 0, 0xFFFFFFFFu), V(8, 0, 0xFFFFFFFFu), V(0, 8, 0xFFFFFFFFu),
                         V(8, 8, 0xFFFFFFFFu)};
  ASSERT_EQ(dev()->SetVertexShader(kFvfTL), kOk);
  dev()->BeginScene();
  EXPECT_EQ(dev()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLVertex)), kErrInvalidCall);
  dev()->EndScene();
  EXPECT_EQ(dev()->Clear(0, nullptr, kClearTarget, 0, 1.0f, 0), kErrInvalidCall);
  EXPECT_TRUE(log.Contains("render target incomplete"));
  // The back buffer draws again.
  Surface* back = nullptr;
  ASSERT_EQ(dev()->GetBackBuffer(0, &back), kOk);
  ASSERT_EQ(dev()->SetRenderTarget(back, nullptr), kOk);
  back->Release();
  level->Release();
  target->Release();
  FullQuad(Argb(255, 0, 255, 0));
  EXPECT_NEAR_RGB(Pixel(4, 4), 0, 255, 0, 0);
}

TEST_F(GlConformance, AnUploadGlRefusesFailsTheUnlockWithOneLogLine) {
  Texture* t = SolidTexture(Argb(255, 1, 2, 3));
  ASSERT_NE(t, nullptr);
  Surface* level = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &level), kOk);
  auto* glSurface = dynamic_cast<gl::GlSurface*>(level);
  ASSERT_NE(glSurface, nullptr);
  // The level's storage gone behind the device's back: GL refuses to take
  // texels into it.
  const GLuint name = glSurface->Store().GlName();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  vntest::LogCapture log;
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
  EXPECT_EQ(t->UnlockRect(0), kErrInvalidCall);
  EXPECT_TRUE(log.Contains("texture upload failed with GL error"));
  level->Release();
  t->Release();
}

TEST_F(GlConformance, ANewTextureReadsAsZeroAndGetsACopyInMemoryOnlyWhenLockedOrCopied) {
  // Drawn with its texels as they are: nothing written yet reads as zero
  // (alpha 1 where the format has none) in GL, and no copy in memory is
  // made for it until a lock or a copy asks for its bytes.
  const struct {
    const char* what;
    Format format;
    uint32_t usage;
    Pool pool;
    Rgba drawn;
  } cases[] = {
      {"A8R8G8B8", Format::A8R8G8B8, 0, Pool::Managed, {0, 0, 0, 0}},
      {"R5G6B5", Format::R5G6B5, 0, Pool::Default, {0, 0, 0, 255}},
      {"DXT1", Format::DXT1, 0, Pool::Managed, {0, 0, 0, 255}},
      {"X8R8G8B8 target", Format::X8R8G8B8, kUsageRenderTarget, Pool::Default, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Texture* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(16, 16, 2, c.usage, c.format, c.pool, &t), kOk);
    gl::GlStore* store = gl::StoreOf(t);
    ASSERT_NE(store, nullptr);
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaTexture);
    Stage(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::AlphaArg1, kTaTexture);
    Clear(Argb(255, 200, 100, 50));
    FullQuad(0xFFFFFFFFu);
    const Rgba got = Pixel(32, 32);
    EXPECT_NEAR_RGB(got, c.drawn.r, c.drawn.g, c.drawn.b, 0);
    EXPECT_EQ(got.a, c.drawn.a);
    dev()->SetTexture(0, nullptr);
    for (uint32_t level = 0; level < 2; ++level) EXPECT_FALSE(store->HasCopyInMemory(0, level)) << level;
    // A lock reads zeros and leaves the copy behind; the other level has none.
    LockedRect locked;
    ASSERT_EQ(t->LockRect(1, &locked, nullptr, kLockReadOnly), kOk);
    const uint8_t* bits = static_cast<const uint8_t*>(locked.bits);
    const uint32_t rowBytes = c.format == Format::DXT1 ? 2 * 8 : c.format == Format::R5G6B5 ? 16 : 32;
    const uint32_t rows = c.format == Format::DXT1 ? 2 : 8;
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < rowBytes; ++x) ASSERT_EQ(bits[y * locked.pitch + x], 0) << x << ", " << y;
    EXPECT_EQ(t->UnlockRect(1), kOk);
    EXPECT_TRUE(store->HasCopyInMemory(0, 1));
    EXPECT_FALSE(store->HasCopyInMemory(0, 0));
    t->Release();
  }
}

TEST_F(GlConformance, AContextResetLosesTheDeviceAndResetRestoresManagedResources) {
  auto* gl = dynamic_cast<gl::GlDevice*>(dev());
  ASSERT_NE(gl, nullptr);
  // Managed texture and buffers drawn once, before the reset.
  TLVertex quad[4] = {V(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0), V(kSize - 0.5f, -0.5f, 0xFFFFFFFFu, 1, 0),
                      V(-0.5f, kSize - 0.5f, 0xFFFFFFFFu, 0, 1),
                      V(kSize - 0.5f, kSize - 0.5f, 0xFFFFFFFFu, 1, 1)};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  FillBuffers(quad, sizeof(quad), kFvfTL, indices, sizeof(indices), &vb, &ib);
  ASSERT_TRUE(vb && ib);
  Texture* t = SolidTexture(Argb(255, 30, 160, 90));
  ASSERT_NE(t, nullptr);
  auto draw = [&]() {
    dev()->SetTexture(0, t);
    Stage(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    Stage(0, TextureStageState::ColorArg1, kTaTexture);
    dev()->SetVertexShader(kFvfTL);
    dev()->SetStreamSource(0, vb, sizeof(TLVertex));
    dev()->SetIndices(ib, 0);
    Clear(0);
    dev()->BeginScene();
    EXPECT_EQ(dev()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
    dev()->EndScene();
    EXPECT_NEAR_RGB(Pixel(32, 32), 30, 160, 90, 0);
  };
  draw();
  EXPECT_EQ(dev()->TestCooperativeLevel(), kOk);

  gl->SimulateContextReset();
  EXPECT_EQ(dev()->TestCooperativeLevel(), kErrDeviceNotReset);
  EXPECT_EQ(dev()->Present(), kErrDeviceLost);
  // A default-pool resource still alive keeps the device from resetting.
  VertexBuffer* dynamic = nullptr;
  ASSERT_EQ(dev()->CreateVertexBuffer(64, kUsageDynamic, kFvfTL, Pool::Default, &dynamic), kOk);
  PresentParameters p = s_Params;
  EXPECT_EQ(dev()->Reset(&p), kErrInvalidCall);
  EXPECT_EQ(dev()->TestCooperativeLevel(), kErrDeviceNotReset);
  dynamic->Release();
  ASSERT_EQ(dev()->Reset(&p), kOk);
  EXPECT_EQ(dev()->TestCooperativeLevel(), kOk);
  // The new context has the texture and buffers again, from their copies.
  draw();
  EXPECT_EQ(dev()->Present(), kOk);
  dev()->SetTexture(0, nullptr);
  dev()->SetStreamSource(0, nullptr, 0);
  dev()->SetIndices(nullptr, 0);
  t->Release();
  vb->Release();
  ib->Release();
}

}  // namespace
}  // namespace plat::gfx
