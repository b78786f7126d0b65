#pragma once
// The shader for geometry the fixed pipeline cannot draw (skinned, swaying,
// refractive, texture-transformed, lit packed vertices): one vertex program
// per shader key, linked from our GLSL fragments and kept in the compiled
// cache, from which it is loaded without linking next time.

#include <cstdint>
#include <string>

#include "render/device/CompiledShaderFile.h"
#include "render/device/ShaderInterface.h"
#include "render/device/ShaderKey.h"

// The named constants, in the order of the register table.
enum ShaderConstant : uint32_t {
  kConstConstants,
  kConstConstants2,
  kConstWorldViewProjection0,
  kConstWorld0 = kConstWorldViewProjection0 + 4,
  kConstViewProjection0 = kConstWorld0 + 3,
  kConstUvXform0 = kConstViewProjection0 + 4,
  kConstMatPower = kConstUvXform0 + 2,
  kConstPointLightDiffuse,
  kConstPointLightSpecular,
  kConstDirLightDiffuse,
  kConstDirLightSpecular,
  kConstWorldViewCubemap0,
  kConstWorldView0 = kConstWorldViewCubemap0 + 3,
  kConstWorldViewIT0 = kConstWorldView0 + 4,
  kConstDirLightDirection = kConstWorldViewIT0 + 3,
  kConstDirLightHalfVector,
  kConstPointLightPosition,
  kConstEyespaceEyeVector,
  kConstAmbientLight,
  kConstCubeMatrix0,
  kConstFogConst = kConstCubeMatrix0 + 3,
  kConstObjectspaceEyePosition,
  kConstObjectspaceEyeVector,
  kConstWorldspaceEyePosition,
  kConstWorldspaceEyeVector,
  kConstWorldOffsetObjectScale,
  kConstWorldOffsetSceneRef,
  kConstWorldOffsetSceneRegionInv,
  kConstWorldOffsetAddr,
  kConstWorldOffsetSceneRef2,
  kConstWorldOffsetSceneRegionInv2,
  kConstDecompressObjectScale,
  kConstWaveWarpRef1,
  kConstWaveWarpAmt1,
  kConstWaveWarpDir1,
  kConstWaveWarpRef2,
  kConstWaveWarpAmt2,
  kConstWaveWarpDir2,
  kConstScreenConst,
  kConstRefractionConst,
  kConstHeightFogPlane,
  kConstHeightFogConst,
};
static_assert(kConstHeightFogConst + 1 == kShaderConstantCount, "sixty constants");

// The constant's name ("c_world_0" ...).
const char* GetShaderConstantName(uint32_t index);

class CDynamicShader : public CShaderInterface {
 public:
  explicit CDynamicShader(const ShaderKey& key);
  ~CDynamicShader() override;

  int32_t GetId() override { return static_cast<int32_t>(m_Id); }
  uint32_t GetVertexShader() override { return m_VertexShader; }
  uint32_t GetPixelShader() override { return m_PixelShader; }
  int32_t GetBufferKind() override { return m_BufferKind; }
  bool Create() override;
  void Release() override;
  // Constants (DynamicShaderConstants.cpp): fixed values when bound, the
  // instance's transforms, warp, lights and fog per instance, materials,
  // texture transform and bone palette per part.
  void OnBind() override;
  void SetInstance(CRenderableInstance* instance) override;
  void SetPart(CRenderableInstance* instance, int32_t part, CMaterial* material) override;
  // Unlit: the instance's own colour as ambient and every light register
  // zero; lit: the lights that reach the instance, in local space.
  void SetLightConstants(bool unlit, CRenderableInstance* instance);

  bool LoadCompiled();
  bool Link();
  // Writes the cache file through a temporary name; a file that cannot be
  // written is reported and the shader stays usable.
  void SaveCompiled(const std::string& path, const CCompiledShader& image) const;
  std::string GetCacheFileName() const;
  // The fragment names of the key, in link order.
  std::vector<std::string> GetFragmentNames() const;

  const ShaderKey& GetKey() const { return m_Key; }
  uint32_t GetPaletteSize() const { return m_PaletteSize; }
  int32_t GetConstantRegister(uint32_t constant) const { return m_Constants[constant]; }
  int32_t GetDirectionalRegister(uint32_t light, uint32_t which) const {
    return m_DirectionalLights[light][which];
  }
  int32_t GetPointRegister(uint32_t light, uint32_t which) const { return m_PointLights[light][which]; }
  // The registers reserved for the palette (-1 when none).
  int32_t GetReservedLast() const { return m_ReservedLast; }
  const std::string& GetProgram() const { return m_Program; }
  bool AreLightConstantsSet() const { return m_ConstantsSet != 0; }

 private:
  bool CreateOnDevice(const std::vector<uint32_t>& declaration, bool* hardware);

  ShaderKey m_Key;
  uint32_t m_PaletteSize = 0;
  uint32_t m_Id = 0;
  uint32_t m_VertexShader = 0;
  uint32_t m_PixelShader = 0;
  int32_t m_BufferKind = -1;
  int32_t m_Constants[kShaderConstantCount];
  int32_t m_DirectionalLights[kShaderLightSlots][4];  // direction, diffuse, specular, half vector
  int32_t m_PointLights[kShaderLightSlots][3];        // position, diffuse, specular
  uint8_t m_ConstantsSet = 0;
  uint8_t m_Linked = 0;
  int32_t m_ReservedLast = -1;
  // The sub-palette whose bones are in registers 0 onward; -1 after each
  // instance.
  int32_t m_CurrentPalette = -1;
  std::string m_Program;
};
