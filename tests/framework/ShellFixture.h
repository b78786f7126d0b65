#pragma once
// The application shell started headless in a temporary folder, with a
// settings file for windowed play and a clock the test moves.

#include <gtest/gtest.h>

#include <cstdint>

#include "TestSupport.h"

namespace vntest {

// Writes a settings file for windowed play (its size deliberately not 800 x
// 600) into the current folder.
bool WriteWindowedSettings();

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  uint32_t m_Now = 100000;
};

}  // namespace vntest
