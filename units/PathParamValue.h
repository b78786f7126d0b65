#pragma once
// The value of the "Path" parameter type: a reference to one of the AI
// manager's path graphs, stored as a pointer (null for none) that the value
// never owns. The text form is the path's name, "NULL" for none.
//
// The type the program registers (editors/paramedit/PathParamType.h) adds its
// edit widget to this; a program without the editors reads and writes spawn
// points' paths with this one.

#include <cstdint>
#include <string>

#include "core/params/ParamDef.h"

class C3DPath;
class CAIManager;

class CPathValueParamDef : public CParamDef {
 public:
  CPathValueParamDef();

  uint32_t GetValueSize() override { return sizeof(C3DPath*); }
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;

  // The AI manager whose paths a text names (the world's).
  virtual CAIManager* GetPathManager();

  static C3DPath* Get(const void* value) { return LoadBlock<C3DPath*>(value); }
  static void Set(void* value, C3DPath* path) { StoreBlock(value, path); }
};
