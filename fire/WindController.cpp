/*
 * Drives the weather from a wind mesh and a queue of forecast events. Update turns the mesh,
 * advances its animation and sums its two wave joints into the wind vector, then counts the queue
 * down, starts an event that is due and blends the current weather towards it. The blended weather
 * picks the precipitation system that emits, and steers the mesh on the next Update. The queue
 * must stay sorted by ForecastTime, since Update looks only at its front.
 */
#include "fire/WindController.h"

#include <algorithm>
#include <cstdio>

#include "core/math/Camera.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"

void CWindController::InstanceDeleter::operator()(CMeshInstance* instance) const {
  delete instance;
}

CWindController::CWindController() {
  LoadWindMesh(kWindMeshPath, m_Current.WindOrientation);
  // A negative time left means that no transition is running.
  m_TransitionTime = m_TransitionTimeLeft = -1.0f;
}

CWindController::~CWindController() = default;

void CWindController::LoadWindMesh(const char* path, const COrientation& orientation) {
  // The member function hides the free one of the same name, hence the leading colons. A null mesh
  // leaves the controller with no instance and no precipitation.
  CShadedMesh* mesh = path != nullptr ? ::LoadWindMesh(path) : nullptr;
  m_Instance.reset();
  m_Precipitation.clear();
  if (mesh != nullptr) {
    COrientation local;
    local.SetIdentity();
    local.LookAt(orientation.rows[0], true);
    m_Instance.reset(new CMeshInstance());
    m_Instance->Init(mesh, &local, nullptr);
    m_TransitionTime = m_TransitionTimeLeft = -1.0f;
    std::vector<int32_t> files;
    GetPrecipFiles(mesh, files);
    COrientation identity;
    identity.SetIdentity();
    for (int32_t file : files) {
      auto system = std::make_unique<CParticleSystem>();
      system->Create(file, nullptr, identity, 1.0f, true);
      m_Precipitation.push_back(std::move(system));
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "wave%d", i);
    // Joint indices belong to one mesh, so they are looked up again after each load. A layer
    // without its joint keeps weight 0 and adds nothing to the wind.
    m_Layers[i].m_Node = m_Instance ? m_Instance->FindJoint(name) : -1;
    m_Layers[i].m_Weight = 0.0f;
  }
}

void CWindController::UpdateWindLayer(WindLayer& layer) {
  if (!m_Instance || layer.m_Node < 0) return;
  const MeshJointRecord* joint = m_Instance->m_pSourceMesh != nullptr
                                     ? m_Instance->m_pSourceMesh->GetJointRecord(layer.m_Node)
                                     : nullptr;
  if (joint == nullptr) return;
  layer.m_Weight = m_Instance->GetJointOpacity(layer.m_Node);
  layer.m_Frame = m_Instance->GetWorldTransform().Compose(joint->m_Transform);
  // The amplitude is taken before Orthonormalize removes the scale from the frame: a forward row
  // of length 2 and a joint scale of 3 give 6.
  layer.m_Amplitude = layer.m_Frame.rows[0].Length() * joint->m_Scale;
  layer.m_InverseAmplitude = layer.m_Amplitude > 0.0f ? 1.0f / layer.m_Amplitude : 0.0f;
  layer.m_Frame.Orthonormalize();
}

const WindLayer* CWindController::GetWindLayer(int32_t index) const {
  return index == 0 || index == 1 ? &m_Layers[index] : nullptr;
}

