/*
 * Keeps data files in records that are found by normalised path and then addressed by index.
 * Register turns a path into an index without loading; Get, GetCount and GetArray go through
 * LoadRecord, which loads on first use by way of LoadResourceByType and, for a "*" path,
 * ExpandNumberedFiles. Type 7 is read and released here as parameter text, while the other types
 * go through the functions in s_Loaders, so those must be registered before the first load of
 * their type. The folder scans share one recursive walk and need no table.
 */
#include "core/resources/ResourceTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/CoreHost.h"
#include "core/diag/DebugLog.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"
#include "core/settings/Settings.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"

namespace {

// Not owned: SetResourceTable stores it, and the destructor of that same table takes it out again.
// While it is null, GetResourceTable falls back to the core host.
CResourceTable* s_ResourceTable = nullptr;

// Extensions by type id; id 0 ("NULL") never matches a real extension.
constexpr const char* kTypeNames[] = {"NULL", "MESH", "TEX", "TGA", "CCONST", "VCONST", "WAV", "PSYS", "OGG"};

// A data tree is never this deep; a loop of folder links stops here.
constexpr int kMaxScanDepth = 32;

bool HasWildcard(const std::string& path) {
  return path.find('*') != std::string::npos;
}

// Whether FindFirstFile would find anything for the path: the entry itself,
// or for a pattern any matching entry.
bool FindsAnything(const std::string& path) {
  if (HasWildcard(path)) return !plat::fs::FindFiles(path).empty();
  return plat::fs::Exists(path);
}

}  // namespace

// The count must not exceed the path's length: the subtraction is unsigned and would wrap, which
// leaves the whole path in place with the tail added. ReplaceTail("a.tga", 3, "tex") keeps "a."
// and gives "a.tex".
std::string ReplaceTail(const std::string& path, size_t count, const char* tail) {
  return path.substr(0, path.size() - count) + tail;
}

// Texture detail and sound quality of the user's settings; full texture
// detail and plain sounds while there are no settings.
float GetTextureDetail() {
  const CSettingsData* data = GetSettingsData();
  float detail = data != nullptr ? data->m_TextureDetail : 1.0f;
  // A damaged settings file must not make the mip count below undefined.
  if (!(detail >= 0.0f)) detail = 0.0f;
  if (detail > 1.0f) detail = 1.0f;
  return detail;
}

float GetSoundQuality() {
  const CSettings* settings = GetSettings();
  return settings != nullptr ? settings->GetAudio().m_SoundQuality : 0.0f;
}

// Types 4, 5 and 7: a parameter text read whole into a private buffer (the
// reader may read further files through the one-file cache).
void* LoadParamResource(const char* path, CParamDef* definition) {
  // A file that cannot be opened or sized is reported and still handed to ReadParamText, with a
  // null text, so the manager decides what the caller gets. Only a missing manager or definition
  // returns null straight from here.
  CParamManager* manager = GetParamManager();
  if (manager == nullptr || definition == nullptr) return nullptr;
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(path);
    return manager->ReadParamText(definition, nullptr, false);
  }
  int64_t size = file.Size();
  if (size < 0) {
    ReportLoadError(path);
    return manager->ReadParamText(definition, nullptr, false);
  }
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = size != 0 ? file.Read(text.data(), text.size()) : 0;
  // After a short read the zero bytes behind the data are cut off, so the checks below see only
  // what came from the file.
  text.resize(got);
  file.Close();
  // What the reader cannot tell from a short or odd text: the file is named
  // with what is wrong, and the record keeps the defaults it does not read.
  if (const char* problem = DescribeDamagedParamText(text)) {
    DebugPrintf("CParamManager: '%s' %s; what it does not give keeps its default.\n", path, problem);
  } else if (!ParamTextIsOfType(definition, text.c_str())) {
    // The reader takes nothing from a text of another type: the resource
    // does not load, and the line says why.
    DebugPrintf(
        "CParamManager: '%s' is damaged or of another kind (it does not start with '%s'); it does "
        "not load.\n",
        path, definition->GetTypeName());
  }
  return manager->ReadParamText(definition, text.c_str(), false);
}

