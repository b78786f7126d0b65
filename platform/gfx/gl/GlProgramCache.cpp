/*
 * Turns shader keys into linked GL programs and keeps them for later draws. On a miss, Get
 * generates and compiles both stages, links them, looks up the uniform locations and assigns the
 * samplers to texture units. A failed build is stored as a null entry, so it is neither tried nor
 * logged again. The cache owns its programs, so pointers from Get end with Clear, Forget or
 * EraseProgramId. Building and deleting need the GL context that the programs belong to.
 */
#include "platform/gfx/gl/GlProgramCache.h"

#include <cstdio>

#include "platform/gfx/GfxLog.h"

namespace plat::gfx::gl {

GLuint CompileShader(GLenum type, const std::string& source, std::string* log) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    // The reported length counts the terminating zero, and 0 means there is no log to fetch.
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text2(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, text2.data());
    if (log) *log = text2;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Both shaders remain the caller's to delete, whether or not the link succeeds.
GLuint LinkProgram(GLuint vs, GLuint fs, std::string* log) {
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, text.data());
    if (log) *log = text;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

GlProgramCache::~GlProgramCache() {
  Clear();
}

void GlProgramCache::Clear() {
  for (auto& entry : m_Programs) {
    // Failed builds are null entries and have nothing to delete.
    if (entry.second && entry.second->name) glDeleteProgram(entry.second->name);
  }
  m_Programs.clear();
}

bool GlProgramCache::CheckVertexProgram(const std::string& vertexProgram, std::string* log) {
  ShaderKey key;
  // The rest of the key keeps its defaults. Only the vertex stage is compiled, so errors in
  // linking with a pixel stage first show in Get.
  key.programmable = 1;
  GLuint vs = CompileShader(GL_VERTEX_SHADER, GenerateVertexShader(key, vertexProgram), log);
  if (!vs) return false;
  glDeleteShader(vs);
  return true;
}

size_t GlProgramCache::EraseProgramId(uint32_t programId) {
  size_t erased = 0;
  for (auto it = m_Programs.begin(); it != m_Programs.end();) {
    // Fixed-function entries are kept whatever their programId holds. Null entries of failed
    // builds are erased and counted too, which lets the same id be built afresh.
    if (it->first.programmable && it->first.programId == programId) {
      if (it->second && it->second->name) glDeleteProgram(it->second->name);
      it = m_Programs.erase(it);
      ++erased;
    } else {
      ++it;
    }
  }
  return erased;
}

GlProgram* GlProgramCache::Get(const ShaderKey& key, const std::string& vertexProgram) {
  auto found = m_Programs.find(key);
  // A hit does not look at vertexProgram, so changed source under an equal key takes effect only
  // after the old entry is erased.
  if (found != m_Programs.end()) return found->second.get();
  std::string log;
  auto program = std::make_unique<GlProgram>();
  GLuint vs = CompileShader(GL_VERTEX_SHADER, GenerateVertexShader(key, vertexProgram), &log);
  if (!vs) {
    GfxLog("GlProgramCache: vertex stage does not compile: %s\n", log.c_str());
    m_Programs.emplace(key, nullptr);
    return nullptr;
  }
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, GenerateFragmentShader(key), &log);
  if (!fs) {
    GfxLog("GlProgramCache: pixel stage does not compile: %s\n", log.c_str());
    glDeleteShader(vs);
    m_Programs.emplace(key, nullptr);
    return nullptr;
  }
  program->name = LinkProgram(vs, fs, &log);
  // A shader attached to a program is only marked here and goes away with that program, so this
  // suits a successful link as well as a failed one.
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (!program->name) {
    GfxLog("GlProgramCache: program does not link: %s\n", log.c_str());
    m_Programs.emplace(key, nullptr);
    return nullptr;
  }
  GlProgram& p = *program;
  // GL answers -1 for a uniform the linked program does not use and ignores uploads to -1, so no
  // lookup here depends on the key.
  auto loc = [&](const char* name) { return glGetUniformLocation(p.name, name); };
  p.worldView = loc("uWorldView");
  p.proj = loc("uProj");
  p.normalMat = loc("uNormalMat");
  p.clipAdjust = loc("uClipAdjust");
  p.viewportPx = loc("uViewportPx");
  for (int i = 0; i < kMaxStages; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "uTexMat[%d]", i);
    p.texMat[i] = loc(name);
  }
  p.fogParams = loc("uFogParams");
  p.fogColor = loc("uFogColor");
  p.tfactor = loc("uTFactor");
  p.alphaRef = loc("uAlphaRef");
  p.lightPos = loc("uLightPos");
  p.lightDir = loc("uLightDir");
  p.lightDiffuse = loc("uLightDiffuse");
  p.lightSpecular = loc("uLightSpecular");
  p.lightAmbient = loc("uLightAmbient");
  p.lightAtt = loc("uLightAtt");
  p.lightSpot = loc("uLightSpot");
  p.matDiffuse = loc("uMatDiffuse");
  p.matAmbient = loc("uMatAmbient");
  p.matSpecular = loc("uMatSpecular");
  p.matEmissive = loc("uMatEmissive");
  p.matPower = loc("uMatPower");
  p.globalAmbient = loc("uGlobalAmbient");
  p.constants = loc("c");
  // Without an active array the constantAt entries stay 0, which can be a real location, so check
  // constants before using them.
  if (p.constants >= 0) {
    // GL promises no order of array locations; each register is asked for
    // once here so that a draw can send any range of them.
    for (int i = 0; i < kMaxVsConstants; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "c[%d]", i);
      p.constantAt[i] = loc(name);
    }
  }
  // glUniform1i writes to the program in use, so this one must be bound first. It stays bound on
  // return, replacing whatever program was current.
  glUseProgram(p.name);
  for (int i = 0; i < kMaxStages; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "uTex%d", i);
    const GLint sampler = loc(name);
    // Stage i reads texture unit i, so uTex2 samples unit 2. The program remembers the value, so
    // draws need not send it.
    if (sampler >= 0) glUniform1i(sampler, i);
  }
  // Taken before the move empties program; the object itself stays at the same address when the
  // map grows.
  GlProgram* result = program.get();
  m_Programs.emplace(key, std::move(program));
  return result;
}

}  // namespace plat::gfx::gl