void CWindController::Update(float dt) {
  if (m_Instance) {
    // Comes before the layers are read, since they take their direction and weight from the
    // animated instance.
    m_Instance->SetLocalTransform(m_Current.WindOrientation);
    m_Instance->AdvanceControlOps(dt);
  }

  m_WindVector.Set(0.0f, 0.0f, 0.0f);
  for (WindLayer& layer : m_Layers) {
    UpdateWindLayer(layer);
    m_WindVector = m_WindVector + layer.m_Frame.rows[0] * layer.m_Weight;
  }
  m_WindVector = m_WindVector * (1.0f / m_StrengthNormaliser);
  // The strength is measured before the speed scale is applied. A sum of length 1.5 with a
  // normaliser of 1.5 and a scale of 8 gives strength 1 and speed 8.
  m_WindStrength = m_WindVector.Length();
  m_WindVector = m_WindVector * m_SpeedScale;
  m_WindSpeed = m_WindStrength * m_SpeedScale;

  m_FocusPoint.Set(0.0f, 0.0f, 0.0f);
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && world->GetLevel() != nullptr) {
    if (const CCamera* camera = world->GetCurrentCamera()) m_FocusPoint = camera->m_Orientation.position;
  }

  for (WeatherEvent& event : m_Queue) event.ForecastTime -= dt * m_ForecastRate;

  // At most one event starts per update; another that is due waits for the next.
  if (!m_Queue.empty() && m_Queue.front().ForecastTime <= 0.0f) {
    m_To = m_Queue.front();
    m_TransitionTime = m_TransitionTimeLeft = m_To.TransitionTime;
    // Starting from the current weather lets an event interrupt a running transition without a
    // jump in the blended numbers.
    m_From = m_Current;
    auto* windTypes = dynamic_cast<CEnumParamDef*>(FindParamType("WindTypes"));
    PlayWindAnimation(windTypes != nullptr ? windTypes->GetItemName(m_To.WindType) : "", m_TransitionTime);
    m_Queue.pop_front();
    m_WeatherChanged = true;
  }

  if (m_TransitionTimeLeft >= 0.0f) {
    m_TransitionTimeLeft -= dt;
    float t = 1.0f;
    // With 7.5 of 10 seconds left, t is 0.25. The step that takes the time left below 0 is clamped
    // to t = 1, so the target is reached before the blending stops.
    if (m_TransitionTime > 0.0f) t = std::clamp(1.0f - m_TransitionTimeLeft / m_TransitionTime, 0.0f, 1.0f);
    m_Current.Blend(m_From, m_To, t);
  }

  for (size_t i = 0; i < m_Precipitation.size(); ++i) {
    CParticleSystem& system = *m_Precipitation[i];
    // PrecipType counts from 1, so type 1 selects system 0 and type 0 silences them all.
    system.emissionScale = int32_t(i) == m_Current.PrecipType - 1 ? m_Current.PrecipStrength : 0.0f;
    // The precipitation falls around the focus point (its box wraps there).
    system.SetLocalPosition(m_FocusPoint);
  }
  for (auto& system : m_Precipitation) system->Tick(dt);
}

void CWindController::AddForecastEvent(const WeatherEvent& event, bool replaceLater) {
  auto at = std::find_if(m_Queue.begin(), m_Queue.end(), [&](const WeatherEvent& queued) {
    // An event with the same time as a queued one goes behind it, and replaceLater keeps both:
    // adding 20 to 10, 20, 30 then leaves 10, 20, 20.
    return queued.ForecastTime > event.ForecastTime;
  });
  at = m_Queue.insert(at, event);
  if (replaceLater) m_Queue.erase(at + 1, m_Queue.end());
}

WeatherEvent CWindController::GetForecast(float timeAhead, float t) const {
  // With an empty queue the current weather is blended with itself.
  const WeatherEvent* next = &m_Current;
  float sum = 0.0f;
  for (const WeatherEvent& event : m_Queue) {
    next = &event;
    if (timeAhead > 0.0f) {
      if (sum + event.ForecastTime > timeAhead) break;
      sum += event.ForecastTime;
    }
  }
  WeatherEvent answer;
  answer.Blend(m_Current, *next, t);
  return answer;
}

void CWindController::Reset() {
  m_Current.SetDefaults();
  m_From.SetDefaults();
  m_To.SetDefaults();
  m_TransitionTime = m_TransitionTimeLeft = -1.0f;
  m_Queue.clear();
  if (m_Instance) {
    COrientation local;
    local.SetIdentity();
    // Uses the defaults restored above, so m_Current must be reset first.
    local.LookAt(m_Current.WindOrientation.rows[0], true);
    m_Instance->SetLocalTransform(local);
    PlayWindAnimation("idle", 0.0f);
  }
  for (auto& system : m_Precipitation) system->ResetSlots();
}

void CWindController::PlayWindAnimation(const char* name, float blendTime) {
  if (!m_Instance || name == nullptr) return;
  const CAnimSequenceTable* table = m_Instance->GetSequenceTable();
  const AnimSequenceRecord* sequence = FindAnimSequence(table, name, false);
  // An unknown name leaves the animation as it is.
  if (sequence == nullptr) return;
  m_Instance->AddKeySequence(table, sequence, 0.0f, blendTime, true, 1.0f);
}

void CWindController::RenderPrecipitation(CRenderContext* context) {
  for (auto& system : m_Precipitation) system->Render(context);
}

CWindController* GetWeather() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetWeather() : nullptr;
}
