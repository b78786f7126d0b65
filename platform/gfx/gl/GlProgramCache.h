#pragma once
// Linked GL programs by shader key, with the locations of their uniforms.

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/gl/GlShaderKey.h"

namespace plat::gfx::gl {

// Groups of uniforms a draw sends only when the device's value changed
// since the program last received it.
enum UniformGroup : int {
  kGroupViewport,
  kGroupWorldView,
  kGroupProjection,
  kGroupTextureMatrices,
  kGroupFog,
  kGroupFactors,  // texture factor, alpha reference
  kGroupMaterial,
  kGroupLights,
  kGroupConstants,
  kUniformGroups
};

struct GlProgram {
  GLuint name = 0;
  GLint worldView = -1, proj = -1, normalMat = -1, clipAdjust = -1, viewportPx = -1;
  GLint texMat[kMaxStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
  GLint fogParams = -1, fogColor = -1, tfactor = -1, alphaRef = -1;
  GLint lightPos = -1, lightDir = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
  GLint lightAtt = -1, lightSpot = -1;
  GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1;
  GLint globalAmbient = -1;
  GLint constants = -1;
  GLint constantAt[kMaxVsConstants] = {};  // location of each register (programmable keys)
  // Device version of each group when this program last received it.
  uint64_t stamps[kUniformGroups] = {};
};

class GlProgramCache {
 public:
  ~GlProgramCache();
  // The program for a key (built on first use); null when it does not link
  // (the log says why). `vertexProgram` is used for programmable keys.
  GlProgram* Get(const ShaderKey& key, const std::string& vertexProgram);
  // Deletes the programs built for a vertex program; how many there were.
  size_t EraseProgramId(uint32_t programId);
  // After the context was lost: forgets every program without deleting.
  void Forget() { m_Programs.clear(); }
  // Compiles a vertex program on its own to find errors early; false with
  // the compiler's log in *log.
  static bool CheckVertexProgram(const std::string& vertexProgram, std::string* log);
  size_t Size() const { return m_Programs.size(); }
  void Clear();

 private:
  std::unordered_map<ShaderKey, std::unique_ptr<GlProgram>, ShaderKeyHash> m_Programs;
};

// Compiles one shader stage; 0 with the log on failure.
GLuint CompileShader(GLenum type, const std::string& source, std::string* log);
// Links two stages into a program; 0 with the log on failure.
GLuint LinkProgram(GLuint vs, GLuint fs, std::string* log);

}  // namespace plat::gfx::gl
