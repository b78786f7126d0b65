/*
 * Holds a weather state, blends two of them, and moves one in and out of the parameter system as a
 * packed value. RegisterWeatherTypes drives the setup: it loads the wind mesh when needed, turns
 * its sequence names and precipitation marker into two enum types, then registers the event type,
 * whose constructor looks its member types up by name. The order of the AddParam calls there fixes
 * the member indices 0 to 12 that Read and Write use, so all three must change together.
 * GetPrecipFiles also feeds the wind controller, which keeps the numbering of precipitation types
 * the same on both sides.
 */
#include "fire/WeatherEvent.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "render/scene/MeshInstance.h"

namespace {

// A member type the parameter system may not offer (the orientation type
// comes with the editors): a block of the right size holding its default.
class CFallbackBlockDef : public CParamDef {
 public:
  // Copies the default's bytes, so initial may point to a local, but at least size bytes must be
  // readable there.
  CFallbackBlockDef(const char* name, uint32_t size, const void* initial)
      : CParamDef(kParamTypeNotSet, name),
        m_Initial(static_cast<const uint8_t*>(initial), static_cast<const uint8_t*>(initial) + size) {}
  uint32_t GetValueSize() override { return uint32_t(m_Initial.size()); }
  void InitValue(void* value) override {
    if (value != nullptr) std::memcpy(value, m_Initial.data(), m_Initial.size());
  }

 private:
  std::vector<uint8_t> m_Initial;
};

// Values go through memcpy because the members are packed: after the one-byte AffectFog, the
// following offsets need not be aligned for a 4-byte access.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
void Store(uint8_t* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// The marker's count, read as a number and truncated: anything that is not a
// number counts as none, and the count is held to 0..100.
int32_t ReadPrecipCount(const char* text) {
  const char* value = text != nullptr ? GetKeyValueString(text, "NumPrecipTypes") : nullptr;
  if (value == nullptr) return 0;
  char* end = nullptr;
  const double n = std::strtod(value, &end);
  // Text without a leading number, infinities, NaN and negative values all give 0. The cap is
  // tested before the cast, since converting a double too large for int32_t is undefined: "5.9"
  // gives 5 and "250" gives 100.
  if (end == value || !std::isfinite(n) || n <= 0.0) return 0;
  return n >= double(kMaxPrecipTypes) ? kMaxPrecipTypes : int32_t(n);
}

}  // namespace

void WeatherEvent::SetDefaults() {
  // With a time of 0, a default event put in the wind controller's queue is due at its next
  // update.
  ForecastTime = 0.0f;
  TransitionTime = 10.0f;
  WindOrientation.SetIdentity();
  DirectionVolatility = 0.0f;
  WindType = 0;
  PrecipType = 0;
  PrecipStrength = 0.0f;
  Temperature = 25.0f;
  AlternateSkyMeshID = -1;
  AlternateSkyStrength = 1.0f;
  AffectFog = false;
  FogColor = 0xFFFFFFFFu;
  FogDistance = 1000.0f;
}

void WeatherEvent::Blend(const WeatherEvent& from, const WeatherEvent& to, float t) {
  // Copies first: this event may be one of the two.
  const WeatherEvent a = from;
  const WeatherEvent b = to;
  // The result is the weather at one moment, so it carries no schedule of its own.
  ForecastTime = 0.0f;
  TransitionTime = 0.0f;
  WindOrientation.Interpolate(a.WindOrientation, b.WindOrientation, t, false);
  WindOrientation.position.Set(0.0f, 0.0f, 0.0f);
  // The wind blows in the XY plane.
  const C3DVector forward = WindOrientation.rows[0];
  WindOrientation.LookAt(C3DVector(forward.x, forward.y, 0.0f), true);
  DirectionVolatility = Lerp(a.DirectionVolatility, b.DirectionVolatility, t);
  Temperature = Lerp(a.Temperature, b.Temperature, t);
  // The wind and precipitation types, like the sky and fog members below, take the target's value
  // at once, even at t = 0.
  WindType = b.WindType;
  // With strengths 0.8 and 0.6 at t = 0.5, the result is 0.7 when the type stays the same but 0.3
  // when it changes.
  PrecipType = b.PrecipType;
  // A new kind of precipitation fades in from nothing.
  PrecipStrength =
      a.PrecipType == b.PrecipType ? Lerp(a.PrecipStrength, b.PrecipStrength, t) : b.PrecipStrength * t;
  AlternateSkyMeshID = b.AlternateSkyMeshID;
  AlternateSkyStrength = b.AlternateSkyStrength;
  AffectFog = b.AffectFog;
  FogColor = b.FogColor;
  FogDistance = b.FogDistance;
}

// ---------------------------------------------------------------------------

CWeatherEventDef::CWeatherEventDef() : CMultiParamDef("WeatherEvent") {
  // Every member keeps its place in the packed value even when its type is
  // not registered yet.
  auto type = [this](const char* name, uint32_t size, const void* initial) {
    CParamDef* known = FindParamType(name);
    // A fallback is handed over to this definition, while a type that was found is only pointed
    // to.
    return known != nullptr ? known : AdoptType(std::make_unique<CFallbackBlockDef>(name, size, initial));
  };
  const WeatherEvent defaults;
  const int32_t zero = 0;
  // The fallback sizes match the bytes that Read and Write move: 4 for numbers, indices and the
  // colour, 1 for the Boolean. A smaller block would let a store run into the next member.
  CParamDef* number = type("Number", 4, &zero);
  CParamDef* orientation = type("Orientation", uint32_t(sizeof(COrientation)), &defaults.WindOrientation);
  CParamDef* windTypes = type("WindTypes", 4, &zero);
  CParamDef* precipTypes = type("PrecipTypes", 4, &zero);
  CParamDef* file = type("File", 4, &defaults.AlternateSkyMeshID);
  CParamDef* boolean = type("Boolean", 1, &zero);
  CParamDef* color = type("Color", 4, &defaults.FogColor);
  AddParam(number, "ForecastTime", "Time in the future that this event will occur");
  AddParam(number, "TransitionTime", "Time to fade in this event");
  AddParam(orientation, "WindOrientation",
           "Use the forward vector (red) in the XY plane to set the wind direction");
  AddParam(number, "DirectionVolatility", "How much to periodically change the direction, between 0 and 1");
  AddParam(windTypes, "WindType",
           "Animation in the WindController to use - indicates strength and strength variation over time.");
  AddParam(precipTypes, "PrecipType",
           "Precipitation Particles to display on the screen. These are referenced in the wind controller.");
  AddParam(number, "PrecipStrength", "Value between 0 and 1 to scale precipitation effects.");
  AddParam(number, "Temperature", "Heat in degrees celcius.");
  AddParam(file, "AlternateSkyMeshID",
           "Mesh to display in the sky during this event. The mesh may contain animated cloud layers.");
  AddParam(number, "AlternateSkyStrength");
  AddParam(boolean, "AffectFog", "True to change the level fog");
  AddParam(color, "FogColor", "Fog Color");
  AddParam(number, "FogDistance", "Fog zero visibility distance");
}

void CWeatherEventDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // Runs after the base class so that the event's own defaults, such as a TransitionTime of 10 and
  // a Temperature of 25, are what remains in the value.
  Write(value, WeatherEvent());
}

