#pragma once
// The weather a level should have from some moment on: wind direction and
// animation, precipitation, temperature, sky and fog, with when it begins and
// how long it takes to fade in. Challenge files carry events as parameter
// values ("WeatherEvent"); the wind controller queues and blends them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Orientation.h"
#include "core/params/ParamDef.h"

class CShadedMesh;

inline constexpr const char* kWindMeshPath = "data/objects/wind/wind.mesh";
// At most this many precipitation systems are read from the wind mesh.
inline constexpr int32_t kMaxPrecipTypes = 100;

struct WeatherEvent {
  float ForecastTime;
  float TransitionTime;
  COrientation WindOrientation;
  float DirectionVolatility;
  int32_t WindType;
  int32_t PrecipType;  // 0 none, k the wind controller's k-th system
  float PrecipStrength;
  float Temperature;
  int32_t AlternateSkyMeshID;
  float AlternateSkyStrength;
  bool AffectFog;
  uint32_t FogColor;
  float FogDistance;

  WeatherEvent() { SetDefaults(); }
  void SetDefaults();
  // This event := the blend from a to b at t (0..1).
  void Blend(const WeatherEvent& from, const WeatherEvent& to, float t);
};

// The parameter group "WeatherEvent". Its value is packed (the Boolean takes
// one byte), so it is read and written member by member.
class CWeatherEventDef : public CMultiParamDef {
 public:
  CWeatherEventDef();
  void InitValue(void* value) override;

  WeatherEvent Read(const void* value);
  void Write(void* value, const WeatherEvent& event);
};

// Registers "WindTypes", "PrecipTypes" and "WeatherEvent" with the world's
// parameter manager, each only when no type of its name exists.
void RegisterWeatherTypes();

// The wind mesh through the resource table, or null.
CShadedMesh* LoadWindMesh(const char* path);
// The wind types the mesh's sequences name, in order ("Idle" without any).
void GetWindTypeNames(const CShadedMesh* mesh, std::vector<std::string>& out);
// The resource indices of the precipitation particle files the mesh's marker
// names, in order, files that do not exist skipped.
void GetPrecipFiles(const CShadedMesh* mesh, std::vector<int32_t>& out);
