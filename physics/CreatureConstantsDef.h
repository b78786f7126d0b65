#pragma once
// The parameter type "CreatureConstants": the typed constants of a walking
// creature (files ".cconst"), with the groups of one move state below it.
// Only the root is registered with the parameter manager; the groups below
// belong to the root.

#include "core/params/ParamDef.h"

class CParamManager;
class CVectorParamDef;
struct ConstantsMemberTypes;

class CCreatureControlConstDef : public CMultiParamDef {
 public:
  explicit CCreatureControlConstDef(CParamManager& manager);
  ~CCreatureControlConstDef() override;
  void InitValue(void* value) override;
};

class CCreaturePowerConstDef : public CMultiParamDef {
 public:
  explicit CCreaturePowerConstDef(CParamManager& manager);
  ~CCreaturePowerConstDef() override;
  void InitValue(void* value) override;
};

class CCreatureFrictionConstDef : public CMultiParamDef {
 public:
  explicit CCreatureFrictionConstDef(CParamManager& manager);
  ~CCreatureFrictionConstDef() override;
  void InitValue(void* value) override;
};

class CCreatureContactConstDef : public CMultiParamDef {
 public:
  explicit CCreatureContactConstDef(CParamManager& manager);
  ~CCreatureContactConstDef() override;
  void InitValue(void* value) override;
};

class CCreatureTransitionConstDef : public CMultiParamDef {
 public:
  explicit CCreatureTransitionConstDef(CParamManager& manager);
  ~CCreatureTransitionConstDef() override;
  void InitValue(void* value) override;
};

// One move state ("CreatureMoveConstants").
class CCreatureMoveConstDef : public CMultiParamDef {
 public:
  explicit CCreatureMoveConstDef(CParamManager& manager);
  ~CCreatureMoveConstDef() override;
  void InitValue(void* value) override;
  // "MoveMode: " and the state's name.
  void GetDisplayText(void* value, std::string& out) override;
};

class CCreatureConstantsDef : public CMultiParamDef {
 public:
  explicit CCreatureConstantsDef(CParamManager& manager);
  ~CCreatureConstantsDef() override;
  void InitValue(void* value) override;

  // The registered "CreatureConstants" type of the manager (the game world's
  // when none is given); built and registered on first use.
  static CParamDef* Build(CParamManager* manager = nullptr);

 private:
  CVectorParamDef* m_MoveStates = nullptr;
};
