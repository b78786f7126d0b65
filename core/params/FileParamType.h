#pragma once
// "File": a data file named by its path, stored as the file's index in the
// game world's resource table (a signed 32-bit value, -1 for none). Reading
// registers the file, so every place that names a file shares one record;
// writing gives the normalised path back, or "File Not Found!" for an index
// without a record (which reads back as -1).

#include "core/params/ParamDef.h"

class C3DUITextField;

class CFileParamDef : public CParamDef {
 public:
  CFileParamDef();

  // The registered path of the index, or "File Not Found!".
  static const char* GetFileName(const void* value);

  uint32_t GetValueSize() override { return 4; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "SingleValue"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  static int32_t Get(const void* value) { return LoadBlock<int32_t>(value); }
  static void Set(void* value, int32_t v) { StoreBlock(value, v); }

 private:
  C3DUITextField* m_Field = nullptr;
};
