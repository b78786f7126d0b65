/*
 * Parses annotated shader fragments into tables and joins chosen ones into the text of one vertex
 * program. Loading fills a fragment table and a constant-name table; an id is a position in its
 * table plus one, so ids follow load order and stay valid because the tables only grow. Linking
 * reads those tables and the reserved register range, so both must be in place before it runs. The
 * shared linker becomes visible only once all its files have parsed.
 */
#include "render/device/ShaderLinker.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int32_t kConstantRegisters = 96;

std::unique_ptr<CShaderLinker> g_Linker;

const char* const kFragmentFiles[] = {
    "data/vezuvuriz/dx8/basisskinning.glsl", "data/vezuvuriz/dx8/miscvertex.glsl",
    "data/vezuvuriz/dx8/lighting.glsl",      "data/vezuvuriz/dx8/objectspace.glsl",
    "data/vezuvuriz/dx8/eyespace.glsl",      "data/vezuvuriz/dx8/skinning.glsl",
    "data/vezuvuriz/dx8/spacewarps.glsl",
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Replaces whole-word uses of a name in code.
std::string ReplaceWord(const std::string& code, const std::string& name, const std::string& with) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t found = code.find(name, at);
    if (found == std::string::npos) break;
    const bool before = found > 0 && IsIdentifierChar(code[found - 1]);
    const size_t end = found + name.size();
    const bool after = end < code.size() && IsIdentifierChar(code[end]);
    out.append(code, at, found - at);
    out += before || after ? name : with;
    at = end;
  }
  out.append(code, at, std::string::npos);
  return out;
}

}  // namespace

// Instances count from 0 in list order: if the only fragment using constant 5 is listed twice, (5,
// 0) and (5, 1) have registers and (5, 2) gives -1.
int32_t CLinkedProgram::GetConstantRegister(uint32_t constantId, uint32_t instance) const {
  const auto found = m_Registers.find({constantId, instance});
  return found == m_Registers.end() ? -1 : found->second;
}

// Adding a name only when it is new gives fragments from different files the same id for the same
// constant, which is what lets them share a register in Link.
uint32_t CShaderLinker::InternConstant(const std::string& name) {
  const uint32_t known = FindConstant(name);
  if (known != 0) return known;
  m_ConstantNames.push_back(name);
  return static_cast<uint32_t>(m_ConstantNames.size());
}

bool CShaderLinker::LoadFragments(const char* data, size_t size, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::vector<Fragment> loaded;
  // Runs parallel to the parsed fragments. Names wait here as text, because interning them during
  // the parse would leave constants behind when a later line fails.
  std::vector<std::vector<std::string>> constantNames;
  Fragment* open = nullptr;
  std::istringstream in(std::string(data, size));
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // Files with CRLF line ends give the same code text as files with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = Words(line);
    const bool directive = !words.empty() && words[0][0] == '@';
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Blank lines count as code and are kept inside a fragment; text between fragments is dropped,
    // so it can serve as remarks.
    if (!directive) {
      if (open != nullptr) open->m_Code += line + "\n";
      continue;
    }
    const std::string& what = words[0];
    if (what == "@fragment") {
      if (open != nullptr) return fail(where + "fragment without @end");
      if (words.size() != 2 || !StartsWith(words[1], "f_")) return fail(where + "bad fragment name");
      const std::string& name = words[1];
      // Checks both the fragments of earlier loads and those of this image, which are not in the
      // table yet.
      const bool twice =
          FindFragment(name) != 0 ||
          std::any_of(loaded.begin(), loaded.end(), [&](const Fragment& f) { return f.m_Name == name; });
      if (twice) return fail(where + "fragment " + name + " given twice");
      loaded.push_back({});
      constantNames.push_back({});
      // The pointer goes into a vector that may move when it grows. That is harmless only because
      // a new fragment is refused while another is open, so the pointer is always set afresh after
      // the push.
      open = &loaded.back();
      open->m_Name = name;
    } else if (open == nullptr) {
      return fail(where + what + " outside a fragment");
    } else if (what == "@end") {
      open = nullptr;
    } else if (what == "@reads" || what == "@writes") {
      for (size_t i = 1; i < words.size(); ++i) {
        if (!StartsWith(words[i], "r_")) return fail(where + "value " + words[i] + " must begin with r_");
        (what == "@reads" ? open->m_Reads : open->m_Writes).push_back(words[i]);
      }
    } else if (what == "@constants") {
      for (size_t i = 1; i < words.size(); ++i) {
        if (!StartsWith(words[i], "c_")) return fail(where + "constant " + words[i] + " must begin with c_");
        constantNames.back().push_back(words[i]);
      }
    } else {
      return fail(where + "unknown directive " + what);
    }
  }
  if (open != nullptr) return fail("fragment " + open->m_Name + " without @end");
  // From here nothing can be refused, so the image is added to the tables as a whole.
  for (size_t i = 0; i < loaded.size(); ++i) {
    for (const std::string& name : constantNames[i]) loaded[i].m_Constants.push_back(InternConstant(name));
    m_Fragments.push_back(std::move(loaded[i]));
  }
  return true;
}

