#pragma once
// The spatial basic types as values: "3DVector" (a C3DVector, 12 bytes),
// "4DVector" (a C4DVector, 16 bytes), "Orientation" (a COrientation, 48
// bytes: three rotation rows, then the position) and "Box" (a CBox, 24 bytes:
// minimum, then maximum). Their values own nothing and have no children.
//
// Text: vectors, positions and boxes with two decimals, rotation rows with
// six, so a saved value loses what lies below 0.005. Reading skips and
// converts tokens in a fixed rhythm without checking the skipped ones;
// missing numbers read as 0.0.
//
// Particle definitions, challenge regions and spawn points hold these types,
// so every parameter manager has them. The editors derive their
// world-editing types from these; the manager registers these four only
// where the editors did not register their own (CParamManager::
// RegisterBasicTypes).

#include "core/math/4DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "core/params/ParamDef.h"

class C3DVectorValueDef : public CParamDef {
 public:
  C3DVectorValueDef();

  uint32_t GetValueSize() override { return 12; }
  // The origin.
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;

  static C3DVector Get(const void* value) { return LoadBlock<C3DVector>(value); }
  static void Set(void* value, const C3DVector& v) { StoreBlock(value, v); }
};

class C4DVectorValueDef : public CParamDef {
 public:
  C4DVectorValueDef();

  uint32_t GetValueSize() override { return 16; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;

  static C4DVector Get(const void* value) { return LoadBlock<C4DVector>(value); }
  static void Set(void* value, const C4DVector& v) { StoreBlock(value, v); }
};

class COrientationValueDef : public CParamDef {
 public:
  COrientationValueDef();

  uint32_t GetValueSize() override { return 48; }
  // The identity at the origin.
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  // The position and the forward row.
  void GetDisplayText(void* value, std::string& out) override;

  static COrientation Get(const void* value) { return LoadBlock<COrientation>(value); }
  static void Set(void* value, const COrientation& v) { StoreBlock(value, v); }
};

class CBoxValueDef : public CParamDef {
 public:
  CBoxValueDef();

  uint32_t GetValueSize() override { return 24; }
  // A box of half-size 0.5 around the origin.
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  // The centre and the dimensions.
  void GetDisplayText(void* value, std::string& out) override;

  static CBox Get(const void* value) { return LoadBlock<CBox>(value); }
  static void Set(void* value, const CBox& v) { StoreBlock(value, v); }
};

// Registers the four types whose names the manager does not hold yet.
void RegisterSpatialValueTypes(class CParamManager& manager);
