/*
 * Gathers the demo data writers, which are defined in other source files, into one table of names
 * and function pointers. A caller walks the table and hands each function the data folder, so it
 * needs no knowledge of the single writers. Adding a generator takes a declaration and a table
 * entry here.
 */
#include "tools/makedata/Generators.h"

namespace vnmake {

// These declarations stand in for headers, so each must match its definition in name, namespace
// and parameters; a mismatch there shows up only when the program is linked. The shared signature
// is what lets every function fit the run pointer of Generator.
bool GenerateDemoLevel(const std::string& dataFolder);
bool WriteMouseCursorArt(const std::string& dataFolder);
bool WriteFireSounds(const std::string& dataFolder);
bool WriteTrailTextures(const std::string& dataFolder);
bool WriteParticleTextures(const std::string& dataFolder);
bool WriteGlowTexture(const std::string& dataFolder);
bool WriteActionSounds(const std::string& dataFolder);
bool WriteInterfaceSounds(const std::string& dataFolder);
bool WriteInGameSounds(const std::string& dataFolder);
bool WriteDefaultSavegame(const std::string& dataFolder);
bool WriteCampaign(const std::string& dataFolder);
bool WriteDemoWorld(const std::string& dataFolder);
bool WriteDebugTextures(const std::string& dataFolder);
bool WriteOverlayTextures(const std::string& dataFolder);
bool WriteMapTextures(const std::string& dataFolder);
bool WriteTreeLinks(const std::string& dataFolder);
bool ConvertStringTables(const std::string& dataFolder);
bool WriteScreenArt(const std::string& dataFolder);
bool WriteShellArt(const std::string& dataFolder);
bool WriteUnitConstants(const std::string& dataFolder);
bool WriteMusicSounds(const std::string& dataFolder);
bool WriteLauncherArt(const std::string& dataFolder);
bool WriteVehicleSounds(const std::string& dataFolder);
bool WriteUnitSoundTriggers(const std::string& dataFolder);

const std::vector<Generator>& AllGenerators() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The entries keep the order written here, in which "demo level" comes before "demo
  // world", whose lighting step loads a level.
  static const std::vector<Generator> generators = {
      {"mouse cursor art", WriteMouseCursorArt},
      {"demo level", GenerateDemoLevel},
      {"fire sounds", WriteFireSounds},
      {"trail textures", WriteTrailTextures},
      {"particle textures", WriteParticleTextures},
      {"glow halo texture", WriteGlowTexture},
      {"unit action sounds", WriteActionSounds},
      {"interface sounds", WriteInterfaceSounds},
      {"in-game sounds", WriteInGameSounds},
      {"default savegame", WriteDefaultSavegame},
      {"campaign and instant-action challenges", WriteCampaign},
      {"demo world", WriteDemoWorld},
      {"debug textures", WriteDebugTextures},
      {"command layer overlay textures", WriteOverlayTextures},
      {"map and compass textures", WriteMapTextures},
      {"3D interface tree links", WriteTreeLinks},
      {"string tables", ConvertStringTables},
      {"in-game screen art", WriteScreenArt},
      {"front-end art", WriteShellArt},
      {"unit physics constants", WriteUnitConstants},
      {"music", WriteMusicSounds},
      {"launcher art and sounds", WriteLauncherArt},
      {"vehicle sounds", WriteVehicleSounds},
      {"unit sound triggers", WriteUnitSoundTriggers},
  };
  return generators;
}

}  // namespace vnmake