uint32_t CShaderLinker::FindFragment(const std::string& name) const {
  for (size_t i = 0; i < m_Fragments.size(); ++i) {
    if (m_Fragments[i].m_Name == name) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

uint32_t CShaderLinker::FindConstant(const std::string& name) const {
  const auto found = std::find(m_ConstantNames.begin(), m_ConstantNames.end(), name);
  return found == m_ConstantNames.end() ? 0 : static_cast<uint32_t>(found - m_ConstantNames.begin() + 1);
}

// The range stays in force for later links too, until this is called again.
void CShaderLinker::ReserveConstants(int32_t first, int32_t last) {
  m_ReservedFirst = first;
  m_ReservedLast = last;
}

// Walks the list once, checking reads, assigning registers and collecting code, then puts the
// declarations in front. The result is built in a local program, so a failed link leaves the
// caller's output untouched.
bool CShaderLinker::Link(const std::vector<uint32_t>& fragments, CLinkedProgram* out,
                         std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  CLinkedProgram program;
  std::set<std::string> written;
  std::vector<std::string> values;
  // A constant's instance counts the earlier uses of the same fragment (one
  // per light for the light fragments); different fragments naming the same
  // constant share its register.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> instances;
  // With registers 0 to 59 reserved, the first constant gets c[60]; with the default range of 0 to
  // -1 it gets c[0].
  int32_t next = m_ReservedLast >= m_ReservedFirst && m_ReservedFirst <= 0 ? m_ReservedLast + 1 : 0;
  std::string body;
  for (uint32_t id : fragments) {
    if (id == 0) break;
    if (id > m_Fragments.size()) return fail("unknown fragment id " + std::to_string(id));
    const Fragment& fragment = m_Fragments[id - 1];
    // Reads are checked before this fragment's own writes are recorded, so a value it both reads
    // and writes must still come from an earlier one.
    for (const std::string& read : fragment.m_Reads) {
      if (written.count(read) == 0) return fail(fragment.m_Name + " reads " + read + " before it is written");
    }
    std::string code = fragment.m_Code;
    for (uint32_t constant : fragment.m_Constants) {
      // Counted per fragment and constant: the second listing of the same fragment gets instance
      // 1, while another fragment's first use of that constant still gets instance 0 and so finds
      // the existing register.
      const uint32_t instance = instances[{id, constant}]++;
      // An existing entry keeps its register and the offered one stays free, so the counter moves
      // on only after a real insertion.
      auto [at, added] = program.m_Registers.try_emplace({constant, instance}, next);
      if (added) {
        if (next >= kConstantRegisters) return fail("constants do not fit the registers");
        ++next;
      }
      code = ReplaceWord(code, m_ConstantNames[constant - 1], "c[" + std::to_string(at->second) + "]");
    }
    // Each value is declared once, at its first writer; later writers assign to the same global
    // variable.
    for (const std::string& value : fragment.m_Writes) {
      if (written.insert(value).second) values.push_back(value);
    }
    // The braces give each fragment its own scope, so local names may repeat between fragments or
    // between two listings of one.
    body += "  // " + fragment.m_Name + "\n  {\n" + code + "  }\n";
  }
  std::string text;
  for (const std::string& value : values) text += "vec4 " + value + ";\n";
  text += "void VertexMain() {\n" + body + "}\n";
  program.m_Text = std::move(text);
  *out = std::move(program);
  return true;
}

bool LoadFragmentFile(CShaderLinker* linker, const char* path) {
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(path);
    return false;
  }
  const int64_t size = file.Size();
  // Refuses files above 16 MiB (1 << 24 bytes) before memory is set aside for them.
  if (size < 0 || size > (1 << 24)) return false;
  std::string data(static_cast<size_t>(size), '\0');
  // A short read counts as failure, since a cut file could still end neatly after an @end and
  // parse with fragments absent.
  if (file.Read(data.data(), data.size()) != data.size()) return false;
  std::string error;
  if (!linker->LoadFragments(data.data(), data.size(), &error)) {
    plat::debug::OutputDebugString((std::string("Shader fragments '") + path + "': " + error + "\n").c_str());
    return false;
  }
  return true;
}

// Does nothing when already loaded. The files go into a local linker, so a failure in any of them
// discards the earlier ones too and a later call starts afresh.
bool LoadLinker() {
  if (g_Linker != nullptr) return true;
  auto linker = std::make_unique<CShaderLinker>();
  for (const char* path : kFragmentFiles) {
    if (!LoadFragmentFile(linker.get(), path)) return false;
  }
  g_Linker = std::move(linker);
  return true;
}

void UnloadLinker() {
  g_Linker.reset();
}

bool IsLinkerLoaded() {
  return g_Linker != nullptr;
}

// Null before a successful load and after unloading. The linker stays owned here, so a pointer
// kept across UnloadLinker dangles.
CShaderLinker* GetShaderLinker() {
  return g_Linker.get();
}