// The first problem found wins, in the order empty, non-text byte, stray "}", open block, no "=".
// Bytes from 0x80 up pass as text, which the cast to unsigned char ensures where char is signed.
const char* DescribeDamagedParamText(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "is empty";
  int depth = 0;
  bool negative = false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') return "holds bytes that are not text";
    if (c == '{') ++depth;
    // The flag remembers a dip below zero that the final depth can hide: "} {" goes to -1 and back
    // to 0, yet it closes a block before opening one.
    if (c == '}' && --depth < 0) negative = true;
  }
  if (negative) return "closes a block it never opened";
  if (depth > 0) return "ends inside a block: it is cut short";
  if (text.find('=') == std::string_view::npos) return "holds no key = value line";
  return nullptr;
}

void ReleaseParamResource(void* object, const char* typeName) {
  CParamDef* type = FindParamType(typeName);
  if (type != nullptr) {
    // The address is that of the local parameter, so whatever is written through it does not reach
    // the caller, whose own pointer must be dropped.
    type->ReleaseParamValue(&object);
  } else {
    // The parameter manager is gone (it goes before the table at shutdown):
    // the block can still be freed, what it owns cannot be released.
    std::free(object);
  }
}

namespace {

// The entries of one folder in case-insensitive name order.
std::vector<plat::fs::FindData> FindSorted(const std::string& pattern) {
  std::vector<plat::fs::FindData> found = plat::fs::FindFiles(pattern);
  std::stable_sort(found.begin(), found.end(), [](const plat::fs::FindData& a, const plat::fs::FindData& b) {
    int c = plat::fs::CompareNoCase(a.name, b.name);
    // Names that differ only in case, such as "Fire1" and "fire1", are ordered by their exact
    // bytes; otherwise they would stay in the order the file system listed them.
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return found;
}

// Either kind of separator at the end is accepted as it is. A null or empty folder becomes "/".
std::string FolderWithSeparator(const char* folder) {
  std::string out = folder != nullptr ? folder : "";
  if (out.empty() || (out.back() != '/' && out.back() != '\\')) out += '/';
  return out;
}

template <typename Visit>
void Walk(const std::string& folder, const char* pattern, bool recursive, int depth, const Visit& visit) {
  // Matches of this folder are visited before any subfolder is entered. A folder whose own name
  // matches is visited as an entry here and, in a recursive walk, entered below as well.
  for (const plat::fs::FindData& entry : FindSorted(folder + pattern)) visit(folder, entry);
  if (!recursive) return;
  if (depth >= kMaxScanDepth) {
    DebugPrintf("ScanDirectory: %s is nested too deeply, not scanned further\n", folder.c_str());
    return;
  }
  // A second listing with "*" is needed because subfolders seldom match a pattern such as "*.wav"
  // but may hold files that do.
  for (const plat::fs::FindData& entry : FindSorted(folder + "*")) {
    // Skipping names that begin with "." also leaves out "." and "..", which would lead the walk
    // back into the same folder or its parent.
    if (!entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
    Walk(folder + entry.name + "/", pattern, true, depth + 1, visit);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CResourceTable

CResourceTable::CResourceTable() = default;

CResourceTable::~CResourceTable() {
  // Objects are unloaded while s_ResourceTable still points here, so an unload function that asks
  // for the current table still finds this one.
  Clear();
  FreeReadCacheBuffer();
  if (s_ResourceTable == this) s_ResourceTable = nullptr;
}

std::string CResourceTable::NormalisePath(const char* path) {
  std::string out;
  NormaliseInto(path, out);
  return out;
}

// Writes into the caller's string so that its storage can be reused from call to call. A null path
// gives an empty string, and bytes outside A-Z and "\" stay as they are, whatever the locale.
void CResourceTable::NormaliseInto(const char* path, std::string& out) {
  out.assign(path != nullptr ? path : "");
  for (char& c : out) {
    if (c == '\\')
      c = '/';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
  }
}

uint32_t CResourceTable::GetTypeFromPath(const std::string& path) {
  // The last dot of the whole path counts, even one in a folder name: "a.b/c" gives the extension
  // "b/c", which matches no type, while "data/fire.wav" gives "wav" and so type 6.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return kResourceNull;
  std::string_view extension(path.c_str() + dot + 1);
  for (uint32_t id = 1; id < std::size(kTypeNames); ++id) {
    if (plat::fs::CompareNoCase(extension, kTypeNames[id]) == 0 &&
        extension.size() == std::strlen(kTypeNames[id])) {
      return id;
    }
  }
  return kResourceNull;
}

int32_t CResourceTable::Register(const char* path) {
  if (path == nullptr) return -1;
  size_t length = std::strlen(path);
  if (length > kMaxResourcePath) {
    // A cut path would name another file; such a path names none.
    DebugPrintf("CResourceTable: Path too long (%u characters): %.60s...\n", static_cast<unsigned>(length),
                path);
    return -1;
  }
  // A known path is looked up in a kept string: the effects register their
  // files as they start, over and over.
  NormaliseInto(path, m_KeyScratch);
  auto found = m_PathMap.find(m_KeyScratch);
  // A known path returns before the disk is asked, so its index holds even when the file has since
  // gone. Paths that fail are not remembered and are looked for again at each call.
  if (found != m_PathMap.end()) return found->second;
  std::string key = m_KeyScratch;

  if (!FindsAnything(key)) {
    if (key.find(".tga") == std::string::npos || key.size() < 3) return -1;
    // Only the existence test uses the ".tex" name. The record keeps the ".tga" path and type 3,
    // and the loader of that type is given the ".tga" path.
    if (!FindsAnything(ReplaceTail(key, 3, "tex"))) return -1;
  }

  auto record = std::make_unique<CResourceRecord>();
  record->m_Flags = GetTypeFromPath(key);
  // The type sits in the low 16 bits and the flags above them, so "fire*.wav" gets 0x10006.
  if (HasWildcard(key)) record->m_Flags |= kResourceWildcard;
  // The index is the record's position in m_Records, so records may not be removed singly or
  // reordered; only Clear drops them, all at once.
  record->m_Index = static_cast<int32_t>(m_Records.size());
  record->m_Path = key;
  int32_t index = record->m_Index;
  m_Records.push_back(std::move(record));
  m_PathMap.emplace(std::move(key), index);
  return index;
}

void* CResourceTable::Load(const char* path) {
  return Get(Register(path));
}

CResourceRecord* CResourceTable::GetRecord(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Records.size()) return nullptr;
  return m_Records[static_cast<size_t>(index)].get();
}

// The reference stays valid even if a loader registers further paths: growing m_Records moves the
// owning pointers, not the records.
bool CResourceTable::LoadRecord(CResourceRecord& record) {
  if (record.IsLoaded()) return true;
  if (!record.IsWildcard()) {
    record.m_Object = LoadResourceByType(record.m_Path.c_str(), record.GetType());
    return record.m_Object != nullptr;
  }
  std::vector<CNumberedFile> files = ExpandNumberedFiles(record.m_Path.c_str());
  // A pattern without files leaves the record unloaded, so the next request searches the disk
  // again. Once one file is found the record counts as loaded, even if each entry came back null,
  // and failed entries are not retried until it is unloaded.
  if (files.empty()) return false;
  auto list = std::make_unique<std::vector<void*>>();
  list->reserve(files.size());
  for (const CNumberedFile& file : files)
    list->push_back(LoadResourceByType(file.m_Path.c_str(), record.GetType()));
  record.m_List = std::move(list);
  return true;
}

void CResourceTable::UnloadRecord(CResourceRecord& record) {
  if (record.m_List != nullptr) {
    // Null entries of files that failed to load are passed on too, so an unload function must
    // accept null for types used with "*" paths.
    for (void* object : *record.m_List) UnloadResourceByType(object, record.GetType());
    record.m_List.reset();
  }
  if (record.m_Object != nullptr) {
    UnloadResourceByType(record.m_Object, record.GetType());
    record.m_Object = nullptr;
  }
}

void* CResourceTable::Get(int32_t index) {
  CResourceRecord* record = GetRecord(index);
  if (record == nullptr || !LoadRecord(*record)) return nullptr;
  // The first entry can be null although the record is loaded, namely when the lowest-numbered
  // file failed.
  if (record->m_List != nullptr) return record->m_List->empty() ? nullptr : record->m_List->front();
  return record->m_Object;
}

uint32_t CResourceTable::GetCount(int32_t index) {
  CResourceRecord* record = GetRecord(index);
  if (record == nullptr || !LoadRecord(*record)) return 0;
  // Failed files count as well: three matches of which one did not load still give 3, and the
  // array holds a null in that place.
  if (record->m_List != nullptr) return static_cast<uint32_t>(record->m_List->size());
  return 1;
}

// The pointer leads into the record itself or into its list. Unloading empties the slot or frees
// the list, so callers must fetch the array again afterwards.
void** CResourceTable::GetArray(int32_t index) {
  CResourceRecord* record = GetRecord(index);
  if (record == nullptr || !LoadRecord(*record)) return nullptr;
  if (record->m_List != nullptr) return record->m_List->data();
  return &record->m_Object;
}

const char* CResourceTable::GetPath(int32_t index) const {
  CResourceRecord* record = GetRecord(index);
  return record != nullptr ? record->m_Path.c_str() : nullptr;
}

uint32_t CResourceTable::GetType(int32_t index) const {
  CResourceRecord* record = GetRecord(index);
  return record != nullptr ? record->GetType() : kResourceNull;
}

bool CResourceTable::IsLoaded(int32_t index) const {
  CResourceRecord* record = GetRecord(index);
  return record != nullptr && record->IsLoaded();
}

bool CResourceTable::IsPersistent(int32_t index) const {
  CResourceRecord* record = GetRecord(index);
  return record != nullptr && (record->m_Flags & kResourcePersistent) != 0;
}

void CResourceTable::SetPersistent(int32_t index, bool persistent) {
  CResourceRecord* record = GetRecord(index);
  if (record == nullptr) return;
  if (persistent)
    record->m_Flags |= kResourcePersistent;
  else
    record->m_Flags &= ~kResourcePersistent;
}

void CResourceTable::Unload(int32_t index) {
  CResourceRecord* record = GetRecord(index);
  if (record != nullptr) UnloadRecord(*record);
}

// The persistent flag is honoured only here; Unload and Clear take persistent records too.
void CResourceTable::Mininuke() {
  for (auto& record : m_Records) {
    if ((record->m_Flags & kResourcePersistent) != 0) {
      DebugPrintf("Mininuke: Skip Object: %s\n", record->m_Path.c_str());
      continue;
    }
    UnloadRecord(*record);
  }
}

// Indices handed out earlier become void, and new registrations count from 0 again, so an old
// index may then name a different file.
void CResourceTable::Clear() {
  for (auto& record : m_Records) UnloadRecord(*record);
  m_Records.clear();
  m_PathMap.clear();
}

// ---------------------------------------------------------------------------
// Loading by type

std::vector<CNumberedFile> ExpandNumberedFiles(const char* pattern) {
  std::vector<CNumberedFile> out;
  if (pattern == nullptr) return out;
  std::string text = pattern;
  size_t slash = text.find_last_of("/\\");
  // The folder keeps its closing separator, because the search gives bare names that are joined to
  // it below.
  std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  size_t star = name.find('*');
  if (star == std::string::npos) return out;
  size_t prefixLength = star;
  size_t suffixLength = name.size() - star - 1;

  // Names come in case-insensitive order, so equal numbers ("fire1" and
  // "fire01") keep one order on every machine.
  for (const plat::fs::FindData& entry : FindSorted(text)) {
    const std::string& found = entry.name;
    // At least one character must stand in for the "*". For "fire*.wav" the least length is 4 + 4
    // + 1 = 9, so "fire.wav" with 8 is passed over, while "fire12.wav" leaves "12".
    if (found.size() < prefixLength + suffixLength + 1) continue;
    std::string middle = found.substr(prefixLength, found.size() - prefixLength - suffixLength);
    bool digits = std::all_of(middle.begin(), middle.end(),
                              [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    if (!digits) continue;
    // Saturating, so an absurdly long number cannot wrap around.
    uint64_t number = 0;
    for (char c : middle) {
      uint64_t digit = static_cast<uint64_t>(c - '0');
      // The test comes before the multiplication. 1844674407370955161 followed by 5 gives exactly
      // UINT64_MAX; followed by 6 it is held there, and further digits leave it there.
      number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
    }
    out.push_back({folder + found, number});
  }
  // Sorting by value puts "fire2" before "fire10", which name order would not. Being stable, it
  // keeps the name order among equal numbers.
  std::stable_sort(out.begin(), out.end(),
                   [](const CNumberedFile& a, const CNumberedFile& b) { return a.m_Number < b.m_Number; });
  return out;
}

namespace {

// Indexed by type id. Entries start with null functions, which means the type cannot be loaded.
ResourceLoader s_Loaders[kResourceTypeCount];

}  // namespace

void RegisterResourceLoader(uint32_t type, const ResourceLoader& loader) {
  // A later registration replaces the earlier one, and objects already loaded are then freed
  // through the new unload function.
  if (type < kResourceTypeCount) s_Loaders[type] = loader;
}

bool HasResourceLoader(uint32_t type) {
  // Tells only of registered functions: type 7 loads without any, so it is not reported here
  // unless someone registers one.
  return type < kResourceTypeCount && s_Loaders[type].load != nullptr;
}

int32_t GetMipLevelsToDrop() {
  // The cast cuts off the fraction, so the result is 0, 1 or 2: detail 0.75 gives 0.5 and drops
  // none, 0.5 drops one, and only 0 drops two.
  return static_cast<int32_t>(2.0f * (1.0f - GetTextureDetail()));
}

bool IsTextureDetailReduced() {
  return GetTextureDetail() < 0.25f;
}

void* LoadResourceByType(const char* path, uint32_t type) {
  if (path == nullptr) return nullptr;
  switch (type) {
    case kResourcePsys:
      return LoadParamResource(path, FindParamType("ParticleSystem"));
    default:
      if (type < kResourceTypeCount && s_Loaders[type].load != nullptr) return s_Loaders[type].load(path);
      return nullptr;
  }
}

void UnloadResourceByType(void* object, uint32_t type) {
  switch (type) {
    case kResourcePsys:
      ReleaseParamResource(object, "ParticleSystem");
      break;
    default:
      if (type < kResourceTypeCount && s_Loaders[type].unload != nullptr) {
        s_Loaders[type].unload(object);
      } else {
        // Objects of a type without an unload function must therefore come from malloc or its kin.
        std::free(object);
      }
      break;
  }
}

// ---------------------------------------------------------------------------
// Folder scans

void ScanDirectory(const char* folder, const char* pattern, std::vector<std::string>& out, bool recursive) {
  if (pattern == nullptr) return;
  // Results are added behind what the list already holds; nothing is cleared.
  Walk(FolderWithSeparator(folder), pattern, recursive, 0,
       [&out](const std::string& at, const plat::fs::FindData& entry) { out.push_back(at + entry.name); });
}

void ScanDirectoryFindData(const char* folder, const char* pattern, std::vector<CFindRecord>& out,
                           bool recursive) {
  if (pattern == nullptr) return;
  Walk(FolderWithSeparator(folder), pattern, recursive, 0,
       [&out](const std::string& at, const plat::fs::FindData& entry) {
         CFindRecord record;
         record.m_Attributes = entry.isDirectory ? kFindAttributeDirectory : kFindAttributeNormal;
         // One write time fills all three fields, so creation and access times carry no
         // information of their own.
         record.m_CreationTime = entry.writeTime;
         record.m_LastAccessTime = entry.writeTime;
         record.m_LastWriteTime = entry.writeTime;
         record.m_Size = entry.size;
         record.m_Path = at + entry.name;
         out.push_back(std::move(record));
       });
}

void ScanDirectorySorted(const char* folder, const char* pattern, std::vector<std::string>& out,
                         bool recursive) {
  ScanDirectory(folder, pattern, out, recursive);
  // The sort covers the whole list, including entries that were there before the call, and it can
  // mix files of a folder with those of its subfolders.
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return plat::fs::CompareNoCase(a, b) < 0;
  });
}

CResourceTable* GetResourceTable() {
  if (s_ResourceTable != nullptr) return s_ResourceTable;
  const CoreHost& host = GetCoreHost();
  return host.resourceTable != nullptr ? host.resourceTable() : nullptr;
}

void SetResourceTable(CResourceTable* table) {
  s_ResourceTable = table;
}
