/*
 * Stores device state in plain arrays and answers set and get calls from them, without touching
 * any graphics API. SetDefaults brings everything to the state after creation and can be called
 * again for a reset. The setters and getters that take an id or index check it and answer false
 * when it is out of range, changing nothing, while the value accessors return a fallback instead.
 * Floats share the integer arrays as bit patterns, so FloatBits and BitsToFloat must be used in
 * pairs on the same state.
 */
#include "platform/gfx/StateBlock.h"

#include <cstring>

namespace plat::gfx {

// Copies the bytes rather than converting the number: 1.0f becomes 0x3F800000, not 1. memcpy does
// this without breaking the aliasing rules that a pointer cast would.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void StateBlock::SetDefaults(bool depthEnabled) {
  // The scissor is part of the reset; a rectangle left from before would go on cutting later
  // draws.
  SetScissor(nullptr);
  // States not named below stay 0, so a state whose default is something else needs its own line
  // here.
  m_RenderStates.fill(0);
  auto rs = [&](RenderState s, uint32_t v) { m_RenderStates[static_cast<uint32_t>(s)] = v; };
  rs(RenderState::ZEnable, depthEnabled ? 1u : 0u);
  rs(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
  rs(RenderState::ShadeMode, static_cast<uint32_t>(ShadeMode::Gouraud));
  rs(RenderState::ZWriteEnable, 1);
  rs(RenderState::AlphaTestEnable, 0);
  rs(RenderState::LastPixel, 1);
  rs(RenderState::SrcBlend, static_cast<uint32_t>(Blend::One));
  rs(RenderState::DestBlend, static_cast<uint32_t>(Blend::Zero));
  rs(RenderState::CullMode, static_cast<uint32_t>(Cull::CCW));
  rs(RenderState::ZFunc, static_cast<uint32_t>(Cmp::LessEqual));
  rs(RenderState::AlphaRef, 0);
  rs(RenderState::AlphaFunc, static_cast<uint32_t>(Cmp::Always));
  rs(RenderState::FogColor, 0);
  rs(RenderState::FogTableMode, static_cast<uint32_t>(FogMode::None));
  // Float states must go in as bits, because RenderStateFloat reads them back that way; a plain
  // integer 1 would come out as a tiny fraction.
  rs(RenderState::FogStart, FloatBits(0.0f));
  rs(RenderState::FogEnd, FloatBits(1.0f));
  rs(RenderState::FogDensity, FloatBits(1.0f));
  rs(RenderState::TextureFactor, 0xFFFFFFFFu);
  rs(RenderState::Clipping, 1);
  rs(RenderState::Lighting, 1);
  rs(RenderState::FogVertexMode, static_cast<uint32_t>(FogMode::None));
  rs(RenderState::ColorVertex, 1);
  rs(RenderState::LocalViewer, 1);
  rs(RenderState::DiffuseMaterialSource, static_cast<uint32_t>(MaterialColorSource::Color1));
  rs(RenderState::SpecularMaterialSource, static_cast<uint32_t>(MaterialColorSource::Color2));
  rs(RenderState::AmbientMaterialSource, static_cast<uint32_t>(MaterialColorSource::Material));
  rs(RenderState::EmissiveMaterialSource, static_cast<uint32_t>(MaterialColorSource::Material));
  rs(RenderState::PointSize, FloatBits(1.0f));
  rs(RenderState::MultiSampleAntialias, 1);
  rs(RenderState::ColorWriteEnable, 0xF);
  rs(RenderState::BlendOp, static_cast<uint32_t>(BlendOp::Add));
  // The stencil test (states 53 to 59: fail, depth-fail and pass operations,
  // function, reference, mask, write mask): keep, always, every bit. With
  // masks of 0 nothing would be written and every comparison would pass.
  for (uint32_t op = 53; op <= 55; ++op) m_RenderStates[op] = 1;
  m_RenderStates[56] = static_cast<uint32_t>(Cmp::Always);
  m_RenderStates[58] = 0xFFFFFFFFu;
  m_RenderStates[59] = 0xFFFFFFFFu;

  for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    auto& s = m_StageStates[stage];
    s.fill(0);
    auto ts = [&](TextureStageState t, uint32_t v) { s[static_cast<uint32_t>(t)] = v; };
    // Only stage 0 starts active; the others are disabled until a caller sets their operations.
    ts(TextureStageState::ColorOp,
       static_cast<uint32_t>(stage == 0 ? TextureOp::Modulate : TextureOp::Disable));
    ts(TextureStageState::ColorArg1, kTaTexture);
    ts(TextureStageState::ColorArg2, kTaCurrent);
    ts(TextureStageState::AlphaOp,
       static_cast<uint32_t>(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable));
    ts(TextureStageState::AlphaArg1, kTaTexture);
    ts(TextureStageState::AlphaArg2, kTaCurrent);
    // Each stage starts with the coordinate set of its own number, so stage 2 reads set 2.
    ts(TextureStageState::TexCoordIndex, stage);
    ts(TextureStageState::AddressU, static_cast<uint32_t>(TextureAddress::Wrap));
    ts(TextureStageState::AddressV, static_cast<uint32_t>(TextureAddress::Wrap));
    ts(TextureStageState::AddressW, static_cast<uint32_t>(TextureAddress::Wrap));
    ts(TextureStageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
    ts(TextureStageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    ts(TextureStageState::MipFilter, static_cast<uint32_t>(TextureFilter::None));
    ts(TextureStageState::MipMapLodBias, FloatBits(0.0f));
    ts(TextureStageState::MaxAnisotropy, 1);
    ts(TextureStageState::TextureTransformFlags, kTtffDisable);
    ts(TextureStageState::ColorArg0, kTaCurrent);
    ts(TextureStageState::AlphaArg0, kTaCurrent);
    ts(TextureStageState::ResultArg, kTaCurrent);
  }

  m_World = m_View = m_Projection = Matrix::Identity();
  m_TextureTransforms.fill(Matrix::Identity());
  m_Material = Material{};
  m_Lights.fill(Light{});
  // Clearing these flags makes GetLight answer false again, and makes EnableLight fill in the
  // default light anew, whatever m_Lights held before.
  m_LightSet.fill(false);
  m_LightEnabled.fill(false);
  m_Viewport = Viewport{};
  std::memset(m_Constants, 0, sizeof m_Constants);
  // Pointers handed out earlier by FindPalette end here.
  m_Palettes.clear();
  m_CurrentPalette = 0xFFFF;
  m_VertexShader = 0;
}

// Only the id is checked. The value is stored as given, so whoever reads the state must cope with
// values outside its enumeration.
bool StateBlock::SetRenderState(RenderState state, uint32_t value) {
  const uint32_t id = static_cast<uint32_t>(state);
  if (id >= kRenderStateCount) return false;
  m_RenderStates[id] = value;
  return true;
}

// On false, *value is left as it was.
bool StateBlock::GetRenderState(RenderState state, uint32_t* value) const {
  const uint32_t id = static_cast<uint32_t>(state);
  if (id >= kRenderStateCount || !value) return false;
  *value = m_RenderStates[id];
  return true;
}

// An id out of range reads as bits 0, which is 0.0f.
float StateBlock::RenderStateFloat(RenderState state) const {
  return BitsToFloat(RenderStateValue(state));
}

// Both indices are checked before the nested arrays are touched, since std::array's operator[]
// does no check of its own.
bool StateBlock::SetStageState(uint32_t stage, TextureStageState type, uint32_t value) {
  const uint32_t id = static_cast<uint32_t>(type);
  if (stage >= kMaxTextureStages || id >= kTextureStageStateCount) return false;
  m_StageStates[stage][id] = value;
  return true;
}

bool StateBlock::GetStageState(uint32_t stage, TextureStageState type, uint32_t* value) const {
  const uint32_t id = static_cast<uint32_t>(type);
  if (stage >= kMaxTextureStages || id >= kTextureStageStateCount || !value) return false;
  *value = m_StageStates[stage][id];
  return true;
}

float StateBlock::StageFloat(uint32_t stage, TextureStageState type) const {
  return BitsToFloat(StageValue(stage, type));
}

namespace {
// Maps a texture transform to its stage, or -1 for any other state. Texture0 gives 0 and the id
// two above it gives 2; the ids must be consecutive for this to hold.
int TextureIndex(TransformState state) {
  const uint32_t id = static_cast<uint32_t>(state);
  const uint32_t first = static_cast<uint32_t>(TransformState::Texture0);
  return id >= first && id < first + kMaxTextureStages ? static_cast<int>(id - first) : -1;
}
}  // namespace

bool StateBlock::SetTransform(TransformState state, const Matrix& matrix) {
  switch (state) {
    case TransformState::World:
      m_World = matrix;
      return true;
    case TransformState::View:
      m_View = matrix;
      return true;
    case TransformState::Projection:
      m_Projection = matrix;
      return true;
    default:
      break;
  }
  // World, View and Projection have returned by now, so what is left is a texture transform or an
  // unknown state, which is refused.
  const int t = TextureIndex(state);
  if (t < 0) return false;
  m_TextureTransforms[t] = matrix;
  return true;
}

bool StateBlock::GetTransform(TransformState state, Matrix* matrix) const {
  if (!matrix) return false;
  switch (state) {
    case TransformState::World:
      *matrix = m_World;
      return true;
    case TransformState::View:
      *matrix = m_View;
      return true;
    case TransformState::Projection:
      *matrix = m_Projection;
      return true;
    default:
      break;
  }
  const int t = TextureIndex(state);
  if (t < 0) return false;
  *matrix = m_TextureTransforms[t];
  return true;
}

const Matrix& StateBlock::TransformValue(TransformState state) const {
  switch (state) {
    case TransformState::World:
      return m_World;
    case TransformState::View:
      return m_View;
    case TransformState::Projection:
      return m_Projection;
    default:
      break;
  }
  const int t = TextureIndex(state);
  // A reference has to refer to something, so an unknown state yields the world matrix here, where
  // GetTransform answers false. The reference shows later changes of the matrix too.
  return t < 0 ? m_World : m_TextureTransforms[t];
}

// Setting a light doesn't switch it on; m_LightEnabled keeps its value, so a light already enabled
// stays so with its new data.
bool StateBlock::SetLight(uint32_t index, const Light& light) {
  if (index >= kMaxLights) return false;
  m_Lights[index] = light;
  m_LightSet[index] = true;
  return true;
}

bool StateBlock::GetLight(uint32_t index, Light* light) const {
  if (index >= kMaxLights || !m_LightSet[index] || !light) return false;
  *light = m_Lights[index];
  return true;
}

bool StateBlock::EnableLight(uint32_t index, bool enable) {
  if (index >= kMaxLights) return false;
  // This also happens when enable is false: the light then counts as set, and GetLight succeeds
  // for it afterwards.
  if (!m_LightSet[index]) {
    Light d;
    d.type = LightType::Directional;
    d.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    d.direction = {0.0f, 0.0f, 1.0f};
    m_Lights[index] = d;
    m_LightSet[index] = true;
  }
  m_LightEnabled[index] = enable;
  return true;
}

bool StateBlock::SetConstants(uint32_t first, const float* data, uint32_t count) {
  // first is checked before the subtraction, so that can't wrap; testing first + count instead
  // could wrap for a huge count and let it pass.
  if (!data || first >= kMaxVertexShaderConstants || count > kMaxVertexShaderConstants - first) return false;
  // A register is four floats, so count 2 copies 32 bytes. A count of 0 copies nothing and still
  // succeeds.
  std::memcpy(m_Constants[first], data, sizeof(float) * 4 * count);
  return true;
}

bool StateBlock::GetConstants(uint32_t first, float* data, uint32_t count) const {
  if (!data || first >= kMaxVertexShaderConstants || count > kMaxVertexShaderConstants - first) return false;
  std::memcpy(data, m_Constants[first], sizeof(float) * 4 * count);
  return true;
}

// entries must point to kPaletteEntryCount entries; they are copied, so the caller's array may go
// away afterwards.
void StateBlock::SetPalette(uint32_t number, const PaletteEntry* entries) {
  // Creates the palette on first use and otherwise overwrites it in place, so a pointer from
  // FindPalette then shows the new colours.
  auto& p = m_Palettes[number];
  for (uint32_t i = 0; i < kPaletteEntryCount; ++i) p[i] = entries[i];
}

bool StateBlock::GetPalette(uint32_t number, PaletteEntry* entries) const {
  const auto* p = FindPalette(number);
  if (!p || !entries) return false;
  for (uint32_t i = 0; i < kPaletteEntryCount; ++i) entries[i] = (*p)[i];
  return true;
}

// Returns null for a number never set. The pointer leads into the map, whose nodes don't move when
// other palettes are added, so it holds until SetDefaults clears them.
const std::array<PaletteEntry, kPaletteEntryCount>* StateBlock::FindPalette(uint32_t number) const {
  auto it = m_Palettes.find(number);
  return it == m_Palettes.end() ? nullptr : &it->second;
}

}  // namespace plat::gfx
