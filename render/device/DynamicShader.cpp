/*
 * Builds the vertex program for one shader key and finds out which register each named constant
 * landed in. Create first tries the compiled file named after the packed key; failing that, it
 * links the key's fragments, creates the program on the device and writes the file for the next
 * run. Both ways fill the same state: program text, buffer kind, palette size and the register
 * tables, in which -1 marks a constant the program does not use. Hardware vertex processing is
 * tried first when the rasterizer offers it, and software processing is the fallback.
 */
#include "render/device/DynamicShader.h"

#include <cstring>

#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "render/device/BufferInterface.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/ShaderLinker.h"

using namespace plat::gfx;

namespace {

// Indexed by ShaderConstant, so both lists must keep the same order. A matrix takes one entry per
// register: kConstWorldViewProjection0 is 2 and spans four names, which puts kConstWorld0 at 6,
// the place of c_world_0. The order also fixes the layout of the register table kept in the
// compiled file.
const char* const kConstantNames[kShaderConstantCount] = {
    "c_constants",
    "c_constants2",
    "c_worldviewprojection_0",
    "c_worldviewprojection_1",
    "c_worldviewprojection_2",
    "c_worldviewprojection_3",
    "c_world_0",
    "c_world_1",
    "c_world_2",
    "c_viewprojection_0",
    "c_viewprojection_1",
    "c_viewprojection_2",
    "c_viewprojection_3",
    "c_uvxform_0",
    "c_uvxform_1",
    "c_mat_power",
    "c_pointlight_diffuse",
    "c_pointlight_specular",
    "c_dirlight_diffuse",
    "c_dirlight_specular",
    "c_worldviewcubemap_0",
    "c_worldviewcubemap_1",
    "c_worldviewcubemap_2",
    "c_worldview_0",
    "c_worldview_1",
    "c_worldview_2",
    "c_worldview_3",
    "c_worldviewit_0",
    "c_worldviewit_1",
    "c_worldviewit_2",
    "c_dirlight_direction",
    "c_dirlight_halfvector",
    "c_pointlight_position",
    "c_eyespace_eyevector",
    "c_ambient_light",
    "c_cubematrix_0",
    "c_cubematrix_1",
    "c_cubematrix_2",
    "c_fogconst",
    "c_objectspace_eyeposition",
    "c_objectspace_eyevector",
    "c_worldspace_eyeposition",
    "c_worldspace_eyevector",
    "c_world_offset_object_scale",
    "c_world_offset_scene_ref",
    "c_world_offset_scene_region_inv",
    "c_world_offset_addr",
    "c_world_offset_scene_ref2",
    "c_world_offset_scene_region_inv2",
    "c_decompress_object_scale",
    "c_wavewarp_ref1",
    "c_wavewarp_amt1",
    "c_wavewarp_dir1",
    "c_wavewarp_ref2",
    "c_wavewarp_amt2",
    "c_wavewarp_dir2",
    "c_screen_const",
    "c_refraction_const",
    "c_heightfogplane",
    "c_heightfogconst",
};

// Declarations of the packed kinds, read from stateless kind objects.
std::vector<uint32_t> DeclarationOf(int32_t kind) {
  // Built once, on the first call, and indexed by buffer kind. A kind outside the list yields an
  // empty declaration.
  static const std::vector<std::unique_ptr<CBufferInterface>> kinds = CreateBufferKinds();
  std::vector<uint32_t> tokens;
  if (kind >= 0 && static_cast<size_t>(kind) < kinds.size()) kinds[kind]->GetDeclaration(tokens, 0);
  return tokens;
}

// Without a rasterizer the answer is false, which sends CreateOnDevice straight to software
// processing.
bool RasterizerHasVertexShaders() {
  CRasterizerInterface* renderer = GetRasterizer();
  return renderer != nullptr && renderer->HasVertexShaders();
}

}  // namespace

const char* GetShaderConstantName(uint32_t index) {
  return index < kShaderConstantCount ? kConstantNames[index] : "";
}

CDynamicShader::CDynamicShader(const ShaderKey& key)
    : m_Key(key), m_Id(PackShaderKey(key) + kFirstDynamicShaderId) {
  // Filling with 0xFF bytes makes every int32_t entry -1, the mark for a constant without a
  // register, so nothing is written for entries that are not filled in later.
  std::memset(m_Constants, 0xFF, sizeof(m_Constants));
  std::memset(m_DirectionalLights, 0xFF, sizeof(m_DirectionalLights));
  std::memset(m_PointLights, 0xFF, sizeof(m_PointLights));
}

CDynamicShader::~CDynamicShader() {
  Release();
}

bool CDynamicShader::Create() {
  // Linking runs only when the compiled file is missing or refused, or when the device will not
  // take its program.
  const bool usable = LoadCompiled() || Link();
  m_Usable = usable ? 1 : 0;
  return usable;
}

