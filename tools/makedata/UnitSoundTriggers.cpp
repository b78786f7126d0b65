// The units' animation sound triggers, in the side files beside their
// meshes: the pump truck's engine plays while it moves and its water at the
// cannon's nozzle while it puts out fire; the bulldozer's and the carrier's
// engines while they move and work, the helicopters' rotors and the air
// tanker's propellers while they fly, and a splash when an aircraft drops
// its water. The text file is the one the game
// reads; a binary twin with the same records sits beside it, so that the
// tests can check both forms against each other on real data.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"

namespace vnmake {

namespace {

struct Trigger {
  const char* wav;
  const char* animation;
  const char* name;
  float position[3];
  bool looping, fades, positional, ends, stackable;
  float volume, ortho, perspective, minOrtho, minPerspective;
};

constexpr float kVersion = 1.8f;

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

std::string Flag(bool value) {
  return value ? "true" : "false";
}

std::string Text(const std::vector<Trigger>& triggers) {
  std::string s = "SOUND_TRIGGER_VERSION = " + Number(kVersion) + "\n";
  s += "NumTriggers = " + std::to_string(triggers.size()) + "\n";
  for (const Trigger& t : triggers) {
    s += "// ----\n";
    s += std::string("m_WavFilename = \"") + t.wav + "\"\n";
    s += std::string("m_AnimationName = \"") + t.animation + "\"\n";
    s += std::string("m_TriggerNameReference = \"") + t.name + "\"\n";
    s += "m_JointName = \"\"\n";
    s += "m_bOnScreenOnly = false\n";
    s += "m_AttachPosition = " + Number(t.position[0]) + ", " + Number(t.position[1]) + ", " +
         Number(t.position[2]) + "\n";
    s += "m_LocalAnimationTriggerTime = 0\n";
    s += "m_bLooping = " + Flag(t.looping) + "\n";
    s += "m_bFadesWithDistance = " + Flag(t.fades) + "\n";
    s += "m_bPositionalSound = " + Flag(t.positional) + "\n";
    s += "m_bEndWithAnimation = " + Flag(t.ends) + "\n";
    s += "m_bStackablePlayedSound = " + Flag(t.stackable) + "\n";
    s += "m_VolumeScalar = " + Number(t.volume) + "\n";
    s += "m_OrthoRadius = " + Number(t.ortho) + "\n";
    s += "m_PerspectiveRadius = " + Number(t.perspective) + "\n";
    s += "m_MinOrthoRadius = " + Number(t.minOrtho) + "\n";
    s += "m_MinPerspectiveRadius = " + Number(t.minPerspective) + "\n";
    s += "m_EventID = 0\n";
  }
  return s;
}

void PutField(std::vector<uint8_t>& out, const char* text, size_t room) {
  std::vector<uint8_t> field(room, 0);
  std::memcpy(field.data(), text, std::min(std::strlen(text), room - 1));
  out.insert(out.end(), field.begin(), field.end());
}

std::vector<uint8_t> Binary(const std::vector<Trigger>& triggers) {
  using namespace bytefields;
  std::vector<uint8_t> out;
  PutF32(out, kVersion);
  PutU32(out, uint32_t(triggers.size()));
  for (const Trigger& t : triggers) {
    PutField(out, t.wav, 260);
    PutField(out, t.animation, 256);
    PutField(out, t.name, 256);
    out.push_back(0);  // on screen only
    for (float p : t.position) PutF32(out, p);
    PutField(out, "", 256);  // held by the root
    PutF32(out, 0.0f);
    out.push_back(t.looping);
    out.push_back(t.fades);
    out.push_back(t.positional);
    out.push_back(t.ends);
    out.push_back(t.stackable);
    for (float f : {t.volume, t.ortho, t.perspective, t.minOrtho, t.minPerspective}) PutF32(out, f);
    PutI32(out, 0);
  }
  return out;
}

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return static_cast<bool>(out);
}

// A looping trigger at a point of the unit, heard from 5 to 60 units away.
Trigger Loop(const char* wav, const char* animation, const char* name, float x, float y, float z,
             float volume = 0.8f, float reach = 60.0f) {
  return {wav, animation, name, {x, y, z}, true, true, true, true, false, volume, reach, reach, 5.0f, 5.0f};
}
// A sound played once when the animation starts.
Trigger Once(const char* wav, const char* animation, const char* name, float x, float y, float z) {
  return {wav, animation, name, {x, y, z}, false, true, true, false, true, 1.0f, 60.0f, 60.0f, 5.0f, 5.0f};
}

// Beside the mesh "objects/<folder>/<unit>/<unit>.mesh".
bool WriteTriggers(const std::string& dataFolder, const char* unit, const std::vector<Trigger>& triggers,
                   const char* folder = "units") {
  const std::filesystem::path stem = std::filesystem::path(dataFolder) / "objects" / folder / unit;
  const std::string text = Text(triggers);
  const std::vector<uint8_t> binary = Binary(triggers);
  bool ok = WriteFile(stem / (std::string(unit) + ".sndt"), text.data(), text.size());
  ok = WriteFile(stem / (std::string(unit) + ".snds"), binary.data(), binary.size()) && ok;
  return ok;
}

}  // namespace

