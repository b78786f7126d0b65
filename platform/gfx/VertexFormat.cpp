/*
 * Turns the two descriptions of a vertex, an FVF code and a vertex-shader declaration, into byte
 * offsets. Both parsers walk their fields in memory order with a running offset, and return false
 * on input they do not accept. They share no state; the declaration parser takes its element sizes
 * from VsdTypeSize.
 */
#include "platform/gfx/VertexFormat.h"

namespace plat::gfx {

// Writes *layout only on success. For 0x112 (position, normal, one texture coordinate) the normal
// lands at 12, the coordinates at 24 and the stride is 32.
bool DescribeFvf(uint32_t fvf, FvfLayout* layout) {
  if (!layout) return false;
  FvfLayout l;
  uint32_t offset = 0;
  switch (fvf & kFvfPositionMask) {
    case kFvfXyz:
      l.position = 0;
      offset = 12;
      break;
    case kFvfXyzRhw:
      l.position = 0;
      l.transformed = true;
      offset = 16;
      break;
    default:
      return false;  // none, or positions with blend weights
  }
  // Texture-coordinate sizes other than two floats live in bits 16 and up.
  if (fvf & 0xFFFF0000u) return false;
  if (fvf & kFvfNormal) {
    if (l.transformed) return false;
    l.normal = static_cast<int32_t>(offset);
    offset += 12;
  }
  if (fvf & kFvfPSize) {
    l.pointSize = static_cast<int32_t>(offset);
    offset += 4;
  }
  if (fvf & kFvfDiffuse) {
    l.diffuse = static_cast<int32_t>(offset);
    offset += 4;
  }
  if (fvf & kFvfSpecular) {
    l.specular = static_cast<int32_t>(offset);
    offset += 4;
  }
  l.texCoordCount = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
  // The count field can hold up to 15, so 9 to 15 must be refused before the loop indexes
  // texCoord.
  if (l.texCoordCount > 8) return false;
  for (uint32_t i = 0; i < l.texCoordCount; ++i) {
    l.texCoord[i] = static_cast<int32_t>(offset);
    offset += 8;
  }
  l.stride = offset;
  *layout = l;
  return true;
}

uint32_t VsdTypeSize(VsdType type) {
  switch (type) {
    case VsdType::Float1:
      return 4;
    case VsdType::Float2:
      return 8;
    case VsdType::Float3:
      return 12;
    case VsdType::Float4:
      return 16;
    case VsdType::D3DColor:
      return 4;
    case VsdType::UByte4:
      return 4;
    case VsdType::Short2:
      return 4;
    case VsdType::Short4:
      return 8;
  }
  return 0;
}

// On failure, elements and copy keep what was gathered up to that point. copy also receives the
// end token.
bool ParseVertexDeclaration(const uint32_t* tokens, std::vector<VertexElement>* elements,
                            std::vector<uint32_t>* copy) {
  if (!tokens || !elements) return false;
  elements->clear();
  if (copy) copy->clear();
  constexpr uint32_t kMaxTokens = 256;
  bool haveStream = false;
  uint32_t stream = 0, offset = 0;
  for (uint32_t i = 0; i < kMaxTokens; ++i) {
    const uint32_t token = tokens[i];
    if (copy) copy->push_back(token);
    // Tested before the switch, where the end token's type, 7, would fall into the default case.
    if (token == kVsdEnd) return haveStream;
    switch (VsdTokenType(token)) {
      case 0:
        break;  // no operation
      case kVsdTokenStream:
        if ((token & 0x0FFFFFFFu) >= kMaxStreams) return false;
        stream = token & 0x0FFFFFFFu;
        offset = 0;
        haveStream = true;
        break;
      case kVsdTokenStreamData: {
        if (!haveStream) return false;
        // Skips count in 4-byte units: 0x50030000 advances 12 bytes and adds no element.
        if (token & 0x10000000u) {  // skip
          offset += ((token >> 16) & 0xF) * 4;
          break;
        }
        // Wider than the four bits VsdDataType reads, so stray bits 20 to 27 cause a rejection.
        const uint32_t typeBits = (token >> 16) & 0xFFF;
        const uint32_t reg = token & 0xFFFF;
        if (typeBits > static_cast<uint32_t>(VsdType::Short4) || reg >= kMaxVertexShaderInputs) return false;
        const VsdType type = static_cast<VsdType>(typeBits);
        elements->push_back(VertexElement{stream, offset, reg, type});
        offset += VsdTypeSize(type);
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

}  // namespace plat::gfx
