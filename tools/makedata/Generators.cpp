#include "tools/makedata/Generators.h"

namespace vnmake {

bool GenerateDemoLevel(const std::string& dataFolder);
bool WriteMouseCursorArt(const std::string& dataFolder);

const std::vector<Generator>& AllGenerators() {
  static const std::vector<Generator> generators = {
      {"demo level", GenerateDemoLevel},
      {"mouse cursor art", WriteMouseCursorArt},
  };
  return generators;
}

}  // namespace vnmake
