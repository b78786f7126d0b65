#pragma once
// A level's weather. It animates the wind mesh, whose animation sequences are
// the wind types and whose two joints "wave0" and "wave1" are the wind
// layers: their orientation and fade give the wind's direction and strength.
// It keeps the current weather, queues forecast events, fades to each event
// when its time comes, runs the precipitation systems around the camera and
// answers forecasts.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"
#include "fire/WeatherEvent.h"

class CMeshInstance;
class CParticleSystem;
class CRenderContext;

struct WindLayer {
  // The wind mesh instance's joint of the layer, -1 when the mesh lacks it.
  int32_t m_Node = -1;
  COrientation m_Frame;
  float m_Amplitude = 1.0f;
  float m_InverseAmplitude = 1.0f;
  float m_Weight = 0.0f;
};

class CWindController {
 public:
  CWindController();
  virtual ~CWindController();
  CWindController(const CWindController&) = delete;
  CWindController& operator=(const CWindController&) = delete;

  void LoadWindMesh(const char* path, const COrientation& orientation);
  void Update(float dt);
  void UpdateWindLayer(WindLayer& layer);
  // Layer 0 or 1; null for any other index.
  const WindLayer* GetWindLayer(int32_t index) const;
  // Inserted before the first queued event due later; with replaceLater the
  // events behind the new one are dropped.
  void AddForecastEvent(const WeatherEvent& event, bool replaceLater);
  WeatherEvent GetForecast(float timeAhead, float t) const;
  void Reset();
  void PlayWindAnimation(const char* name, float blendTime);
  void RenderPrecipitation(CRenderContext* context);

  const C3DVector& GetWindVector() const { return m_WindVector; }
  float GetWindSpeed() const { return m_WindSpeed; }
  float GetWindStrength() const { return m_WindStrength; }
  const WeatherEvent& GetCurrentEvent() const { return m_Current; }
  float GetTemperature() const { return m_Current.Temperature; }
  int32_t GetPrecipType() const { return m_Current.PrecipType; }
  float GetPrecipStrength() const { return m_Current.PrecipStrength; }
  const std::deque<WeatherEvent>& GetForecastQueue() const { return m_Queue; }
  const std::vector<std::unique_ptr<CParticleSystem>>& GetPrecipitationSystems() const {
    return m_Precipitation;
  }
  CMeshInstance* GetMeshInstance() const { return m_Instance.get(); }
  float GetTransitionTimeLeft() const { return m_TransitionTimeLeft; }
  const C3DVector& GetFocusPoint() const { return m_FocusPoint; }

  float GetForecastRate() const { return m_ForecastRate; }
  // Cut scenes stop the forecast clock (0) and start it again (1).
  void SetForecastRate(float rate) { m_ForecastRate = rate; }
  // Set when a forecast event begins; the challenge logic reads and clears it.
  bool m_WeatherChanged = false;

 protected:
  struct InstanceDeleter {
    void operator()(CMeshInstance* instance) const;
  };
  std::unique_ptr<CMeshInstance, InstanceDeleter> m_Instance;
  WindLayer m_Layers[2];
  float m_StrengthNormaliser = 1.5f;
  float m_SpeedScale = 12.0f;
  C3DVector m_WindVector;
  float m_WindSpeed = 0.0f;
  float m_WindStrength = 0.0f;
  float m_TransitionTime = -1.0f;
  float m_TransitionTimeLeft = -1.0f;
  std::vector<std::unique_ptr<CParticleSystem>> m_Precipitation;
  std::deque<WeatherEvent> m_Queue;
  WeatherEvent m_Current;
  WeatherEvent m_From;
  WeatherEvent m_To;
  float m_ForecastRate = 1.0f;
  C3DVector m_FocusPoint;
};

// The current level's weather, read through the world: null without a world,
// a level or a weather.
CWindController* GetWeather();