void CDynamicShader::Release() {
  if (m_VertexShader == 0) return;
  // The handle is forgotten even when there is no device left to delete it on, so a second
  // Release, such as the destructor's, does nothing.
  if (Device* device = GetD3DDevice()) device->DeleteVertexShader(m_VertexShader);
  m_VertexShader = 0;
}

std::string CDynamicShader::GetCacheFileName() const {
  return GetShaderCacheFileName(PackShaderKey(m_Key));
}

// On entry hardware says whether to try hardware processing; on return it says which kind
// succeeded. Callers need that answer because the buffer kind depends on it. m_Program must
// already hold the text to compile.
bool CDynamicShader::CreateOnDevice(const std::vector<uint32_t>& declaration, bool* hardware) {
  Device* device = GetD3DDevice();
  if (device == nullptr) return false;
  if (*hardware &&
      Succeeded(device->CreateVertexShader(declaration.data(), m_Program.c_str(), &m_VertexShader, 0))) {
    return true;
  }
  *hardware = false;
  m_VertexShader = 0;
  return Succeeded(device->CreateVertexShader(declaration.data(), m_Program.c_str(), &m_VertexShader,
                                              kUsageSoftwareProcessing));
}

// Any false from here makes Create link instead. The register tables and palette size are copied
// only after the device has accepted the program, so a refused file leaves them untouched;
// m_Program may have been replaced by then, but Link sets it again.
bool CDynamicShader::LoadCompiled() {
  const std::string path = GetCacheFileName();
  if (!plat::fs::Exists(path)) return false;
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(path.c_str());
    return false;
  }
  const int64_t size = file.Size();
  // Refuses anything above 4 MiB (1 << 22 is 4194304 bytes) before allocating memory for it.
  if (size < 0 || size > (1 << 22)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  CCompiledShader image;
  if (!ParseCompiledShader(bytes.data(), bytes.size(), PackShaderKey(m_Key), &image)) return false;

  m_Program = image.m_Program;
  const std::vector<uint32_t> declaration = DeclarationOf(static_cast<int32_t>(image.m_BufferKind));
  bool hardware = RasterizerHasVertexShaders();
  if (!CreateOnDevice(declaration, &hardware)) return false;
  // The file holds the hardware kind, and the software variant of a kind is the next number. The
  // declaration is therefore looked up with the stored kind, before the one is added.
  m_BufferKind = static_cast<int32_t>(image.m_BufferKind) + (hardware ? 0 : 1);
  m_PaletteSize = image.m_PaletteSize;
  std::memcpy(m_Constants, image.m_Constants, sizeof(m_Constants));
  std::memcpy(m_DirectionalLights, image.m_DirectionalLights, sizeof(m_DirectionalLights));
  std::memcpy(m_PointLights, image.m_PointLights, sizeof(m_PointLights));
  m_Hardware = hardware ? 1 : 0;
  plat::debug::OutputDebugString(hardware ? "CDynamicShader: Loading Shader in Hardware!\n"
                                          : "CDynamicShader: Loading Shader in Software!\n");
  return true;
}