WeatherEvent CWeatherEventDef::Read(const void* value) {
  WeatherEvent e;
  if (value == nullptr) return e;
  const uint8_t* p = static_cast<const uint8_t*>(value);
  auto at = [&](uint32_t member) { return p + GetMemberOffset(member); };
  e.ForecastTime = Load<float>(at(0));
  e.TransitionTime = Load<float>(at(1));
  e.WindOrientation = Load<COrientation>(at(2));
  e.DirectionVolatility = Load<float>(at(3));
  e.WindType = Load<int32_t>(at(4));
  e.PrecipType = Load<int32_t>(at(5));
  e.PrecipStrength = Load<float>(at(6));
  e.Temperature = Load<float>(at(7));
  e.AlternateSkyMeshID = Load<int32_t>(at(8));
  e.AlternateSkyStrength = Load<float>(at(9));
  // Read as a byte and compared, because loading a byte other than 0 or 1 straight into a bool
  // would be undefined.
  e.AffectFog = Load<uint8_t>(at(10)) != 0;
  e.FogColor = Load<uint32_t>(at(11));
  e.FogDistance = Load<float>(at(12));
  return e;
}

void CWeatherEventDef::Write(void* value, const WeatherEvent& e) {
  if (value == nullptr) return;
  uint8_t* p = static_cast<uint8_t*>(value);
  auto at = [&](uint32_t member) { return p + GetMemberOffset(member); };
  Store(at(0), e.ForecastTime);
  Store(at(1), e.TransitionTime);
  Store(at(2), e.WindOrientation);
  Store(at(3), e.DirectionVolatility);
  Store(at(4), e.WindType);
  Store(at(5), e.PrecipType);
  Store(at(6), e.PrecipStrength);
  Store(at(7), e.Temperature);
  Store(at(8), e.AlternateSkyMeshID);
  Store(at(9), e.AlternateSkyStrength);
  Store(at(10), uint8_t(e.AffectFog ? 1 : 0));
  Store(at(11), e.FogColor);
  Store(at(12), e.FogDistance);
}

