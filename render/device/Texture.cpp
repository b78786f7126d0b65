#include "render/device/Texture.h"

#include <cstring>

#include "core/diag/Profiler.h"
#include "core/files/ByteFields.h"
#include "core/files/FileUtils.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "render/device/Cubemap.h"
#include "render/device/KeyTrack.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureBitmapDatabase.h"

namespace {

constexpr uint32_t kProfileCategory = 0x208;

// Brackets a whole-file load step for the profiler.
class CLoadSection {
 public:
  CLoadSection(const char* name, bool active) : m_Name(active ? name : nullptr) {
    if (m_Name != nullptr) GetProfiler().BeginSection(m_Name, kProfileCategory);
  }
  ~CLoadSection() {
    if (m_Name != nullptr) GetProfiler().EndSection(m_Name, kProfileCategory);
  }
  CLoadSection(const CLoadSection&) = delete;
  CLoadSection& operator=(const CLoadSection&) = delete;

 private:
  const char* m_Name;
};

bool IsWholeFile(const CChunkFileRef* ref) {
  return ref != nullptr && ref->GetChunkIndex() < 0;
}

}  // namespace

CTexture::CTexture() {
  std::memset(m_Name, 0, sizeof(m_Name));
  m_Flags = 64;
}

CTexture::~CTexture() {
  Release();
}

void CTexture::Release() {
  m_ExtraBlock.reset();
  ReleaseBitmaps();
  m_FileRef = CChunkFileRef();
}

void CTexture::ReleaseBitmaps() {
  ReleaseTextureBitmap(m_Bitmap);
  if (m_Cubemap) {
    for (CTextureBitmap*& face : m_Cubemap->m_Faces) ReleaseTextureBitmap(face);
    m_Cubemap.reset();
  }
}

void CTexture::SetExtraBlock(std::unique_ptr<CKeyTrack> track) {
  m_ExtraBlock = std::move(track);
}

void CTexture::SetName(const char* name) {
  std::memset(m_Name, 0, sizeof(m_Name));
  const char* text = name != nullptr && name[0] != '\0' ? name : "NoName";
  std::strncpy(m_Name, text, kTextureNameBytes - 1);
}

bool CTexture::TakeReference(const CChunkFileRef* ref) {
  if (ref != nullptr && ref->IsSet()) {
    m_FileRef = *ref;
    return true;
  }
  return m_FileRef.IsSet();
}

// --- flags

void CTexture::SetFlags(uint32_t textureClass, uint8_t alphaReference, uint8_t option, bool twoSided) {
  m_Option = (m_Option & ~0xFFu) | option;
  m_RenderWord = (m_RenderWord & ~uint32_t(kRenderAlphaRefMask | kRenderClassMask)) | alphaReference;
  // Class 2 blends by alpha: without alpha it keeps no class.
  if (!(textureClass == 0x200 && (m_RenderWord & kRenderHasAlpha) == 0)) {
    m_RenderWord |= textureClass & kRenderClassMask;
  }
  if (twoSided) {
    m_Flags |= kTextureTwoSided;
  } else {
    m_Flags &= ~uint32_t(kTextureTwoSided);
  }
  UpdateDerivedFlags();
}

uint32_t CTexture::UpdateDerivedFlags() {
  const bool alpha = m_Bitmap != nullptr && m_Bitmap->HasAlpha();
  uint32_t textureClass = (m_RenderWord & kRenderClassMask) >> 8;
  if (textureClass == 0) textureClass = 1;
  m_RenderWord &=
      ~uint32_t(kRenderHasAlpha | kRenderBlend | kRenderClass3 | kRenderDepthWrite | kRenderEnvironment);
  if (alpha) {
    m_RenderWord |= kRenderHasAlpha;
  } else {
    m_RenderWord &= ~uint32_t(kRenderAlphaRefMask);
  }
  if ((alpha && (textureClass == 2 || textureClass == 3)) || (m_Flags & kTextureBlendModeMask) != 0) {
    m_RenderWord |= kRenderBlend;
  }
  if (textureClass == 3) m_RenderWord |= kRenderClass3;
  if (textureClass != 2 && textureClass != 3) m_RenderWord |= kRenderDepthWrite;
  if (textureClass == 4) m_EnvironmentValue = -1.0f;
  if (textureClass == 4 || m_EnvironmentValue > 0.0f) m_RenderWord |= kRenderEnvironment;
  return m_RenderWord & kRenderClassMask;
}

