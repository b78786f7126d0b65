#pragma once
// The test programs' twin of the program's composition root (app/Services.h):
// before the first test, a test program installs the pieces of the root its
// libraries reach, in the root's order, as the program's main does at
// start-up. The test programs of render/effects and the interface toolkit
// take the effects' piece (EffectsTestServices.cpp); those of the framework
// (and of the fire, units and editors above it) the engine's as well
// (EngineTestServices.cpp); the rules' and the screens' the rules' piece too
// (RulesTestServices.cpp); the programs' tests take all four
// (ProgramTestServices.cpp). tests/CMakeLists.txt names which.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "app/Services.h"

namespace vntest {

class ServicesEnvironment : public ::testing::Environment {
 public:
  explicit ServicesEnvironment(std::initializer_list<std::span<const ServiceInstall>> pieces) : m_Pieces(pieces) {}
  void SetUp() override {
    for (std::span<const ServiceInstall> piece : m_Pieces) InstallServices(piece);
  }

 private:
  std::vector<std::span<const ServiceInstall>> m_Pieces;
};

// The test framework owns the environment from here on.
inline ::testing::Environment* AddServicesEnvironment(
    std::initializer_list<std::span<const ServiceInstall>> pieces) {
  return ::testing::AddGlobalTestEnvironment(std::make_unique<ServicesEnvironment>(pieces).release());
}

}  // namespace vntest
