#pragma once
// The parameter type "VehicleConstants": the typed constants of a vehicle
// (files ".vconst"): its chassis body, control, engine, transmission and
// wheels. Only the root is registered; the groups below belong to it.

#include "core/params/ParamDef.h"

class CParamManager;
class CVectorParamDef;
class CXFormNode;

// "RigidBodyConstants": six words, also the rigid-body part of a body
// description.
class CRigidBodyConstDef : public CMultiParamDef {
 public:
  explicit CRigidBodyConstDef(CParamManager& manager);
  ~CRigidBodyConstDef() override;
  void InitValue(void* value) override;
};

// The vehicle's "ControlConstants" (another type than the creature's group
// of that name).
class CVehicleControlConstDef : public CMultiParamDef {
 public:
  explicit CVehicleControlConstDef(CParamManager& manager);
  ~CVehicleControlConstDef() override;
  void InitValue(void* value) override;
};

class CEngineConstDef : public CMultiParamDef {
 public:
  explicit CEngineConstDef(CParamManager& manager);
  ~CEngineConstDef() override;
  void InitValue(void* value) override;
};

class CTransmissionConstDef : public CMultiParamDef {
 public:
  explicit CTransmissionConstDef(CParamManager& manager);
  ~CTransmissionConstDef() override;
  void InitValue(void* value) override;

 private:
  CVectorParamDef* m_Gears = nullptr;
};

class CWheelConstDef : public CMultiParamDef {
 public:
  explicit CWheelConstDef(CParamManager& manager);
  ~CWheelConstDef() override;
  void InitValue(void* value) override;
};

class CVehicleConstantsDef : public CMultiParamDef {
 public:
  explicit CVehicleConstantsDef(CParamManager& manager);
  ~CVehicleConstantsDef() override;
  void InitValue(void* value) override;

  CVectorParamDef* GetWheelsType() const { return m_Wheels; }

  // The registered "VehicleConstants" type of the manager (the game world's
  // when none is given); built and registered on first use.
  static CParamDef* Build(CParamManager* manager = nullptr);

 private:
  CVectorParamDef* m_Wheels = nullptr;
};

// Fills a vehicle constants value (which owns nothing yet) with defaults
// fitted to the vehicle's mesh: one wheel per "JOINT_Wheel_<i>" node below
// owner, placed and sized from its "Wheel_<i>" node. False without the
// registered type.
bool BuildDefaultVehicleConstants(void* value, CXFormNode* owner);