void CTexture::SetEnvironmentValue(float value) {
  const bool class4 = (m_RenderWord & kRenderClassMask) == 0x400;
  m_EnvironmentValue = class4 ? -1.0f : value;
  if (class4 || value > 0.0f) {
    m_RenderWord |= kRenderEnvironment;
  } else {
    m_RenderWord &= ~uint32_t(kRenderEnvironment);
  }
}

// --- creation and lookup

void CTexture::Create(const void* pixels, uint32_t bytesPerTexel, uint32_t width, uint32_t height,
                      uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                      uint32_t flags, const char* name, bool copy) {
  ReleaseBitmaps();
  m_Flags = flags & ~0x81ffu;
  m_Version = kTextureFileVersion;
  SetName(name);
  auto bitmap = std::make_unique<CTextureBitmap>();
  bitmap->AddRef();
  bitmap->Init(pixels, bytesPerTexel, width, height, redMask, greenMask, blueMask, alphaMask, flags, copy);
  m_Bitmap = bitmap.release();
  m_Flags &= ~uint32_t(kTextureRequestMask);
  if ((m_RenderWord & kRenderHasAlpha) != 0) SetFlags(0x300, 0, 0, (m_Flags & kTextureTwoSided) != 0);
  UpdateDerivedFlags();
}

uint32_t& CTexture::SamplePixel(uint32_t& colour, float u, float v, int32_t level) {
  if (m_Bitmap == nullptr || (!m_Bitmap->HasTexels() && m_Bitmap->GetDeviceTexture() == nullptr)) {
    LoadFromFile(nullptr, true);
  }
  if (m_Bitmap == nullptr) {
    colour = 0xFFFFFFFFu;
    return colour;
  }
  return m_Bitmap->GetPixelColor(colour, u, v, level, m_Flags);
}

// --- loading

bool CTexture::LoadFromFile(const CChunkFileRef* ref, bool decode) {
  const CSettingsData* settings = GetSettingsData();
  const bool drop = settings != nullptr && settings->m_TextureDetail != 1.0f;
  if ((m_Flags & kTextureFromTarga) != 0) return LoadTarga(ref, m_Flags & ~0x80u);
  if ((m_Flags & kTextureFromBitmapFile) != 0) return LoadBitmapFile(ref, m_Flags & ~0x80u);
  if (ref != nullptr) ReleaseBitmaps();
  if (ref != nullptr && ref->IsSet()) {
    m_FileRef = *ref;
    if (settings != nullptr && settings->m_TextureMode == 1) decode = false;
  } else if (!m_FileRef.IsSet()) {
    return false;
  }
  uint32_t size = 0;
  uint8_t* data;
  {
    CLoadSection section("LoadTexture:File", IsWholeFile(&m_FileRef));
    data = m_FileRef.Read(&size);
  }
  if (data == nullptr) return false;
  ReadHeader(&m_FileRef, data, size, drop, decode);
  ReleaseFileBuffer(data);
  m_Flags &= ~uint32_t(kTextureFromTarga | kTextureFromBitmapFile);
  return true;
}

void CTexture::ReadHeader(const CChunkFileRef* ref, const uint8_t* data, size_t size, bool dropLargestLevel,
                          bool decode) {
  m_ExtraBlock.reset();
  // The texture remembers where its pixels came from, so that pixels freed
  // after upload can be read again.
  if (ref != nullptr && ref->IsSet() && ref != &m_FileRef) m_FileRef = *ref;
  bytefields::Cursor in(data, data != nullptr ? size : 0);
  const uint16_t version = in.U16();
  if (!in.Ok()) {
    plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
  } else if (version > kTextureFileVersion) {
    const std::string file = ref != nullptr && ref->IsSet() ? ref->GetFileName() : m_FileRef.GetFileName();
    const std::string text = "Texture Version is too new for this build: '" + file + "' (version " +
                             std::to_string(version) + ")!";
    plat::dialog::MessageBox(nullptr, text.c_str(), "Version Waring", plat::dialog::MB_OK);
  } else if (version == 4103 || version == 4102) {
    size_t position = in.Position();
    if (version == 4103) {
      const uint32_t cube = in.U32();
      position = in.Position();
      if (in.Ok() && cube != 0) {
        if (!m_Cubemap) m_Cubemap = std::make_unique<CCubemap>();
        for (CTextureBitmap*& face : m_Cubemap->m_Faces) {
          position =
              position != 0 ? ReadBitmapBlock(face, ref, data, size, position, dropLargestLevel, decode) : 0;
        }
      }
    }
    if (position != 0) {
      CLoadSection section("LoadTexture:Header", IsWholeFile(ref));
      position = ReadDescription(data, size, position);
    }
    if (position != 0) {
      ReadBitmapBlock(m_Bitmap, ref, data, size, position, dropLargestLevel, decode);
    } else {
      plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
    }
  } else {
    ReadOldFormat(ref, data, size, dropLargestLevel, decode);
  }
  m_Flags &= ~uint32_t(kTextureRequestMask);
  m_Version = kTextureFileVersion;
  UpdateDerivedFlags();
}