// The order is the order of the computation: unpack the vertex, blend bones or copy the local
// position, warp, project, then colour, fog, reflection, lights and texture coordinates. A key
// with every field zero gives nine names: three that unpack, two that copy position and normal,
// then f_outputobjectpos_clipspace, f_set_ambient, f_write_diffuse_result and
// f_write_default_texture.
std::vector<std::string> CDynamicShader::GetFragmentNames() const {
  const ShaderKey& k = m_Key;
  const bool skinned = k.m_BonesPerVertex > 0;
  const bool lit = k.m_PointLights > 0 || k.m_DirectionalLights > 0;
  const bool eyeVector = k.m_EnvironmentReflection != 0 || k.m_FogMode != 0;
  const bool basisNormal =
      (lit || k.m_EnvironmentReflection != 0 || k.m_BasisVectors != 0 || skinned) && k.m_BasisVectors != 0;
  // Link makes the same test to choose the vertex declaration. The two must stay alike, or the
  // unpacking fragments would read a layout the declaration does not describe.
  const bool packed32 = k.m_SpaceWarp != 0 || skinned || k.m_BasisVectors != 0 || k.m_Refraction != 0;
  std::vector<std::string> names;
  if (packed32) {
    names = {"f_decompress_position", "f_decompress_texture0",
             k.m_BasisVectors != 0 ? "f_decompress_basis" : "f_decompress_normal"};
  } else {
    names = {"f_move_uncompressed_position", "f_decompress_texture0", "f_decompress_normal"};
    if (k.m_Lightmap != 0) names.push_back("f_decompress_texture1");
  }
  if (skinned) {
    // Each bone adds its own index and accumulate fragments around the shared f_getbonepos. With
    // two bones that fragment is listed twice, between f_loadbone0_index and f_accumulatebone0_pos
    // and again between the pair for bone 1.
    for (uint32_t j = 0; j < k.m_BonesPerVertex; ++j) {
      const std::string n = std::to_string(j);
      names.push_back("f_loadbone" + n + "_index");
      names.push_back("f_getbonepos");
      names.push_back("f_accumulatebone" + n + "_pos");
      if (k.m_BasisVectors != 0) {
        names.push_back("f_get_basisvectors_bones");
        names.push_back("f_accumulatebone" + n + "_basisvectors");
      } else {
        names.push_back("f_getbonenormal");
        names.push_back("f_accumulatebone" + n + "_normal");
      }
    }
  } else {
    names.push_back("f_move_fixed_localposition");
    names.push_back(k.m_BasisVectors != 0 ? "f_move_fixed_basisvectors" : "f_move_fixed_localnormal");
  }
  if (basisNormal) names.push_back("f_calculate_normal_from_inputbasisvectors");
  if (skinned) names.push_back("f_normalizeobject_normal");
  if (k.m_SpaceWarp != 0) names.push_back("f_wavewarp");
  names.push_back("f_outputobjectpos_clipspace");
  names.push_back(k.m_VertexColour != 0 ? "f_set_vertexcolor" : "f_set_ambient");
  if (eyeVector) names.push_back("f_create_objectspace_eyevector_local_viewer");
  if (k.m_FogMode == 1) names.push_back("f_calculate_linear_range_fog");
  if (k.m_FogMode == 2) names.push_back("f_calculate_height_fog");
  if (k.m_EnvironmentReflection != 0) {
    names.push_back("f_calculate_objectspace_reflection");
    names.push_back(k.m_Lightmap != 0 ? "f_calculate_cubereflection_vector_t2"
                                      : "f_calculate_cubereflection_vector_t1");
  }
  if (lit) {
    // Each light repeats the same fragment names. The linker tells the repeats apart by instance
    // number, which is how Link later finds the registers of light i.
    for (uint32_t i = 0; i < k.m_DirectionalLights; ++i) {
      names.insert(names.end(), {"f_calculate_objectspace_directionallight_diffuse_intensity",
                                 "f_clamp_diffuse_exponentiate_specular", "f_dirlight_accumulate_diffuse"});
    }
    for (uint32_t i = 0; i < k.m_PointLights; ++i) {
      names.insert(names.end(), {"f_calculate_objectspace_pointlight_vector",
                                 "f_calculate_objectspace_pointlight_diffuse_intensity",
                                 "f_clamp_diffuse_exponentiate_specular", "f_pointlight_accumulate_diffuse"});
    }
  }
  names.push_back("f_write_diffuse_result");
  // The refraction fragment, added last, takes the place of the plain and the transformed texture
  // coordinate fragments.
  if (k.m_Refraction == 0) {
    names.push_back(k.m_TextureTransform != 0 ? "f_write_default_texture_uv_xform"
                                              : "f_write_default_texture");
  }
  if (k.m_Lightmap != 0) names.push_back("f_write_default_texture1");
  if (k.m_Refraction != 0) names.push_back("f_refraction");
  return names;
}