// ---------------------------------------------------------------------------

CShadedMesh* LoadWindMesh(const char* path) {
  CResourceTable* resources = GetResourceTable();
  if (resources == nullptr || path == nullptr) return nullptr;
  // The cast is unchecked, so the path must name a mesh resource.
  return static_cast<CShadedMesh*>(resources->Load(path));
}

void GetWindTypeNames(const CShadedMesh* mesh, std::vector<std::string>& out) {
  // The table the mesh carries in its joint of type 63: its first record
  // and every later composite name a wind type.
  const CAnimSequenceTable* table =
      mesh != nullptr && mesh->m_HasSequenceTable ? &mesh->m_SequenceTable : nullptr;
  // The list may already hold names; "Idle" is added only when this call appended nothing.
  const size_t before = out.size();
  if (table != nullptr) {
    for (size_t i = 0; i < table->m_Records.size(); ++i) {
      const AnimSequenceRecord& record = table->m_Records[i];
      // The order of the names matters: an event's WindType is an index into them. The length is
      // bounded by the field's size because a name may fill it without a terminating zero.
      if (i == 0 || record.m_Kind == kSequenceComposite)
        out.emplace_back(record.m_Name, strnlen(record.m_Name, sizeof(record.m_Name)));
    }
  }
  if (out.size() == before) out.emplace_back("Idle");
}

// The first joint record whose name contains the text (letter case ignored).
static const MeshJointRecord* FindJointRecordNamed(const CShadedMesh* mesh, const char* part) {
  if (mesh == nullptr) return nullptr;
  for (const MeshJointRecord& record : mesh->m_JointRecords) {
    if (ContainsNoCase(record.m_Name.c_str(), part)) return &record;
  }
  return nullptr;
}

void GetPrecipFiles(const CShadedMesh* mesh, std::vector<int32_t>& out) {
  CResourceTable* resources = GetResourceTable();
  const MeshJointRecord* marker = FindJointRecordNamed(mesh, "NumPrecipTypes");
  if (marker == nullptr || resources == nullptr) return;
  const std::string text = marker->m_Text;  // the key reader answers in a shared buffer
  const int32_t n = ReadPrecipCount(text.c_str());
  for (int32_t i = 0; i < n; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "Precip%d", i);
    const char* path = GetKeyValueString(text.c_str(), key);
    // Skipped entries leave no gap: if only Precip0 and Precip2 can be used, they land at
    // positions 0 and 1, so PrecipType 2 means Precip2.
    if (path == nullptr) continue;
    const int32_t index = resources->Register(path);
    if (index >= 0) out.push_back(index);
  }
}

void RegisterWeatherTypes() {
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return;
  auto add = [manager](std::unique_ptr<CParamDef> type) {
    // The manager owns the type once it accepts it; a refused one is still held by the unique_ptr
    // and is destroyed here.
    if (manager->Register(type.get())) type.release();
  };
  CShadedMesh* mesh = nullptr;
  if (manager->Find("WindTypes") == nullptr || manager->Find("PrecipTypes") == nullptr)
    mesh = LoadWindMesh(kWindMeshPath);
  if (manager->Find("WindTypes") == nullptr) {
    auto type = std::make_unique<CEnumParamDef>();
    type->SetName("WindTypes");
    std::vector<std::string> names;
    GetWindTypeNames(mesh, names);
    for (const std::string& name : names) type->AddItem(name.c_str());
    add(std::move(type));
  }
  if (manager->Find("PrecipTypes") == nullptr) {
    auto type = std::make_unique<CEnumParamDef>();
    type->SetName("PrecipTypes");
    // "None" takes item 0, so the file at position i becomes item i + 1, which is how the wind
    // controller reads PrecipType.
    type->AddItem("None");
    std::vector<int32_t> files;
    GetPrecipFiles(mesh, files);
    for (int32_t file : files) {
      // The table cannot be null here, because GetPrecipFiles returns no files without one.
      const char* path = GetResourceTable()->GetPath(file);
      const char* name = path;
      // Keeps what follows the last slash of either kind, so "fx/rain.dat" is listed as
      // "rain.dat".
      for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
      }
      type->AddItem(name);
    }
    add(std::move(type));
  }
  // Comes last so that the constructor's lookup can find the two enum types registered above
  // instead of using fallback blocks.
  if (manager->Find("WeatherEvent") == nullptr) add(std::make_unique<CWeatherEventDef>());
}
