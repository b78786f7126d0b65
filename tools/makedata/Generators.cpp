#include "tools/makedata/Generators.h"

namespace vnmake {

const std::vector<Generator>& AllGenerators() {
  static const std::vector<Generator> generators = {
  };
  return generators;
}

}  // namespace vnmake
