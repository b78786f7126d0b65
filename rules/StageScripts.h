#pragma once
// The action scripts that the stages of a challenge start: they create
// units, play a cut scene, grant money and unit pools, strike fires, aim the
// camera, queue a weather change, show a message and open the results
// screen. While the world simulates a challenge without play, only the fire
// strike and the weather change act, so a simulated challenge burns as a
// played one does.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "core/params/VectorParamDef.h"
#include "framework/body/AIActionScript.h"

class CAIManager;

#pragma pack(push, 1)
struct CreateUnitParams {
  int32_t UnitType;
  float Location[3];
  char* Alias;
  int32_t Count;
  uint8_t RandomInBox;
  float Region[6];
  float AvoidFireDistance;
  float MinStructureRange;
  float MaxStructureRange;
  uint8_t SpawnStranded;
  uint8_t SpawnWounded;
};
struct CutSceneParams {
  int32_t Filename;
  float FireSpreadSpeed;
  uint8_t HideUnits;
  uint8_t Skippable;
  float FogNearFar;
};
struct UnitOnOrderRecord {
  int32_t UnitType;
  int32_t TotalCount;
  int32_t NumAtOnce;
};
struct ResourceAllocParams {
  int32_t InstantCash;
  int32_t CashPerSecond;
  int32_t NumSeconds;
  ParamVectorValue UnitAvailability;
};
struct FireStrikeParams {
  float Region[6];
  float StrikeRadius;
  float HeatIntensity;
  int32_t NumStrikes;
  float SpreadTime;
  uint8_t bAffectCanopy;
  int32_t AnimationMeshFile;
  float AvoidBuildingDistance;
};
struct CameraParams {
  float FocalPoint[12];
  float Zoom;
  float Tilt;
  uint8_t Smooth;
};
struct MessageParams {
  char* MessageText;
  uint8_t PersistentWindow;
};
struct ResultsParams {
  char* EndMessage;
  float BaseScore;
  uint8_t SimulateMaxPercentBurned;
  float SimulationTime;
  uint8_t WeighPercentBurned;
  float JunkFuelsWeight;
  float SmallTreesWeight;
  float LargeTreesWeight;
  float StructuresWeight;
  float UnitsLostWeight;
  float ResourcesWeight;
  float AcresScorchedWeight;
};
#pragma pack(pop)

// A script that keeps its parameter value (owned by the challenge value).
class CStageScript : public CAIActionScript {
 public:
  void SetParams(void* value) override { m_Params = value; }
  void* GetParams() const { return m_Params; }

 protected:
  template <typename T>
  const T* Params() const {
    return static_cast<const T*>(m_Params);
  }
  void* m_Params = nullptr;
};

class CCreateUnitScript : public CStageScript {
 public:
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CCreateUnitScript>(); }
  const char* GetName() const override { return "CreateUnits"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;
};

class CCutSceneScript : public CStageScript {
 public:
  bool Update(float seconds) override;
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CCutSceneScript>(); }
  const char* GetName() const override { return "PlayCutScene"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;

 private:
  // The world may delete a cut scene; it is found again by its id.
  uint32_t m_CutSceneId = 0;
  bool m_Playing = false;
  float m_SavedTimeFactor = 1.0f;
  float m_SavedForecastRate = 1.0f;
};

class CResourceScript : public CStageScript {
 public:
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CResourceScript>(); }
  const char* GetName() const override { return "AllocateResources"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;
};

class CFireStrikeScript : public CStageScript {
 public:
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CFireStrikeScript>(); }
  const char* GetName() const override { return "FireStrike"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;
  // Fire steps that strikes have run since start-up (checked by tests).
  static uint32_t GetSpreadStepsRun() { return s_SpreadSteps; }

 private:
  static inline uint32_t s_SpreadSteps = 0;
};

class CFocusCameraScript : public CStageScript {
 public:
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CFocusCameraScript>(); }
  const char* GetName() const override { return "FocusCamera"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;
};

class CWeatherScript : public CStageScript {
 public:
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CWeatherScript>(); }
  const char* GetName() const override { return "SetWindProfile"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;
};

class CMessageScript : public CStageScript {
 public:
  bool Update(float seconds) override;
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CMessageScript>(); }
  const char* GetName() const override { return "TextMessage"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;

 private:
  float m_Timer = 0.0f;
};

class CResultsScript : public CStageScript {
 public:
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CResultsScript>(); }
  const char* GetName() const override { return "Results"; }
  CParamDef* GetParamDef() override;
  void Start(CAIBaseInterface* owner) override;
};

// True when a structure of the current level lies horizontally closer than
// the distance to the point (the fire strike keeps off buildings).
bool IsNearStructure(const C3DVector& point, float distance);

// Registers the eight scripts with the manager, in their order.
void RegisterStageScripts(CAIManager* manager);
