/*
 * Feeds hand-made marker records to the readers that turn them into collision shapes: triangle
 * meshes, capsules and the radius given in a marker's text. MeshRecord lays its vectors out as one
 * block of bytes, and TwoFaces supplies a valid record that the tests either read as it is or
 * spoil in one place. A spoiled mesh record must be refused with a log line, while another version
 * or a null record is refused silently.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "physics/MarkerShapes.h"

namespace {

// A triangle-mesh record: the head, the vertices, the face table and the
// corner list, laid out as the mesh files have them.
struct MeshRecord {
  std::vector<C3DVector> vertices;
  std::vector<uint16_t> faceFirst;
  std::vector<int16_t> corners;

  std::vector<uint8_t> Bytes(uint32_t version = kTriangleMeshVersion) const {
    // The parts follow each other without gaps. For TwoFaces the vertices take bytes 16 to 63, the
    // face table starts at 16 + 4 * 12 = 64, the corners at 64 + 2 * 2 = 68, and the record ends
    // at 68 + 6 * 2 = 80. The offsets are 16 bits wide, so a record has to stay small.
    const uint16_t vertexOffset = 16;
    const uint16_t faceOffset = uint16_t(vertexOffset + vertices.size() * 12);
    const uint16_t cornerOffset = uint16_t(faceOffset + faceFirst.size() * 2);
    std::vector<uint8_t> out(cornerOffset + corners.size() * 2);
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); };
    std::memcpy(out.data(), &version, 4);
    put16(4, uint16_t(vertices.size()));
    put16(6, vertexOffset);
    put16(8, uint16_t(faceFirst.size()));
    put16(10, faceOffset);
    // Bytes 12 and 13 are skipped and stay zero from the vector's construction.
    put16(14, cornerOffset);
    std::memcpy(out.data() + vertexOffset, vertices.data(), vertices.size() * 12);
    std::memcpy(out.data() + faceOffset, faceFirst.data(), faceFirst.size() * 2);
    std::memcpy(out.data() + cornerOffset, corners.data(), corners.size() * 2);
    return out;
  }
};

// Two faces over four vertices; the second shares the first's last corners
// and one of them is collinear (no area).
MeshRecord TwoFaces() {
  MeshRecord r;
  r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
  // Each entry is an index into corners, not a byte offset: face 1 begins at corner 3.
  r.faceFirst = {0, 3};
  r.corners = {0, 1, 2, 0, 1, 3};
  return r;
}

TEST(MarkerShapes, ATriangleMeshGivesMovedVerticesAndOnePlaneAFace) {
  COrientation at;
  at.position = C3DVector(0, 0, 5);
  MarkerMeshShape shape;
  std::vector<uint8_t> bytes = TwoFaces().Bytes();
  ASSERT_TRUE(ReadTriangleMeshMarker(bytes.data(), uint32_t(bytes.size()), at, shape));
  ASSERT_EQ(shape.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(shape.vertices[3].x, 2.0f);
  EXPECT_FLOAT_EQ(shape.vertices[3].z, 5.0f);
  // A plane is four floats, the normal and then the distance term, so two faces give 8 and face 1
  // starts at index 4.
  ASSERT_EQ(shape.planes.size(), 8u);
  // Counter-clockwise seen from above: the normal points up, the plane
  // passes z = 5.
  EXPECT_FLOAT_EQ(shape.planes[2], 1.0f);
  EXPECT_FLOAT_EQ(shape.planes[3], -5.0f);
  // No area: the normal falls back to +x.
  EXPECT_FLOAT_EQ(shape.planes[4], 1.0f);
  EXPECT_FLOAT_EQ(shape.planes[5], 0.0f);
  EXPECT_FLOAT_EQ(shape.planes[6], 0.0f);
}

TEST(MarkerShapes, ABadTriangleMeshRecordGivesNoShapeAndSaysWhy) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  };
  // The byte positions belong to the 80-byte record of TwoFaces, with numbers stored low byte
  // first. 200 vertices would need 2400 bytes. Byte 66 is the start of face 1: from corner 4 only
  // two of the six corners are left. The last two bytes are the final corner: 4 is one past the
  // last vertex, and 0x80 in the high byte makes it negative. Four 0xFF bytes form a NaN.
  const Case cases[] = {
      {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"head cut short", [](std::vector<uint8_t>& b) { b.resize(10); }},
      {"vertex count too large", [](std::vector<uint8_t>& b) { b[4] = 200; }},
      {"face count too large", [](std::vector<uint8_t>& b) { b[8] = 200; }},
      {"corner list past the end", [](std::vector<uint8_t>& b) { b[14] = 0xFF; b[15] = 0xFF; }},
      {"corner names no vertex", [](std::vector<uint8_t>& b) { b[b.size() - 2] = 4; }},
      {"negative corner", [](std::vector<uint8_t>& b) { b[b.size() - 1] = 0x80; }},
      {"face starts past the corners", [](std::vector<uint8_t>& b) { b[16 + 48 + 2] = 4; }},
      {"vertex not finite", [](std::vector<uint8_t>& b) { std::memset(b.data() + 16, 0xFF, 4); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = TwoFaces().Bytes();
    c.spoil(bytes);
    vntest::LogCapture log;
    MarkerMeshShape shape;
    EXPECT_FALSE(ReadTriangleMeshMarker(bytes.data(), uint32_t(bytes.size()), COrientation(), shape)) << c.what;
    EXPECT_TRUE(log.Contains("triangle-mesh marker")) << c.what;
  }
  // Another version is simply no triangle mesh, without a line.
  std::vector<uint8_t> other = TwoFaces().Bytes(999);
  vntest::LogCapture log;
  MarkerMeshShape shape;
  EXPECT_FALSE(ReadTriangleMeshMarker(other.data(), uint32_t(other.size()), COrientation(), shape));
  EXPECT_FALSE(ReadTriangleMeshMarker(nullptr, 0, COrientation(), shape));
  EXPECT_EQ(log.Text(), "");
}

TEST(MarkerShapes, ACapsuleRunsAlongItsZAxisInsideItsHeight) {
  // The height comes first, then the radius.
  const float data[2] = {3.0f, 0.5f};
  COrientation at;
  at.position = C3DVector(1, 2, 3);
  C3DVector a, b;
  float radius = 0.0f;
  ASSERT_TRUE(ReadCapsuleMarker(reinterpret_cast<const uint8_t*>(data), 8, at, a, b, radius));
  EXPECT_FLOAT_EQ(radius, 0.5f);
  // The position is the bottom of the capsule and the ends are the centres of its caps: 3 + 0.5 =
  // 3.5 and 3 + 3 - 0.5 = 5.5.
  EXPECT_FLOAT_EQ(a.z, 3.5f);
  EXPECT_FLOAT_EQ(b.z, 5.5f);
  EXPECT_FLOAT_EQ(b.x, 1.0f);
  vntest::LogCapture log;
  // One byte short of the two floats.
  EXPECT_FALSE(ReadCapsuleMarker(reinterpret_cast<const uint8_t*>(data), 7, at, a, b, radius));

  EXPECT_FLOAT_EQ(MarkerRadius("bounds\r\nradius = 0.25\r\n"), 0.25f);
  EXPECT_FLOAT_EQ(MarkerRadius("bounds\r\n"), 0.05f);
  EXPECT_FLOAT_EQ(MarkerRadius(nullptr), 0.05f);
}

}  // namespace
