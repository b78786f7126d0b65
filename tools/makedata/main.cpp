// vn-makedata: writes the generated part of the demo data into a data folder.
// Every generator is deterministic, so a rebuild gives the same bytes.

#include <cstdio>
#include <string>

#include "tools/makedata/Generators.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vn-makedata <data folder>\n");
    return 2;
  }
  std::string dataFolder = argv[1];
  bool ok = true;
  for (const vnmake::Generator& generator : vnmake::AllGenerators()) {
    if (!generator.run(dataFolder)) {
      std::fprintf(stderr, "vn-makedata: %s failed\n", generator.name);
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
