// The level weather of the fire code: its wind controller is the current
// weather while it lives, and it reports the wind's length over the
// normalising value.

#include <gtest/gtest.h>

#include <memory>

#include "fire/FireLevelWeather.h"
#include "fire/WindController.h"

namespace {

TEST(FireLevelWeather, IsTheCurrentWeatherWhileItLivesAndNormalisesTheWind) {
  auto weather = std::make_unique<CFireLevelWeather>();
  ASSERT_NE(weather->GetWindController(), nullptr);
  EXPECT_EQ(GetWeather(), weather->GetWindController());
  EXPECT_FLOAT_EQ(weather->GetNormalisedWindStrength(), 0.0f);
  weather->GetWindController()->SetWind(C3DVector(3.0f, 0.0f, 4.0f), 1.0f);
  EXPECT_FLOAT_EQ(weather->GetNormalisedWindStrength(), 5.0f / 1.5f);
  weather->Tick(0.033f);
  weather.reset();
  EXPECT_EQ(GetWeather(), nullptr);
}

TEST(FireLevelWeather, ASecondWeatherTakesOverAndTheFirstLeavesItAlone) {
  auto first = std::make_unique<CFireLevelWeather>();
  auto second = std::make_unique<CFireLevelWeather>();
  EXPECT_EQ(GetWeather(), second->GetWindController());
  first.reset();
  EXPECT_EQ(GetWeather(), second->GetWindController());
  second.reset();
  EXPECT_EQ(GetWeather(), nullptr);
}

}  // namespace
