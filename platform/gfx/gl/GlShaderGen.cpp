// GLSL generation for the fixed-function pipeline. The device's documented
// rules are written out per key: transform, the eight lights, material
// sources, fog, texture coordinate generation and transforms on the vertex
// side; the texture stage cascade, specular add, fog blend and alpha test on
// the pixel side.

#include <cstdio>
#include <string>

#include "platform/gfx/gl/GlShaderKey.h"

namespace plat::gfx::gl {

namespace {

// Texture operations and arguments by their device numbers.
enum : uint8_t {
  // Values run on from 1, so kOpModulate is 4 and kOpLerp is 26. The key's numbers are compared
  // with these directly, so an entry inserted in the middle would shift all later ones.
  kOpDisable = 1,
  kOpSelect1,
  kOpSelect2,
  kOpModulate,
  kOpModulate2x,
  kOpModulate4x,
  kOpAdd,
  kOpAddSigned,
  kOpAddSigned2x,
  kOpSubtract,
  kOpAddSmooth,
  kOpBlendDiffuseAlpha,
  kOpBlendTextureAlpha,
  kOpBlendFactorAlpha,
  kOpBlendTextureAlphaPm,
  kOpBlendCurrentAlpha,
  kOpPremodulate,
  kOpModAlphaAddColor,
  kOpModColorAddAlpha,
  kOpModInvAlphaAddColor,
  kOpModInvColorAddAlpha,
  kOpBumpEnv,
  kOpBumpEnvLum,
  kOpDot3,
  kOpMultiplyAdd,
  kOpLerp
};

// Formats up to three integers into a line; arguments the format does not use are ignored. Output
// beyond 511 characters is cut off, so long text is joined as strings instead.
std::string Fmt(const char* format, int a, int b = 0, int c = 0) {
  char buf[512];
  std::snprintf(buf, sizeof(buf), format, a, b, c);
  return buf;
}

void Append(std::string& s, const std::string& line) {
  s += line;
  s += '\n';
}

}  // namespace

// Builds the source in one pass and returns from one of three places: after wrapping a vertex
// program, after passing screen positions through, or after the full transform and lighting path.
// The outputs declared at the top are common to all three and must match the inputs in
// GenerateFragmentShader.
std::string GenerateVertexShader(const ShaderKey& k, const std::string& vertexProgram) {
  std::string s = "#version 330 core\n";
  Append(s, "uniform mat4 uWorldView; uniform mat4 uProj; uniform mat3 uNormalMat;");
  Append(s, "uniform vec4 uClipAdjust;  // x: 1/width, y: 1/height, z, w: depth scale and offset");
  Append(s, "uniform vec4 uViewportPx;  // x, y, width, height of the viewport in pixels");
  Append(s, "uniform mat4 uTexMat[8];");
  Append(s, "uniform vec4 uFogParams;   // start, end, density");
  Append(s, k.flatShade ? "flat out vec4 vDiffuse; flat out vec4 vSpecular;"
                        : "out vec4 vDiffuse; out vec4 vSpecular;");
  Append(s, "out float vFog; out float vEyeDepth;");
  Append(s, "out vec4 vTex[8];");
  // Turns a device clip position into GL's. The offsets are scaled by w so that they survive the
  // perspective divide: 1/width is half a pixel, as the range from -1 to 1 spans the full width.
  // At 800 pixels that is 0.00125.
  Append(s, "vec4 ClipToGl(vec4 p) {");
  Append(s, "  return vec4(p.x + uClipAdjust.x * p.w, -p.y + uClipAdjust.y * p.w,");
  Append(s, "              p.z * uClipAdjust.z + uClipAdjust.w * p.w, p.w);");
  Append(s, "}");
  Append(s, "float FogFactor(float d) {");
  const int fogMode = k.fogVertexMode;
  // The factor is 1 for no fog and 0 for full fog. Mode 3 is linear: with start 10 and end 50, a
  // distance of 20 gives (50 - 20) / 40 = 0.75. Modes 1 and 2 are exponential and exponential
  // squared, using the density.
  if (fogMode == 3) {
    Append(s, "  return clamp((uFogParams.y - d) / (uFogParams.y - uFogParams.x), 0.0, 1.0);");
  } else if (fogMode == 1) {
    Append(s, "  return clamp(exp(-d * uFogParams.z), 0.0, 1.0);");
  } else if (fogMode == 2) {
    Append(s, "  return clamp(exp(-(d * uFogParams.z) * (d * uFogParams.z)), 0.0, 1.0);");
  } else {
    Append(s, "  return 1.0;");
  }
  Append(s, "}");

  if (k.programmable) {
    // These globals are the interface of the vertex program, so they must be declared before its
    // text is inserted. The text itself must define VertexMain.
    for (int i = 0; i < kMaxVsInputs; ++i) Append(s, Fmt("layout(location = %d) in vec4 v%d;", i, i));
    Append(s, Fmt("uniform vec4 c[%d];", kMaxVsConstants));
    // Starting values for outputs the program may leave unwritten: white diffuse, black specular
    // and, below, no fog.
    Append(s, "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0); vec4 oD0 = vec4(1.0); vec4 oD1 = vec4(0.0);");
    Append(s, "float oFog = 1.0;");
    Append(s, "vec4 oT0 = vec4(0.0, 0.0, 0.0, 1.0), oT1 = oT0, oT2 = oT0, oT3 = oT0, oT4 = oT0, oT5 = oT0,");
    Append(s, "     oT6 = oT0, oT7 = oT0;");
    s += vertexProgram;
    s += '\n';
    Append(s, "void main() {");
    Append(s, "  VertexMain();");
    Append(s, "  gl_Position = ClipToGl(oPos);");
    Append(s, "  vDiffuse = clamp(oD0, 0.0, 1.0); vSpecular = clamp(oD1, 0.0, 1.0);");
    // A program supplies no eye position, so clip w stands in for the depth that table fog reads;
    // with an ordinary perspective projection the two agree.
    Append(s, "  vFog = clamp(oFog, 0.0, 1.0); vEyeDepth = oPos.w;");
    Append(s, "  vTex[0] = oT0; vTex[1] = oT1; vTex[2] = oT2; vTex[3] = oT3;");
    Append(s, "  vTex[4] = oT4; vTex[5] = oT5; vTex[6] = oT6; vTex[7] = oT7;");
    Append(s, "}");
    return s;
  }

  // Locations are fixed whatever the vertex contains: an absent normal leaves 1 unused and texture
  // coordinates still start at 4. The vertex attribute setup has to follow the same numbering.
  Append(s, "layout(location = 0) in vec4 aPosition;");
  if (k.hasNormal) Append(s, "layout(location = 1) in vec3 aNormal;");
  if (k.hasDiffuse) Append(s, "layout(location = 2) in vec4 aDiffuse;");
  if (k.hasSpecular) Append(s, "layout(location = 3) in vec4 aSpecular;");
  for (int i = 0; i < k.texCoordCount && i < 8; ++i)
    Append(s, Fmt("layout(location = %d) in vec4 aTex%d;", 4 + i, i));
  if (k.lighting && !k.pretransformed) {
    Append(s, "uniform vec4 uLightPos[8]; uniform vec4 uLightDir[8]; uniform vec4 uLightDiffuse[8];");
    Append(s, "uniform vec4 uLightSpecular[8]; uniform vec4 uLightAmbient[8];");
    Append(s, "uniform vec4 uLightAtt[8];   // constant, linear, quadratic, range");
    Append(s, "uniform vec4 uLightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff");
    Append(s, "uniform vec4 uMatDiffuse; uniform vec4 uMatAmbient; uniform vec4 uMatSpecular;");
    Append(s, "uniform vec4 uMatEmissive; uniform float uMatPower; uniform vec4 uGlobalAmbient;");
  }
  Append(s, "void main() {");
  // A vertex without colours counts as white diffuse and black specular with zero alpha.
  Append(s, k.hasDiffuse ? "  vec4 vtxDiffuse = aDiffuse;" : "  vec4 vtxDiffuse = vec4(1.0);");
  Append(s, k.hasSpecular ? "  vec4 vtxSpecular = aSpecular;" : "  vec4 vtxSpecular = vec4(0.0);");
  // Coordinates as the transform sees them: missing components follow the
  // device's rule (a 2D pair becomes (u, v, 1, 0) so that the third matrix row
  // translates it).
  for (int i = 0; i < k.texCoordCount && i < 8; ++i) {
    // A single coordinate becomes (u, 1, 0, 0), so its 1 sits in second place. Size 2 and any size
    // not listed take the last branch.
    const int n = k.texCoordSize[i];
    if (n == 1)
      Append(s, Fmt("  vec4 tin%d = vec4(aTex%d.x, 1.0, 0.0, 0.0);", i, i));
    else if (n == 3)
      Append(s, Fmt("  vec4 tin%d = vec4(aTex%d.xyz, 1.0);", i, i));
    else if (n == 4)
      Append(s, Fmt("  vec4 tin%d = aTex%d;", i, i));
    else
      Append(s, Fmt("  vec4 tin%d = vec4(aTex%d.xy, 1.0, 0.0);", i, i));
  }

  if (k.pretransformed) {
    // Screen positions: pixel centres sit on whole coordinates, so half a
    // pixel moves them onto GL's centres; 1/w restores perspective-correct
    // interpolation.
    Append(s, "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;");
    // With the viewport at 0 and 640 pixels wide, x = 0 gives 0.5 / 640 * 2 - 1 = -0.9984, the
    // centre of the first pixel. Y is not negated, since screen y already grows downwards, as clip
    // y does after ClipToGl.
    Append(s, "  vec2 ndc = (aPosition.xy + 0.5 - uViewportPx.xy) / uViewportPx.zw * 2.0 - 1.0;");
    // Multiplying by w cancels GL's later divide, so the position comes out unchanged while the
    // varyings still interpolate with perspective.
    Append(s, "  gl_Position = vec4(ndc * w, (aPosition.z * uClipAdjust.z + uClipAdjust.w) * w, w);");
    Append(s, "  vDiffuse = vtxDiffuse; vSpecular = vtxSpecular; vEyeDepth = w;");
    Append(s, k.hasSpecular ? "  vFog = vtxSpecular.a;" : "  vFog = 1.0;");
    for (int st = 0; st < kMaxStages; ++st) {
      const StageKey& g = k.stage[st];
      // Stages end at the first disabled one, here and in the fragment shader, so both agree on
      // which coordinates are in use. Coordinate generation and texture matrices are not applied
      // to screen positions.
      if (g.colorOp == kOpDisable || g.colorOp == 0) break;
      if (g.texCoordSet < k.texCoordCount)
        Append(s, Fmt("  vTex[%d] = tin%d;", st, g.texCoordSet));
      else
        Append(s, Fmt("  vTex[%d] = vec4(0.0, 0.0, 0.0, 1.0);", st));
    }
    Append(s, "}");
    return s;
  }

  Append(s, "  vec4 eyePos = uWorldView * vec4(aPosition.xyz, 1.0);");
  Append(s, "  gl_Position = ClipToGl(uProj * eyePos);");
  Append(s, "  vEyeDepth = eyePos.z;");
  if (k.hasNormal) {
    Append(s, "  vec3 n = uNormalMat * aNormal;");
    // Lighting needs unit normals, so it normalises even when the key does not ask for it. The
    // length test keeps a zero normal from dividing by zero.
    if (k.normalizeNormals || k.lighting) Append(s, "  n = length(n) > 0.0 ? normalize(n) : n;");
  } else {
    // With a zero normal the diffuse term of each light is 0, while ambient and emissive light
    // still reach the vertex.
    Append(s, "  vec3 n = vec3(0.0);");
  }

  if (k.lighting) {
    // Material sources: with colour vertex on, the vertex colours stand in for
    // the material's where the vertex has them.
    auto src = [&](uint8_t source, const char* material) -> std::string {
      // Source 1 is the vertex diffuse and 2 the vertex specular. If the vertex lacks that colour,
      // the material's value is used rather than the white or black default.
      if (k.colorVertex && source == 1 && k.hasDiffuse) return "vtxDiffuse";
      if (k.colorVertex && source == 2 && k.hasSpecular) return "vtxSpecular";
      return material;
    };
    Append(s, "  vec4 mDiffuse = " + src(k.diffuseSource, "uMatDiffuse") + ";");
    Append(s, "  vec4 mAmbient = " + src(k.ambientSource, "uMatAmbient") + ";");
    Append(s, "  vec4 mSpecular = " + src(k.specularSource, "uMatSpecular") + ";");
    Append(s, "  vec4 mEmissive = " + src(k.emissiveSource, "uMatEmissive") + ";");
    Append(s, "  vec3 ambient = uGlobalAmbient.rgb; vec3 diffuse = vec3(0.0); vec3 specular = vec3(0.0);");
    Append(s, "  vec3 toEye = " +
                  std::string(k.localViewer ? "normalize(-eyePos.xyz)" : "vec3(0.0, 0.0, 1.0)") + ";");
    // The loop is unrolled into the shader, and type 0 adds no code. Braces around each light let
    // names such as L and att be declared again for the next one.
    for (int i = 0; i < kMaxLights; ++i) {
      const int t = k.lightType[i];
      if (t == 0) continue;
      Append(s, "  {");
      // Type 3 is directional: no position and no attenuation. The direction is used as supplied,
      // so its length scales the diffuse term.
      if (t == 3) {
        Append(s, Fmt("    vec3 L = -uLightDir[%d].xyz; float att = 1.0;", i));
      } else {
        Append(s, Fmt("    vec3 d = uLightPos[%d].xyz - eyePos.xyz; float dist = length(d);", i));
        Append(s, "    vec3 L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);");
        Append(s, Fmt("    vec4 a = uLightAtt[%d];", i));
        // Beyond the range the light is cut to 0, and the small floor avoids division by zero.
        // With constant 1, linear 0 and quadratic 0.01, a distance of 10 gives 1 / (1 + 1) = 0.5.
        Append(s,
               "    float att = dist > a.w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-20);");
        if (t == 2) {
          // L points from the vertex to the light, so it is negated to compare with the direction
          // the spot shines in; rho is the cosine of the angle between them.
          Append(s, Fmt("    float rho = dot(normalize(uLightDir[%d].xyz), -L); vec4 sp = uLightSpot[%d];", i,
                        i));
          // Full inside the inner cone, nothing outside the outer one, and a power curve between.
          // With cosines 0.9 and 0.7 and falloff 1, a rho of 0.8 gives 0.5.
          Append(s, "    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 :");
          Append(s, "        pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-20), 0.0, 1.0), sp.z));");
          Append(s, "    att *= spot;");
        }
      }
      // Ambient light is scaled by range and spot cone too, but not by the normal.
      Append(s, Fmt("    ambient += att * uLightAmbient[%d].rgb;", i));
      Append(s, "    float nl = max(dot(n, L), 0.0);");
      Append(s, Fmt("    diffuse += att * nl * uLightDiffuse[%d].rgb;", i));
      if (k.specularEnable) {
        Append(s, "    vec3 H = normalize(toEye + L);");
        Append(s, "    float nh = nl > 0.0 ? max(dot(n, H), 0.0) : 0.0;");
        // GLSL leaves pow(0, 0) undefined, so a power of zero is handled separately.
        Append(s, Fmt("    specular += att * (uMatPower > 0.0 ? pow(nh, uMatPower) : 1.0) * "
                      "uLightSpecular[%d].rgb;",
                      i));
      }
      Append(s, "  }");
    }
    Append(s,
           "  vDiffuse = vec4(clamp(mEmissive.rgb + ambient * mAmbient.rgb + diffuse * mDiffuse.rgb, 0.0, "
           "1.0),");
    // Alpha comes from the diffuse source alone; lights do not affect it. The specular alpha below
    // is kept from the vertex because it may carry the fog factor.
    Append(s, "                  clamp(mDiffuse.a, 0.0, 1.0));");
    Append(s, "  vSpecular = vec4(clamp(specular * mSpecular.rgb, 0.0, 1.0), vtxSpecular.a);");
  } else {
    Append(s, "  vDiffuse = vtxDiffuse; vSpecular = vtxSpecular;");
  }

  // Vertex fog from eye depth or range; with no fog mode at all the vertex's
  // own fog byte (specular alpha) is the factor.
  if (k.fogEnable && k.fogTableMode == 0 && k.fogVertexMode != 0) {
    // Range fog measures the straight distance to the eye, the other form only the depth. A point
    // at (3, 0, 4) is fogged at 5 or at 4.
    Append(s, k.rangeFog ? "  vFog = FogFactor(length(eyePos.xyz));" : "  vFog = FogFactor(abs(eyePos.z));");
  } else {
    // This is also reached with table fog or with fog off; the fragment shader then does not read
    // vFog.
    Append(s, k.hasSpecular ? "  vFog = vtxSpecular.a;" : "  vFog = 1.0;");
  }

  bool needEyeNormal = false;
  for (int st = 0; st < kMaxStages; ++st) {
    const StageKey& g = k.stage[st];
    if (g.colorOp == kOpDisable || g.colorOp == 0) break;
    if (g.texCoordGen == 1 || g.texCoordGen == 3) needEyeNormal = true;
  }
  (void)needEyeNormal;
  for (int st = 0; st < kMaxStages; ++st) {
    const StageKey& g = k.stage[st];
    if (g.colorOp == kOpDisable || g.colorOp == 0) break;
    std::string t;
    // Generated coordinates are in eye space: 1 gives the normal, 2 the position and 3 the
    // reflection vector. Other values take the vertex's own set, or (0, 0, 0, 1) if the vertex
    // lacks it.
    switch (g.texCoordGen) {
      case 1:
        t = "vec4(n, 1.0)";
        break;
      case 2:
        t = "vec4(eyePos.xyz, 1.0)";
        break;
      case 3:
        t = k.localViewer ? "vec4(reflect(normalize(eyePos.xyz), n), 1.0)"
                          : "vec4(reflect(vec3(0.0, 0.0, 1.0), n), 1.0)";
        break;
      default:
        t = g.texCoordSet < k.texCoordCount ? Fmt("tin%d", g.texCoordSet) : "vec4(0.0, 0.0, 0.0, 1.0)";
        break;
    }
    // The low three bits hold the component count, and 0 leaves the matrix out. The matrix goes by
    // stage, not by coordinate set, so two stages sharing a set can transform it differently. Bit
    // 0x80 is left to the fragment shader.
    const int count = g.transformFlags & 7;
    if (count != 0) t = Fmt("(uTexMat[%d] * ", st) + t + ")";
    Append(s, Fmt("  vTex[%d] = ", st) + t + ";");
  }
  Append(s, "}");
  return s;
}

namespace {

// Turns an argument code into GLSL: the low four bits choose the register, 0x20 spreads its alpha
// over all channels and 0x10 takes the complement. Code 0x32 for the colour of stage 0 gives
// ((vec4(1.0) - (tex0).aaaa)).rgb. The outer brackets let OpExpr join arguments without upsetting
// operator precedence.
std::string ArgExpr(uint8_t arg, int stage, bool alpha) {
  std::string base;
  switch (arg & 0xF) {
    case 0:
      base = "vDiffuse";
      break;
    case 1:
      base = "cur";
      break;
    case 2:
      base = Fmt("tex%d", stage);
      break;
    case 3:
      base = "uTFactor";
      break;
    case 4:
      base = "vSpecular";
      break;
    case 5:
      base = "temp";
      break;
    default:
      base = "cur";
      break;
  }
  if (arg & 0x20) base = "(" + base + ").aaaa";
  if (arg & 0x10) base = "(vec4(1.0) - " + base + ")";
  return "(" + base + (alpha ? ").a" : ").rgb");
}

// Returns a vec3 expression for colour or a float for alpha. It can go outside 0 to 1, as the
// caller clamps it. The registers it names must already be declared in the generated main.
std::string OpExpr(uint8_t op, const StageKey& g, int st, bool alpha) {
  const uint8_t a0 = alpha ? g.alphaArg0 : g.colorArg0;
  const uint8_t a1 = alpha ? g.alphaArg1 : g.colorArg1;
  const uint8_t a2 = alpha ? g.alphaArg2 : g.colorArg2;
  const std::string x0 = ArgExpr(a0, st, alpha), x1 = ArgExpr(a1, st, alpha), x2 = ArgExpr(a2, st, alpha);
  const std::string one = alpha ? "1.0" : "vec3(1.0)";
  const std::string half = alpha ? "0.5" : "vec3(0.5)";
  // The factor weighs the first argument: with f = 0.25 the result is a quarter of x1 and three
  // quarters of x2.
  auto blend = [&](const std::string& f) { return x1 + " * " + f + " + " + x2 + " * (1.0 - " + f + ")"; };
  switch (op) {
    case kOpSelect1:
      return x1;
    case kOpSelect2:
      return x2;
    case kOpModulate:
      return x1 + " * " + x2;
    case kOpModulate2x:
      return x1 + " * " + x2 + " * 2.0";
    case kOpModulate4x:
      return x1 + " * " + x2 + " * 4.0";
    case kOpAdd:
      return x1 + " + " + x2;
    case kOpAddSigned:
      return x1 + " + " + x2 + " - " + half;
    case kOpAddSigned2x:
      // The bias is removed before doubling, so 0.5 and 0.5 give (1.0 - 0.5) * 2 = 1.0.
      return "(" + x1 + " + " + x2 + " - " + half + ") * 2.0";
    case kOpSubtract:
      return x1 + " - " + x2;
    case kOpAddSmooth:
      // Adds without exceeding 1 for inputs from 0 to 1: 0.5 and 0.5 give 0.75.
      return x1 + " + " + x2 + " * (" + one + " - " + x1 + ")";
    case kOpBlendDiffuseAlpha:
      return blend("vDiffuse.a");
    case kOpBlendTextureAlpha:
      return blend(Fmt("tex%d.a", st));
    case kOpBlendFactorAlpha:
      return blend("uTFactor.a");
    case kOpBlendTextureAlphaPm:
      // The first argument is not scaled by the texture alpha, since in this form it is taken as
      // already multiplied.
      return x1 + " + " + x2 + Fmt(" * (1.0 - tex%d.a)", st);
    case kOpBlendCurrentAlpha:
      return blend("cur.a");
    case kOpModAlphaAddColor:
      // This and the next three mix the colour of the first argument with its own alpha, which
      // only makes sense for colour; as an alpha operation they pass the first argument on.
      return alpha ? x1 : x1 + " + " + ArgExpr(a1, st, true) + " * " + x2;
    case kOpModColorAddAlpha:
      return alpha ? x1 : x1 + " * " + x2 + " + " + ArgExpr(a1, st, true);
    case kOpModInvAlphaAddColor:
      return alpha ? x1 : "(1.0 - " + ArgExpr(a1, st, true) + ") * " + x2 + " + " + x1;
    case kOpModInvColorAddAlpha:
      return alpha ? x1 : "(" + one + " - " + x1 + ") * " + x2 + " + " + ArgExpr(a1, st, true);
    case kOpDot3: {
      const std::string c1 = ArgExpr(a1, st, false), c2 = ArgExpr(a2, st, false);
      // Moving both inputs from 0..1 to -1..1 would double each, hence the factor 4. Two inputs of
      // (0.5, 0.5, 1.0) give 4 * 0.25 = 1. Colour is read even for the alpha result.
      const std::string d = "clamp(4.0 * dot(" + c1 + " - vec3(0.5), " + c2 + " - vec3(0.5)), 0.0, 1.0)";
      return alpha ? d : "vec3(" + d + ")";
    }
    case kOpMultiplyAdd:
      return x0 + " + " + x1 + " * " + x2;
    case kOpLerp:
      // Argument 0 is the weight: 1 selects the first argument and 0 the second.
      return x0 + " * " + x1 + " + (" + one + " - " + x0 + ") * " + x2;
    default:  // premodulate and bump mapping are not emulated: pass the first argument
      return x1;
  }
}

}  // namespace

// Emits the active stages in order, then specular, fog and alpha test. Stages pass results on
// through cur and temp, and the final colour is whatever cur holds, so a last stage that writes
// temp does not show directly.
std::string GenerateFragmentShader(const ShaderKey& k) {
  std::string s = "#version 330 core\n";
  Append(s, k.flatShade ? "flat in vec4 vDiffuse; flat in vec4 vSpecular;"
                        : "in vec4 vDiffuse; in vec4 vSpecular;");
  Append(s, "in float vFog; in float vEyeDepth; in vec4 vTex[8];");
  Append(s,
         "uniform vec4 uTFactor; uniform vec4 uFogColor; uniform vec4 uFogParams; uniform float uAlphaRef;");
  for (int st = 0; st < kMaxStages; ++st) {
    const StageKey& g = k.stage[st];
    if (g.colorOp == kOpDisable || g.colorOp == 0) break;
    // A sampler is declared only for a stage with a texture; the body below samples under the same
    // condition, so the two must change together.
    if (g.texKind == TexKind::Flat) Append(s, Fmt("uniform sampler2D uTex%d;", st));
    if (g.texKind == TexKind::Cube) Append(s, Fmt("uniform samplerCube uTex%d;", st));
  }
  Append(s, "out vec4 fragColor;");
  Append(s, "void main() {");
  // Starting from the diffuse colour means a first stage that reads the current register gets
  // diffuse.
  Append(s, "  vec4 cur = vDiffuse; vec4 temp = vec4(0.0);");
  for (int st = 0; st < kMaxStages; ++st) {
    const StageKey& g = k.stage[st];
    if (g.colorOp == kOpDisable || g.colorOp == 0) break;
    const bool projected = (g.transformFlags & 0x80) != 0;
    const int count = g.transformFlags & 7;
    std::string coord = Fmt("vTex[%d]", st);
    if (g.texKind == TexKind::Flat) {
      std::string uv = coord + ".xy";
      // Projection divides by the last component counted: y for 2, z for 3, otherwise w. A count
      // below 2 has no separate divisor, so the flag is ignored.
      if (projected && count >= 2) {
        const char* last = count == 2 ? ".y" : (count == 3 ? ".z" : ".w");
        uv = "(" + coord + ".xy / " + coord + last + ")";
      }
      Append(s, Fmt("  vec4 tex%d = texture(uTex%d, ", st, st) + uv + ");");
    } else if (g.texKind == TexKind::Cube) {
      Append(s, Fmt("  vec4 tex%d = texture(uTex%d, ", st, st) + coord + ".xyz);");
    } else {
      // A stage without a texture reads opaque white.
      Append(s, Fmt("  vec4 tex%d = vec4(1.0);", st));
    }
    const std::string color = OpExpr(g.colorOp, g, st, false);
    // Disabling only the alpha operation keeps the alpha of the stage before.
    const std::string alphaExpr =
        g.alphaOp == kOpDisable || g.alphaOp == 0 ? "cur.a" : OpExpr(g.alphaOp, g, st, true);
    const char* target = g.resultArg == 5 ? "temp" : "cur";
    // Colour and alpha are written in one assignment, so both read the registers as the previous
    // stage left them. Clamping at every stage matters: 0.5 * 0.75 * 4 reaches the next stage as
    // 1.0, not 1.5.
    Append(s, std::string("  ") + target + " = vec4(clamp(" + color + ", 0.0, 1.0), clamp(" + alphaExpr +
                  ", 0.0, 1.0));");
  }
  // Added after the cascade and before fog, so highlights are fogged as well; alpha is left alone.
  if (k.specularEnable) Append(s, "  cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);");
  if (k.fogEnable) {
    if (k.fogTableMode != 0) {
      // Table fog is worked out per pixel from the interpolated depth, with the same formulas as
      // FogFactor in the vertex shader. A mode outside 1 to 3 keeps f at 1, meaning no fog.
      Append(s, "  float d = abs(vEyeDepth); float f = 1.0;");
      if (k.fogTableMode == 3)
        Append(s, "  f = clamp((uFogParams.y - d) / (uFogParams.y - uFogParams.x), 0.0, 1.0);");
      if (k.fogTableMode == 1) Append(s, "  f = clamp(exp(-d * uFogParams.z), 0.0, 1.0);");
      if (k.fogTableMode == 2)
        Append(s, "  f = clamp(exp(-(d * uFogParams.z) * (d * uFogParams.z)), 0.0, 1.0);");
      Append(s, "  cur.rgb = mix(uFogColor.rgb, cur.rgb, f);");
    } else {
      Append(s, "  cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(vFog, 0.0, 1.0));");
    }
  }
  // Function 8 always passes, so no test is emitted. The reference must be on the 0 to 255 scale:
  // an alpha of 0.5 becomes floor(127.5 + 0.5) = 128 before the comparison.
  if (k.alphaTest && k.alphaFunc != 8) {
    // Compared in whole steps of 1/255, as the reference is a byte.
    Append(s, "  float a = floor(cur.a * 255.0 + 0.5);");
    // A function number not listed below keeps this value and discards nothing.
    const char* cmp = "true";
    switch (k.alphaFunc) {
      case 1:
        cmp = "false";
        break;
      case 2:
        cmp = "a < uAlphaRef";
        break;
      case 3:
        cmp = "a == uAlphaRef";
        break;
      case 4:
        cmp = "a <= uAlphaRef";
        break;
      case 5:
        cmp = "a > uAlphaRef";
        break;
      case 6:
        cmp = "a != uAlphaRef";
        break;
      case 7:
        cmp = "a >= uAlphaRef";
        break;
      default:
        break;
    }
    // The comparison states when a pixel is kept, hence the negation; function 1 therefore drops
    // every pixel.
    Append(s, std::string("  if (!(") + cmp + ")) discard;");
  }
  Append(s, "  fragColor = cur;");
  Append(s, "}");
  return s;
}

}  // namespace plat::gfx::gl
