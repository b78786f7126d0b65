#pragma once
// The registry of parameter types by name, the holder of the one open
// parameter editor, and the entry points of the parameter text format.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/params/ParamDef.h"

class CParamEditorInterface;
class CRenderContext;

class CParamManager {
 public:
  CParamManager();
  ~CParamManager();
  CParamManager(const CParamManager&) = delete;
  CParamManager& operator=(const CParamManager&) = delete;

  // Registers the basic types (with those the editors add through
  // ParamHooks::registerTypes) and a vector type for each.
  void RegisterBasicTypes();

  // Takes ownership of the type under its type name. A name already taken
  // (in any letter case) is logged and refused: the caller keeps the object.
  bool Register(CParamDef* type);
  // The type registered under the name (any letter case), or null.
  CParamDef* Find(const char* name) const;
  size_t GetNumTypes() const { return m_Types.size(); }
  // Every registered type, in no defined order.
  void ForEachType(const std::function<void(CParamDef*)>& visit) const;

  // The in-game editor. The viewport is six 32-bit values (x, y, width,
  // height, minimum z, maximum z), null for the whole screen.
  bool OpenEditor(const int32_t* viewport);
  void EditEntry(CParamDef* type, void* value, const char* fileName);
  void CloseEditor();
  bool IsEditorOpen() const;
  CParamDef* GetEditorSelection() const;
  void RenderEditor(CRenderContext* context);
  CParamEditorInterface* GetEditor() const { return m_Editor; }

  // Text format.
  // Appends "<type name> = <value>\r\n\r\n".
  void WriteParamLine(CParamDef* type, void* value, std::string& out);
  // Writes the text and a NUL byte. The old file is replaced only once the
  // whole new text is on disk.
  bool SaveParamFile(CParamDef* type, void* value, const char* fileName);
  // A new value from the file; without a readable file a default value when
  // createDefault is set, else null.
  void* LoadParamFile(CParamDef* type, const char* fileName, bool createDefault);
  // A new value from a text that starts with the type's name; otherwise a
  // default value when createDefault is set, else null.
  void* ReadParamText(CParamDef* type, const char* text, bool createDefault);
  // Takes the type from the text's first word: stores a new value of it
  // through value and answers the type; null (and a null value) when the
  // type is not registered.
  CParamDef* ParseParamText(void** value, const char* text);
  // Reads the type's entry of a text into an existing value; false (value
  // untouched) when the text has no such entry.
  bool ParseParamBlock(CParamDef* type, void* value, const char* text);

 private:
  struct NameHash {
    size_t operator()(const std::string& name) const;
  };
  struct NameEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  std::unordered_map<std::string, std::unique_ptr<CParamDef>, NameHash, NameEqual> m_Types;
  CParamEditorInterface* m_Editor = nullptr;
};

// The current parameter manager: the one set here (by a program without a
// world, or for a while), else the core host's (CoreHost.h; the world's);
// null without both.
CParamManager* GetParamManager();
void SetParamManager(CParamManager* manager);

// The type registered under the name in the game world's manager, or null.
CParamDef* FindParamType(const char* name);

// Whether a parameter text's first word names the type (without regard to
// case), as ReadParamText asks before it reads anything.
bool ParamTextIsOfType(const CParamDef* type, const char* text);
