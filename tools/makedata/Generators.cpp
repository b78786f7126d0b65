#include "tools/makedata/Generators.h"

namespace vnmake {

bool WriteMouseCursorArt(const std::string& dataFolder);

const std::vector<Generator>& AllGenerators() {
  static const std::vector<Generator> generators = {
      {"mouse cursor art", WriteMouseCursorArt},
  };
  return generators;
}

}  // namespace vnmake
