#pragma once
// "Path": a reference to one of the AI manager's path graphs, stored as a
// pointer (null for none) that the value never owns. The text form is the
// path's name, "NULL" for none. The path editor of its edit widget comes
// with path editing, which overrides the editing operations.

#include "core/params/ParamDef.h"

class C3DPath;

class CPathParamDef : public CParamDef {
 public:
  CPathParamDef();

  uint32_t GetValueSize() override { return sizeof(C3DPath*); }
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "PathEdit"; }

  static C3DPath* Get(const void* value) { return LoadBlock<C3DPath*>(value); }
  static void Set(void* value, C3DPath* path) { StoreBlock(value, path); }
};