// Needs the shared linker and a device. The palette range has to be reserved before linking, and
// the registers can be read only from the finished link result. A cache file that cannot be
// written does not make the link fail.
bool CDynamicShader::Link() {
  CShaderLinker* linker = GetShaderLinker();
  if (linker == nullptr) {
    plat::debug::OutputDebugString("CDynamicShader: ERROR! Shader Linker Is Not Available!\n");
    return false;
  }
  const ShaderKey& k = m_Key;
  const bool skinned = k.m_BonesPerVertex > 0;
  const bool packed32 = k.m_SpaceWarp != 0 || skinned || k.m_BasisVectors != 0 || k.m_Refraction != 0;
  m_BufferKind = packed32 ? kBufferPacked32 : kBufferPacked24;
  const std::vector<uint32_t> declaration = DeclarationOf(m_BufferKind);

  std::vector<uint32_t> fragments;
  for (const std::string& name : GetFragmentNames()) {
    // Id 0 means the linker does not know the name, which is why 0 can also end the list below.
    const uint32_t id = linker->FindFragment(name);
    if (id == 0) {
      plat::debug::OutputDebugString(("CDynamicShader: Unknown fragment " + name + "\n").c_str());
      return false;
    }
    fragments.push_back(id);
  }
  fragments.push_back(0);

  // Each light takes two registers from the 76, a space warp takes six, and a bone needs three.
  // With one point light, two directional lights and a warp, 76 - 6 - 6 leaves 64: registers 0 to
  // 63 are reserved and the palette holds 21 bones, using 63 of them.
  const int32_t free =
      76 - 2 * static_cast<int32_t>(k.m_PointLights + k.m_DirectionalLights) - (k.m_SpaceWarp != 0 ? 6 : 0);
  if (skinned) {
    m_PaletteSize = static_cast<uint32_t>(free / 3);
    m_ReservedLast = free - 1;
    linker->ReserveConstants(0, free - 1);
  } else {
    m_PaletteSize = 0;
    m_ReservedLast = -1;
    // The range 0 to -1 is empty: without bones no registers are held back.
    linker->ReserveConstants(0, -1);
  }

  CLinkedProgram linked;
  std::string error;
  m_Linked = 1;
  if (!linker->Link(fragments, &linked, &error)) {
    plat::debug::OutputDebugString(("CDynamicShader: Link failed: " + error + "\n").c_str());
    return false;
  }
  m_Program = linked.m_Text;
  bool hardware = RasterizerHasVertexShaders();
  if (!CreateOnDevice(declaration, &hardware)) {
    plat::debug::OutputDebugString("CDynamicShader: Linking Shader in Software!\n");
    return false;
  }
  plat::debug::OutputDebugString(hardware ? "CDynamicShader: Linking Shader in Hardware!\n"
                                          : "CDynamicShader: Linking Shader in Software!\n");
  m_Hardware = hardware ? 1 : 0;
  // Done after the declaration was fetched, since that was looked up with the hardware kind.
  if (!hardware) ++m_BufferKind;

  // Gives -1 for a name the linker does not know; otherwise the register the linked program gave
  // to that instance of the constant.
  auto registerOf = [&](uint32_t constant, uint32_t instance) {
    const uint32_t id = linker->FindConstant(kConstantNames[constant]);
    return id == 0 ? -1 : linked.GetConstantRegister(id, instance);
  };
  // This pass records instance 0 of every constant. Constants that exist once per light get their
  // further instances in the two tables below, whose loops also stop at kShaderLightSlots, the
  // size of the arrays.
  for (uint32_t c = 0; c < kShaderConstantCount; ++c) m_Constants[c] = registerOf(c, 0);
  for (uint32_t i = 0; i < k.m_PointLights && i < kShaderLightSlots; ++i) {
    m_PointLights[i][0] = registerOf(kConstPointLightPosition, i);
    m_PointLights[i][1] = registerOf(kConstPointLightDiffuse, i);
    m_PointLights[i][2] = registerOf(kConstPointLightSpecular, i);
  }
  for (uint32_t i = 0; i < k.m_DirectionalLights && i < kShaderLightSlots; ++i) {
    m_DirectionalLights[i][0] = registerOf(kConstDirLightDirection, i);
    m_DirectionalLights[i][1] = registerOf(kConstDirLightDiffuse, i);
    m_DirectionalLights[i][2] = registerOf(kConstDirLightSpecular, i);
    m_DirectionalLights[i][3] = registerOf(kConstDirLightHalfVector, i);
  }

  CCompiledShader image;
  // Takes the software step off again, so that the file always names the hardware kind and each
  // load decides afresh between hardware and software.
  image.m_BufferKind = static_cast<uint32_t>(m_BufferKind - (hardware ? 0 : 1));
  image.m_PaletteSize = m_PaletteSize;
  image.m_Key = m_Key;
  std::memcpy(image.m_Constants, m_Constants, sizeof(m_Constants));
  std::memcpy(image.m_DirectionalLights, m_DirectionalLights, sizeof(m_DirectionalLights));
  std::memcpy(image.m_PointLights, m_PointLights, sizeof(m_PointLights));
  image.m_Declaration = declaration;
  image.m_Program = m_Program;
  SaveCompiled(GetCacheFileName(), image);
  return true;
}

void CDynamicShader::SaveCompiled(const std::string& path, const CCompiledShader& image) const {
  const size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!plat::fs::IsDirectory(folder)) {
    // Makes each missing folder of the path in turn.
    for (size_t at = folder.find_first_of("/\\", 1);; at = folder.find_first_of("/\\", at + 1)) {
      // For a folder a/b/c the parts are a, a/b and a/b/c; the last comes when no separator is
      // left and substr takes the whole string. Searching from index 1 keeps a leading slash from
      // giving an empty first part.
      const std::string part = folder.substr(0, at);
      if (!plat::fs::IsDirectory(part)) plat::fs::CreateDirectory(part);
      if (at == std::string::npos) break;
    }
  }
  const std::vector<uint8_t> bytes = BuildCompiledShader(image);
  if (!plat::fs::WriteFileAtomically(path, bytes.data(), bytes.size())) ReportCreateError(path.c_str());
}