size_t CTexture::ReadDescription(const uint8_t* data, size_t size, size_t position) {
  bytefields::Cursor in(data, size, position);
  char name[kTextureNameBytes];
  if (!in.Bytes(name, sizeof(name))) return 0;
  name[kTextureNameBytes - 1] = '\0';
  const uint32_t flags = in.U32();
  const uint32_t renderWord = in.U32();
  const uint32_t carried1 = in.U32();
  const uint32_t option = in.U32();
  const float environment = in.F32();
  const uint32_t carried2 = in.U32();
  const uint32_t marker = in.U32();
  if (!in.Ok()) return 0;
  std::memcpy(m_Name, name, sizeof(m_Name));
  m_Flags = flags;
  m_RenderWord = renderWord;
  m_CarriedWord1 = carried1;
  m_Option = option;
  m_EnvironmentValue = environment;
  m_CarriedWord2 = carried2;
  if (marker != 0) {
    auto track = std::make_unique<CKeyTrack>();
    const size_t used = track->Read(in.Here(), in.Left());
    if (used == 0) return 0;
    in.Skip(used);
    m_ExtraBlock = std::move(track);
  }
  return in.Position();
}

size_t CTexture::ReadBitmapBlock(CTextureBitmap*& slot, const CChunkFileRef* ref, const uint8_t* data,
                                 size_t size, size_t position, bool dropLargestLevel, bool decode) {
  if (slot != nullptr) {
    const uint32_t oldKey = slot->GetKey();
    const bool listed = TextureBitmapDatabase::Find(oldKey) == slot;
    const size_t next = slot->ReadBlock(ref, data, size, position, dropLargestLevel, decode);
    // The database must not keep the bitmap under a key its texels no
    // longer have.
    if (listed && slot->GetKey() != oldKey) {
      TextureBitmapDatabase::Remove(oldKey, slot);
      if (slot->GetKey() != 0) TextureBitmapDatabase::Insert(slot->GetKey(), slot);
    }
    return next;
  }
  bytefields::Cursor head(data, size, position);
  const uint32_t key = head.U32();
  head.U32();
  const uint32_t length = head.U32();
  if (!head.Ok() || length > head.Left()) {
    plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
    return 0;
  }
  if (key != 0) {
    if (CTextureBitmap* shared = TextureBitmapDatabase::Find(key)) {
      shared->AddRef();
      slot = shared;
      return head.Position() + length;
    }
  }
  auto bitmap = std::make_unique<CTextureBitmap>();
  bitmap->AddRef();
  size_t next;
  {
    CLoadSection section("LoadTexture:Bitmap", IsWholeFile(ref));
    next = bitmap->ReadBlock(ref, data, size, position, dropLargestLevel, decode);
  }
  // A block that gave no usable description is not offered to others.
  // Nor one whose texels were asked for and did not decode.
  const bool usable = bitmap->GetDesc().m_BytesPerTexel != 0 && (!decode || bitmap->HasTexels());
  slot = bitmap.release();
  if (key != 0 && usable) TextureBitmapDatabase::Insert(key, slot);
  return next;
}

