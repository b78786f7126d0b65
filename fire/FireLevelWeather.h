#pragma once
// A level's weather as the framework's level holds it: the level's wind
// controller, ticked with the level and drawing its precipitation.

#include "fire/WindController.h"
#include "framework/level/LevelWeather.h"

class CFireLevelWeather : public CLevelWeather {
 public:
  void Tick(float seconds) override { m_Controller.Update(seconds); }
  // The wind vector's length over the controller's normaliser.
  float GetNormalisedWindStrength() const override { return m_Controller.GetWindStrength(); }
  CWindController* GetWindController() override { return &m_Controller; }
  CRenderWindLayer GetWindLayer(int32_t index) const override {
    CRenderWindLayer out;
    if (const WindLayer* layer = m_Controller.GetWindLayer(index)) {
      out.m_Frame = layer->m_Frame;
      out.m_U = layer->m_Amplitude;
      out.m_V = layer->m_InverseAmplitude;
      out.m_W = layer->m_Weight;
    }
    return out;
  }
  void RenderPrecipitation(CRenderContext* context) override { m_Controller.RenderPrecipitation(context); }

 private:
  CWindController m_Controller;
};
