#pragma once
// The generators of the demo data. Each content area adds its generator to
// the list in Generators.cpp.

#include <string>
#include <vector>

namespace vnmake {

struct Generator {
  const char* name;
  bool (*run)(const std::string& dataFolder);
};

const std::vector<Generator>& AllGenerators();

}  // namespace vnmake
