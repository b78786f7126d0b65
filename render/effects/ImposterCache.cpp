// The imposter set's cache file: the box tree and node colours of one
// level, trusted only for the same objects in the same places with the
// same meshes (a checksum over them). Little-endian, no padding:
// version 1, checksum, object count N, node count M, N leaf indexes, then
// M node records of six box floats and a colour word.

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr uint32_t kCacheVersion = 1;
constexpr size_t kHeaderBytes = 16;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const uint8_t* p) {
  const uint32_t bits = ReadU32(p);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  PutU32(out, bits);
}

}  // namespace

uint32_t CImposterSet::ComputeChecksum() {
  uint32_t sum = 0;
  for (const ImposterObjectEntry& entry : m_Objects) {
    if (entry.instance == nullptr) continue;
    const COrientation& world = entry.instance->GetWorldTransform();
    float words[12];
    for (int r = 0; r < 3; ++r) {
      words[3 * r] = world.rows[r].x;
      words[3 * r + 1] = world.rows[r].y;
      words[3 * r + 2] = world.rows[r].z;
    }
    words[9] = world.position.x;
    words[10] = world.position.y;
    words[11] = world.position.z;
    sum = Crc32Update(sum, words, int32_t(sizeof(words)));
    uint8_t identity[16] = {};
    if (const CShadedMesh* mesh = entry.instance->m_pSourceMesh; mesh != nullptr)
      for (const MeshJointRecord& joint : mesh->m_JointRecords)
        if (joint.m_Type == kJointImposter) {
          std::memcpy(identity, joint.m_Data.data(), std::min(joint.m_Data.size(), sizeof(identity)));
          break;
        }
    sum = Crc32Update(sum, identity, int32_t(sizeof(identity)));
  }
  return sum;
}

void CImposterSet::WriteCacheBytes(std::vector<uint8_t>& out) {
  out.clear();
  PutU32(out, kCacheVersion);
  PutU32(out, ComputeChecksum());
  PutU32(out, uint32_t(m_Objects.size()));
  PutU32(out, uint32_t(m_Nodes.size()));
  for (const ImposterObjectEntry& entry : m_Objects) PutU32(out, entry.leaf);
  for (const ImposterNode& node : m_Nodes) {
    PutF32(out, node.box.min.x);
    PutF32(out, node.box.min.y);
    PutF32(out, node.box.min.z);
    PutF32(out, node.box.max.x);
    PutF32(out, node.box.max.y);
    PutF32(out, node.box.max.z);
    PutU32(out, node.valid != 0 ? node.colour : 0u);
  }
}

void CImposterSet::SaveCache() {
  if (m_CachePath.size() < 2) return;
  std::vector<uint8_t> bytes;
  WriteCacheBytes(bytes);
  // Written beside and renamed over the old file: a failed write leaves no
  // half file for the next load to trust, and names its cause in the log.
  if (!ReplaceFileContents(m_CachePath.c_str(), bytes.data(), uint32_t(bytes.size()))) {
    DebugPrintf("CImposterSet: the tree is rebuilt at every load until '%s' can be written\n",
                m_CachePath.c_str());
  }
}

bool CImposterSet::LoadCache() {
  if (m_CachePath.empty() || !FileExists(m_CachePath.c_str())) return false;
  uint32_t size = 0;
  uint8_t* data = ReadFileRange(m_CachePath.c_str(), &size, 0);
  if (data == nullptr) return false;
  const bool loaded = LoadCacheFromBytes(data, size);
  ReleaseFileBuffer(data);
  return loaded;
}

bool CImposterSet::LoadCacheFromBytes(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeaderBytes) return false;
  const uint32_t version = ReadU32(data);
  const uint32_t checksum = ReadU32(data + 4);
  const uint32_t objectCount = ReadU32(data + 8);
  const uint32_t nodeCount = ReadU32(data + 12);
  if (version != kCacheVersion || objectCount != m_Objects.size() || checksum != ComputeChecksum())
    return false;
  const uint64_t needed =
      kHeaderBytes + uint64_t(objectCount) * 4 + uint64_t(nodeCount) * sizeof(ImposterCacheNode);
  if (needed > size) return false;
  const uint8_t* leaves = data + kHeaderBytes;
  for (uint32_t i = 0; i < objectCount; ++i)
    if (ReadU32(leaves + 4 * i) >= nodeCount) return false;

  m_Nodes.assign(nodeCount, ImposterNode{});
  const uint8_t* record = leaves + size_t(objectCount) * 4;
  for (uint32_t i = 0; i < nodeCount; ++i, record += sizeof(ImposterCacheNode)) {
    ImposterNode& node = m_Nodes[i];
    node.box.min.Set(ReadF32(record), ReadF32(record + 4), ReadF32(record + 8));
    node.box.max.Set(ReadF32(record + 12), ReadF32(record + 16), ReadF32(record + 20));
    node.colour = ReadU32(record + 24);
    // Nodes that stayed empty when the tree was built were written with
    // colour 0; they must stay out of every walk.
    node.valid = (node.colour >> 24) != 0 ? 1 : 0;
  }
  for (uint32_t i = 0; i < objectCount; ++i) {
    const uint32_t leaf = ReadU32(leaves + 4 * i);
    if (m_Nodes[leaf].object != nullptr) {
      // Two objects on one leaf: not a file this set wrote.
      Reset();
      return false;
    }
    m_Objects[i].leaf = leaf;
    m_Nodes[leaf].object = m_Objects[i].instance;
    m_Nodes[leaf].valid = 1;
  }
  return true;
}
