#include "tools/makedata/Generators.h"

namespace vnmake {

bool GenerateDemoLevel(const std::string& dataFolder);

const std::vector<Generator>& AllGenerators() {
  static const std::vector<Generator> generators = {
      {"demo level", GenerateDemoLevel},
  };
  return generators;
}

}  // namespace vnmake