void CTexture::ReadOldFormat(const CChunkFileRef* ref, const uint8_t* data, size_t size,
                             bool dropLargestLevel, bool decode) {
  bytefields::Cursor in(data, size);
  const uint16_t version = in.U16();
  uint16_t code = in.U16();
  if (version < 4099) code = 4096;
  if (version != 0 && version != 4097 && version != 4098 && version != 4099 && version != 4100 &&
      version != 4101) {
    plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
    return;
  }
  if (version == 4101 && in.U32() != 0) {
    auto track = std::make_unique<CKeyTrack>();
    const size_t used = in.Ok() ? track->Read(in.Here(), in.Left()) : 0;
    if (used == 0) {
      plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
      return;
    }
    in.Skip(used);
    m_ExtraBlock = std::move(track);
  }
  if (version == 4100 || version == 4101) {
    m_RenderWord = in.U32();
    m_CarriedWord1 = in.U32();
    m_Option = in.U32();
  }
  if (version >= 4098) {
    m_EnvironmentValue = in.F32();
    m_CarriedWord2 = in.U32();
    // A string of the old tools, not used any more.
    while (in.Ok() && in.U8() != 0) {
    }
  }
  uint32_t record[35];
  for (uint32_t& w : record) w = in.U32();
  if (!in.Ok()) {
    plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
    return;
  }
  std::memcpy(m_Name, record, kTextureNameBytes);
  m_Name[kTextureNameBytes - 1] = '\0';
  m_Flags = record[25];

  if (m_Bitmap == nullptr) {
    auto bitmap = std::make_unique<CTextureBitmap>();
    bitmap->AddRef();
    m_Bitmap = bitmap.release();
  }
  TextureBitmapDesc& d = m_Bitmap->GetDesc();
  d = TextureBitmapDesc{};
  d.m_Width = record[17];
  d.m_Height = record[18];
  d.m_BytesPerTexel = record[19];
  d.m_RedMask = record[21];
  d.m_GreenMask = record[22];
  d.m_BlueMask = record[23];
  d.m_AlphaMask = record[24];
  d.m_Flags = m_Flags & 0x5ffu;
  d.m_Log2Width = int32_t(record[28]);
  d.m_Log2Height = int32_t(record[29]);
  d.m_LevelCount = record[30];
  d.m_Level0Size = record[31];
  d.m_TotalSize = record[32];
  m_Bitmap->SetTexels({}, {});
  m_Bitmap->SetKey(0);
  bool decoded = false;
  if (!CTextureBitmap::IsDescriptionConsistent(d)) {
    plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
    d = TextureBitmapDesc{};
  } else if (decode) {
    m_Bitmap->SetCompression(code);
    decoded = m_Bitmap->Decode(ref, data, in.Position(), size, dropLargestLevel);
  }
  if (!decoded) {
    m_Bitmap->SetTexels({}, {});
    d.m_Flags |= kBitmapNoTexels;
  }
  if ((m_RenderWord & kRenderClassMask) == 0) {
    m_RenderWord = (m_RenderWord & ~uint32_t(kRenderAlphaRefMask)) | 0x100 | 0x1E;
    if (m_Bitmap->HasAlpha()) m_Flags |= kTextureTwoSided;
  }
}

// --- writing

void CTexture::Write(std::vector<uint8_t>& out, int32_t kind) const {
  bytefields::PutU16(out, kTextureFileVersion);
  bytefields::PutU32(out, m_Cubemap ? 1u : 0u);
  if (m_Cubemap) {
    for (const CTextureBitmap* face : m_Cubemap->m_Faces) {
      if (face != nullptr) {
        face->WriteBlock(out, kind);
      } else {
        CTextureBitmap().WriteBlock(out, kind);
      }
    }
  }
  // The bytes after the terminator are written as 0.
  char name[kTextureNameBytes] = {};
  std::memcpy(name, m_Name, strnlen(m_Name, kTextureNameBytes - 1));
  bytefields::PutBytes(out, name, sizeof(name));
  bytefields::PutU32(out, m_Flags);
  bytefields::PutU32(out, m_RenderWord);
  bytefields::PutU32(out, m_CarriedWord1);
  bytefields::PutU32(out, m_Option);
  bytefields::PutF32(out, m_EnvironmentValue);
  bytefields::PutU32(out, m_CarriedWord2);
  bytefields::PutU32(out, m_ExtraBlock ? 1u : 0u);
  if (m_ExtraBlock) m_ExtraBlock->Write(out);
  if (m_Bitmap != nullptr) {
    m_Bitmap->WriteBlock(out, kind);
  } else {
    CTextureBitmap().WriteBlock(out, kind);
  }
}

bool CTexture::SaveToFile(const char* path, int32_t kind) const {
  if (path == nullptr) return false;
  std::vector<uint8_t> image;
  Write(image, kind);
  // The image is built beside the old file and renamed over it, so a failed
  // save leaves the old file whole.
  return WriteFileChecked(path, image.data(), uint32_t(image.size()), 0, true, true);
}
