#pragma once
// Our vertex-shader fragment linker. Fragment files are GLSL pieces, each
// headed by lines of ours:
//
//   @fragment f_name
//   @reads r_position r_normal      values an earlier fragment must write
//   @writes r_world                 values this one provides
//   @constants c_world_0 c_world_1  named constant registers it uses
//   ...GLSL statements...
//   @end
//
// The inputs v0..v15 and the outputs oPos, oD0, oD1, oT0..oT3, oFog are the
// device's and need no declaration. Linking a list of fragments checks that
// every value is written before it is read, gives each constant it uses a
// register after the reserved ones (a per-light constant gets one register
// for each fragment occurrence that uses it: its instance), and assembles
// one `VertexMain()` for the device.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CLinkedProgram {
  std::string m_Text;
  // (constant id, instance) -> register
  std::map<std::pair<uint32_t, uint32_t>, int32_t> m_Registers;

  // -1 when the program does not use that instance of the constant.
  int32_t GetConstantRegister(uint32_t constantId, uint32_t instance) const;
};

class CShaderLinker {
 public:
  // Parses a fragment file image. False (nothing kept from it) on a
  // malformed header line, a fragment without @end or a name given twice.
  bool LoadFragments(const char* data, size_t size, std::string* error = nullptr);
  // Ids from 1 (0 ends a fragment list); 0 for an unknown name.
  uint32_t FindFragment(const std::string& name) const;
  uint32_t FindConstant(const std::string& name) const;
  // Registers first..last belong to the caller (the skinning palette) for
  // the next link; a last below first reserves nothing.
  void ReserveConstants(int32_t first, int32_t last);
  // Links the zero-terminated or whole list. False with a reason when a
  // fragment is unknown, a value is read before it is written, or the
  // constants do not fit the 96 registers.
  bool Link(const std::vector<uint32_t>& fragments, CLinkedProgram* out, std::string* error) const;
  size_t GetFragmentCount() const { return m_Fragments.size(); }

 private:
  struct Fragment {
    std::string m_Name;
    std::vector<std::string> m_Reads;
    std::vector<std::string> m_Writes;
    std::vector<uint32_t> m_Constants;
    std::string m_Code;
  };
  uint32_t InternConstant(const std::string& name);

  std::vector<Fragment> m_Fragments;
  std::vector<std::string> m_ConstantNames;
  int32_t m_ReservedFirst = 0;
  int32_t m_ReservedLast = -1;
};

// The process-wide linker: loaded from the seven fragment files
// "data/vezuvuriz/dx8/*.glsl" at the renderer's start. False (and the
// dynamic shaders then rely on their cache files) when a file is missing or
// malformed.
bool LoadLinker();
void UnloadLinker();
bool IsLinkerLoaded();
CShaderLinker* GetShaderLinker();
// Reads a fragment file into the linker; reports a file that cannot be
// read.
bool LoadFragmentFile(CShaderLinker* linker, const char* path);