bool WriteUnitSoundTriggers(const std::string& dataFolder) {
  // The nozzle of the cannon on the roof (the cannon's base and reach, as the
  // truck's mesh builds it).
  const std::vector<Trigger> pumpTruck = {
      Loop("data/sounds/vehicles/pumptruck_engine.wav", "move", "engine", 0.0f, 0.0f, 1.0f),
      Loop("data/sounds/vehicles/pumptruck_water.wav", "putoutfire", "water", 1.9f, 0.0f, 2.88f, 1.0f, 50.0f),
  };
  bool ok = WriteTriggers(dataFolder, "pumptruck", pumpTruck);
  // The other vehicles' engines while they move and work, the aircraft's
  // rotors and propellers whenever they fly, and their water drops.
  ok = WriteTriggers(dataFolder, "bulldozer",
                     {Loop("data/sounds/vehicles/bulldozer_engine.wav", "move", "engine", 0.0f, 0.0f, 1.0f),
                      Loop("data/sounds/vehicles/bulldozer_engine.wav", "Dig", "engine", 0.0f, 0.0f, 1.0f),
                      // The blade striking stone as it bites into the ground.
                      Once("data/sounds/effects/spark.ogg", "Dig", "spark", 2.0f, 0.0f, 0.3f),
                      Loop("data/sounds/vehicles/bulldozer_engine.wav", "cleartrees", "engine", 0.0f, 0.0f, 1.0f)}) &&
       ok;
  ok = WriteTriggers(dataFolder, "carrier",
                     {Loop("data/sounds/vehicles/carrier_engine.wav", "move", "engine", 0.0f, 0.0f, 1.0f)}) &&
       ok;
  for (const char* aircraft : {"helicopter", "chinook"}) {
    const char* rotor = std::strcmp(aircraft, "chinook") == 0 ? "data/sounds/vehicles/chinook_rotor.wav"
                                                                : "data/sounds/vehicles/helicopter_rotor.wav";
    std::vector<Trigger> triggers;
    for (const char* animation : {"move", "takeoff", "land", "modeloaded", "putoutfire", "waterdrop"})
      triggers.push_back(Loop(rotor, animation, "rotor", 0.0f, 0.0f, 3.0f, 0.9f, 90.0f));
    triggers.push_back(Once("data/sounds/vehicles/water_drop.wav", "waterdrop", "drop", 0.0f, 0.0f, 0.0f));
    ok = WriteTriggers(dataFolder, aircraft, triggers) && ok;
  }
  ok = WriteTriggers(dataFolder, "superscoop",
                     {Loop("data/sounds/vehicles/airplane_engine.wav", "move", "engine", 0.0f, 0.0f, 1.0f, 0.9f, 90.0f),
                      Loop("data/sounds/vehicles/airplane_engine.wav", "takeoff", "engine", 0.0f, 0.0f, 1.0f, 0.9f, 90.0f),
                      Loop("data/sounds/vehicles/airplane_engine.wav", "land", "engine", 0.0f, 0.0f, 1.0f, 0.9f, 90.0f),
                      Once("data/sounds/vehicles/water_drop.wav", "waterdrop", "drop", 0.0f, 0.0f, 0.0f)},
                     "vehicles") &&
       ok;
  return ok;
}

}  // namespace vnmake
