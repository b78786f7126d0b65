#pragma once
// The game world's table of data files. Subsystems register the paths they
// need once, keep the small index that registration answers, and ask for the
// object by index; objects load on first use and stay until the world
// unloads them. A path with a "*" in its file name stands for a numbered
// family of files (fire1.wav, fire2.wav, ...) and yields a list of objects.
//
// Paths are normalised before use: "\" becomes "/" and A-Z become small
// letters, so every spelling of a file meets in one record; the files
// themselves are found whatever their letter case on disk.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Resource type ids, from the extension after the last ".".
enum ResourceType : uint32_t {
  kResourceNull = 0,
  kResourceMesh = 1,
  kResourceTex = 2,
  kResourceTga = 3,
  kResourceCreatureConst = 4,
  kResourceVehicleConst = 5,
  kResourceWav = 6,
  kResourcePsys = 7,
  kResourceOgg = 8,
  kResourceTypeCount = 9,
};

inline constexpr uint32_t kResourceTypeMask = 0xFFFF;
inline constexpr uint32_t kResourceWildcard = 0x10000;
inline constexpr uint32_t kResourcePersistent = 0x20000;

// The longest path the table takes (one less than the classic path buffer).
inline constexpr size_t kMaxResourcePath = 259;

struct CResourceRecord {
  uint32_t m_Flags = 0;
  int32_t m_Index = -1;
  // The loaded object of a single record, null when nothing is loaded.
  void* m_Object = nullptr;
  // The objects of a loaded wildcard record, in ascending file number; an
  // entry is null when that file failed to load.
  std::unique_ptr<std::vector<void*>> m_List;
  std::string m_Path;

  uint32_t GetType() const { return m_Flags & kResourceTypeMask; }
  bool IsWildcard() const { return (m_Flags & kResourceWildcard) != 0; }
  bool IsLoaded() const { return m_Object != nullptr || m_List != nullptr; }
};

class CResourceTable {
 public:
  CResourceTable();
  // Unloads everything, then frees the one-file read cache's buffer.
  ~CResourceTable();
  CResourceTable(const CResourceTable&) = delete;
  CResourceTable& operator=(const CResourceTable&) = delete;

  // The record's index, registering the path when it is new and its file
  // exists (a missing ".tga" whose ".tex" exists counts as existing); -1 for
  // a null path, a path that is too long or a file that does not exist.
  int32_t Register(const char* path);
  // Get (Register (path)).
  void* Load(const char* path);
  // The object, loading it on demand (the first object of a wildcard
  // record); null out of range or when the load failed (the next call tries
  // again).
  void* Get(int32_t index);
  // 0 when nothing is loaded, the list length for a wildcard record, else 1;
  // loads on demand.
  uint32_t GetCount(int32_t index);
  // The first element of an array of object pointers (the record's own slot
  // for a single object), null when nothing is loaded; loads on demand.
  void** GetArray(int32_t index);
  // The normalised path; null out of range.
  const char* GetPath(int32_t index) const;
  // The resource type id; 0 out of range.
  uint32_t GetType(int32_t index) const;
  bool IsLoaded(int32_t index) const;
  bool IsPersistent(int32_t index) const;
  // Marks a record to stay loaded when the others are unloaded; out of range
  // does nothing.
  void SetPersistent(int32_t index, bool persistent);
  uint32_t GetNumRecords() const { return static_cast<uint32_t>(m_Records.size()); }

  void Unload(int32_t index);
  // Unloads every record that is not persistent; records and indices stay.
  void Mininuke();
  // Unloads every record and forgets them all.
  void Clear();

  // "\" to "/" and A-Z to a-z, nothing else.
  static std::string NormalisePath(const char* path);
  // The type id of a path's extension (after its last "."), 0 when none.
  static uint32_t GetTypeFromPath(const std::string& path);

 private:
  static void NormaliseInto(const char* path, std::string& out);
  CResourceRecord* GetRecord(int32_t index) const;
  bool LoadRecord(CResourceRecord& record);
  void UnloadRecord(CResourceRecord& record);

  std::unordered_map<std::string, int32_t> m_PathMap;
  std::vector<std::unique_ptr<CResourceRecord>> m_Records;
  // The normalised form of the path being registered.
  std::string m_KeyScratch;
};

// One found file of a numbered family.
struct CNumberedFile {
  std::string m_Path;
  uint64_t m_Number = 0;
};

// The files that a pattern with one "*" in its file name matches where the
// "*" stands for decimal digits only, in ascending number order.
std::vector<CNumberedFile> ExpandNumberedFiles(const char* pattern);

// Loads a file as the given resource type; null on failure (and for a type
// whose loader is not registered).
void* LoadResourceByType(const char* path, uint32_t type);
// Frees through the type's loader; std::free for a type without one.
void UnloadResourceByType(void* object, uint32_t type);

// Loading and freeing one resource type. The libraries that know a type
// (meshes, textures, sounds, physics constants) register theirs at start-up;
// the table itself only knows parameter files ("PSYS").
struct ResourceLoader {
  void* (*load)(const char* path) = nullptr;
  void (*unload)(void* object) = nullptr;
};
void RegisterResourceLoader(uint32_t type, const ResourceLoader& loader);
bool HasResourceLoader(uint32_t type);

// What the loaders share of the user's settings: texture detail (1 without
// settings, held to 0..1) and what follows from it, and the sound quality
// (0 without settings).
float GetTextureDetail();
int32_t GetMipLevelsToDrop();
bool IsTextureDetailReduced();
float GetSoundQuality();
// The path with its last count characters replaced by the tail.
std::string ReplaceTail(const std::string& path, size_t count, const char* tail);

// A parameter text read whole into a private buffer (the reader may read
// further files through the one-file cache) as a value of the definition;
// and its release through the type registered under the name.
class CParamDef;
void* LoadParamResource(const char* path, CParamDef* definition);
// What is wrong with a parameter file's text that its reader would pass over
// quietly (empty, not text, cut inside a block, no key at all); null when
// nothing is.
const char* DescribeDamagedParamText(std::string_view text);
void ReleaseParamResource(void* object, const char* typeName);

// A found entry of a folder scan: what the system's find record holds, with
// the full path in place of the name.
struct CFindRecord {
  uint32_t m_Attributes = 0;  // 0x10 folder, 0x80 plain file
  uint64_t m_CreationTime = 0;
  uint64_t m_LastAccessTime = 0;
  uint64_t m_LastWriteTime = 0;  // 100-ns intervals since 1601
  uint64_t m_Size = 0;
  std::string m_Path;
};

inline constexpr uint32_t kFindAttributeDirectory = 0x10;
inline constexpr uint32_t kFindAttributeNormal = 0x80;

// Every entry (files and folders) of the folder that matches the pattern,
// appended as folder + "/" + name, and with recursive the same for every
// subfolder whose name does not begin with ".". Within one folder the names
// come in case-insensitive order, so the result is the same on every machine.
void ScanDirectory(const char* folder, const char* pattern, std::vector<std::string>& out, bool recursive);
void ScanDirectoryFindData(const char* folder, const char* pattern, std::vector<CFindRecord>& out,
                           bool recursive);
// ScanDirectory, then the whole list sorted by a case-insensitive comparison
// of the paths.
void ScanDirectorySorted(const char* folder, const char* pattern, std::vector<std::string>& out,
                         bool recursive);

// The current resource table: the one set here (by a program without a
// world), else the core host's (CoreHost.h; the world's); null without both.
CResourceTable* GetResourceTable();
void SetResourceTable(CResourceTable* table);
