/*
 * Checks function values made of curves, constants and compounds: preset point tables, evaluation
 * over t, the text round trip and the switch to a preset. The fixture registers the curve types on
 * top of the basic ones, and its builders write the value blocks by hand: NewCurve and NewConstant
 * make leaves, NewBranch joins two of them and takes them over, so a test frees only the root.
 * Curve records are read and written as copies through LoadBlock and StoreBlock, so a changed
 * field counts only once the record is stored back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ParamTestTypes.h"
#include "TestSupport.h"
#include "core/params/FunctionCurveParamDef.h"
#include "core/params/FunctionParamType.h"
#include "core/params/FunctionTypes.h"
#include "core/params/ParamManager.h"

namespace {

// The curve and compound types on top of the basic ones.
class CurveTypes : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFunctionCurveTypes(&*m_Manager); }

  // A function value holding a new curve with the given shape.
  void* NewCurve(std::vector<float> points, float period, float amplitude, bool periodic,
                 float phase = 0.0f) {
    // A new Function value already carries data of its own, which NewConstant relies on. It is
    // released here before Set puts the curve in its place.
    void* function = m_Manager->Find("Function")->NewParamValue();
    m_Manager->Find("Function")->ReleaseValue(function);
    void* curve = m_Manager->Find("CurveFunction")->NewParamValue();
    auto record = LoadBlock<FunctionCurveRecord>(curve);
    record.Period = period;
    record.OneOverPeriod = 1.0f / period;
    record.Amplitude = amplitude;
    record.IsPeriodic = periodic ? 1 : 0;
    record.PhaseOffset = phase;
    // The extra float keeps the requested size above zero when the curve has no points. The record
    // keeps this pointer, so the block must not be freed here.
    auto* copy = static_cast<uint8_t*>(std::calloc(points.size() + 1, sizeof(float)));
    for (size_t i = 0; i < points.size(); ++i) StoreBlock(copy + i * sizeof(float), points[i]);
    record.ControlPoints = {uint32_t(points.size()), copy};
    StoreBlock(curve, record);
    CFunctionNodeParamDef::Set(function, ParamFunctionValue{1, curve});
    return function;
  }

  void* NewConstant(float v) {
    void* function = m_Manager->Find("Function")->NewParamValue();
    StoreBlock(CFunctionNodeParamDef::Get(function).m_Data, v);
    return function;
  }

  // Kind 2..5 over two functions, which the new value takes over.
  void* NewBranch(int32_t kind, void* a, void* b) {
    void* branch = m_Manager->Find(GetFunctionTypeName(kind))->NewParamValue();
    // The branch holds two function values side by side, each with default data. Both are released
    // first, because the copies below overwrite the pointers to that data.
    m_Manager->Find("Function")->ReleaseValue(branch);
    m_Manager->Find("Function")->ReleaseValue(static_cast<uint8_t*>(branch) + sizeof(ParamFunctionValue));
    std::memcpy(branch, a, sizeof(ParamFunctionValue));
    std::memcpy(static_cast<uint8_t*>(branch) + sizeof(ParamFunctionValue), b, sizeof(ParamFunctionValue));
    // Only the outer blocks go. The data they pointed to now belongs to the branch, so releasing a
    // and b through Free would leave the branch with dangling pointers.
    std::free(a);
    std::free(b);
    void* function = m_Manager->Find("Function")->NewParamValue();
    m_Manager->Find("Function")->ReleaseValue(function);
    CFunctionNodeParamDef::Set(function, ParamFunctionValue{kind, branch});
    return function;
  }

  // The pointer comes by value, so only this local copy is set to null. The caller's pointer
  // dangles afterwards and must not be used.
  void Free(void* function) { m_Manager->Find("Function")->ReleaseParamValue(&function); }

  ScopedParamManager m_Manager;
};

}  // namespace

TEST(FunctionCurve, NoiseHoldsTheGeneratorsFirstEightDraws) {
  // The draws are scaled by 32767 into the range 0 to 1, so the first point is 41 / 32767, about
  // 0.00125.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  uint32_t count = 0;
  float* points = nullptr;
  ASSERT_TRUE(LoadPresetCurve(kCurveTypeNoise, count, points));
  ASSERT_EQ(count, 8u);
  for (uint32_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(points[i], float(expected[i]) / 32767.0f) << i;
  std::free(points);

  struct Preset {
    int32_t type;
    std::vector<float> points;
  } presets[] = {
      {2, {0, 1, 0}},
      {5, {0.5f, 1, 0.5f, 0, 0.5f}},
      {9, {0.5f, 0.8f, 1, 0.8f, 0.5f, 0.2f, 0, 0.2f, 0.5f}},
      {15, {1, 0.5f, 0.1f, 0}},
  };
  for (const Preset& p : presets) {
    ASSERT_TRUE(LoadPresetCurve(p.type, count, points));
    EXPECT_EQ(std::vector<float>(points, points + count), p.points) << GetCurveTypeName(p.type);
    std::free(points);
  }
  // Types 1 to 15 are the presets' side of the border; 0 and 16 lie just outside. The points
  // variable still holds the pointer freed in the loop above, so the null check shows that a
  // refusal clears both outputs.
  for (int32_t outside : {0, 16, -1}) {
    EXPECT_FALSE(LoadPresetCurve(outside, count, points));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(points, nullptr);
  }
}

TEST_F(CurveTypes, CurvesEvaluateOverTheirPeriod) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Points are spread evenly over the period and joined by straight lines, then scaled. For the
  // spike, t = 0.25 lies halfway between the first two points, so 0.5 times amplitude 2 gives 1.
  // At t = period a periodic curve is back at its first point, while one that is not periodic
  // still gives its last. A t that is not finite gives 0.
  struct Case {
    const char* what;
    std::vector<float> points;
    float period, amplitude;
    bool periodic;
    float t, expected;
  } cases[] = {
      {"spike, amplitude 2, a quarter in", {0, 1, 0}, 1, 2, true, 0.25f, 1.0f},
      {"rise between points", {0, 1}, 1, 1, false, 0.6f, 0.6f},
      {"past the period, not periodic", {0, 1}, 2, 1, false, 3.0f, 0.0f},
      {"before the start, not periodic", {0, 1}, 1, 1, false, -0.5f, 0.0f},
      {"end of the period, not periodic: last point", {0, 0.25f}, 1, 1, false, 1.0f, 0.25f},
      {"periodic at t = period: first point", {0.3f, 1}, 2, 1, true, 2.0f, 0.3f},
      {"periodic wraps", {0, 1}, 1, 1, true, 3.25f, 0.25f},
      {"no points: amplitude inside", {}, 1, 3, false, 0.5f, 3.0f},
      {"no points: 0 outside", {}, 1, 3, false, 1.5f, 0.0f},
      {"one point: scaled", {0.5f}, 1, 4, false, 0.9f, 2.0f},
      {"t not a number", {0, 1}, 1, 1, false, nan, 0.0f},
      {"t not a number, periodic", {0, 1}, 1, 1, true, nan, 0.0f},
      {"t infinite, periodic", {0, 1}, 1, 1, true, inf, 0.0f},
      {"t infinite", {1, 1}, 1, 1, false, -inf, 0.0f},
  };
  for (const Case& c : cases) {
    void* f = NewCurve(c.points, c.period, c.amplitude, c.periodic);
    EXPECT_FLOAT_EQ(EvaluateFunction(f, c.t), c.expected) << c.what;
    Free(f);
  }
}

TEST_F(CurveTypes, CompoundsCombineAndDivisionByZeroKeepsTheDividend) {
  struct Case {
    // Kinds 2 to 5 add, subtract, multiply and divide a by b: 5 and 2 give 7, 3, 10 and 2.5. With
    // b = 0 the division returns a unchanged and logs a line, which no other case may do.
    int32_t kind;
    float a, b, expected;
    bool hack;
  } cases[] = {
      {2, 5, 2, 7, false},    {3, 5, 2, 3, false}, {4, 5, 2, 10, false},
      {5, 5, 2, 2.5f, false}, {5, 5, 0, 5, true},
  };
  for (const Case& c : cases) {
    vntest::LogCapture log;
    void* f = NewBranch(c.kind, NewConstant(c.a), NewConstant(c.b));
    EXPECT_FLOAT_EQ(EvaluateFunction(f, 0.5f), c.expected) << GetFunctionTypeName(c.kind);
    EXPECT_EQ(log.Contains("Divide by zero avoided by hack.\n"), c.hack) << GetFunctionTypeName(c.kind);
    Free(f);
  }
  // A curve inside a compound is evaluated at the same t.
  void* f = NewBranch(4, NewCurve({0, 1}, 1, 1, false), NewConstant(3));
  // The curve gives 0.5 at t = 0.5, and 0.5 times 3 is 1.5.
  EXPECT_FLOAT_EQ(EvaluateFunction(f, 0.5f), 1.5f);
  Free(f);
  EXPECT_EQ(EvaluateFunction(nullptr, 0.5f), 0.0f);
}

TEST_F(CurveTypes, WritingStoresOneOverPeriodAndTheTextReadsBack) {
  CParamDef* type = m_Manager->Find("Function");
  void* f = NewCurve({0, 0.5f, 1}, 4, 2, false, 0.5f);
  void* curve = CFunctionNodeParamDef::Get(f).m_Data;
  auto record = LoadBlock<FunctionCurveRecord>(curve);
  record.OneOverPeriod = 123.0f;  // stale
  StoreBlock(curve, record);
  std::string text;
  type->WriteText(f, text, 0);
  // Writing changes the value itself, not just the text: the stale 123 is replaced by 1 / 4.
  EXPECT_FLOAT_EQ(LoadBlock<FunctionCurveRecord>(curve).OneOverPeriod, 0.25f);

  void* read = type->NewParamValue();
  // A block's reader gets what stands between its braces.
  const std::string inside = text.substr(text.find('{') + 1, text.rfind('}') - text.find('{') - 1);
  type->ReadText(read, inside.c_str());
  ASSERT_EQ(CFunctionNodeParamDef::Get(read).m_Kind, 1) << text;
  // The phase shifts the curve to run from t = 0.5 to 4.5, so these times fall before it, inside
  // it, on its end and past it.
  for (float t : {0.0f, 1.0f, 2.5f, 4.5f, 5.0f})
    EXPECT_FLOAT_EQ(EvaluateFunction(read, t), EvaluateFunction(f, t));
  // (2.5 - 0.5) / 4 is the middle of the curve, where the point 0.5 times amplitude 2 gives 1.
  EXPECT_FLOAT_EQ(EvaluateFunction(read, 2.5f), 1.0f);

  vntest::LogCapture log;
  record = LoadBlock<FunctionCurveRecord>(curve);
  record.Period = 0.0f;
  StoreBlock(curve, record);
  text.clear();
  type->WriteText(f, text, 0);
  // A zero period stores 0 as its reciprocal instead of infinity.
  EXPECT_EQ(LoadBlock<FunctionCurveRecord>(curve).OneOverPeriod, 0.0f);
  EXPECT_TRUE(log.Contains("HACK to avoid divide by zero"));
  Free(read);
  Free(f);
}

TEST_F(CurveTypes, PickingAPresetReplacesThePointsAndReturnsToCustom) {
  void* f = NewCurve({0.2f, 0.2f, 0.2f}, 1, 1, false);
  void* curve = CFunctionNodeParamDef::Get(f).m_Data;
  EXPECT_FALSE(CFunctionCurveParamDef::ApplyPreset(curve)) << "CUSTOM keeps its points";
  auto record = LoadBlock<FunctionCurveRecord>(curve);
  record.CurveType = 4;  // LINEAR_FALL
  StoreBlock(curve, record);
  // Evaluation reads the points alone until the preset is applied.
  EXPECT_FLOAT_EQ(EvaluateFunction(f, 0.25f), 0.2f);
  // This call is more than a query: it applies the chosen preset to the curve. The local record is
  // out of date afterwards and has to be loaded again.
  EXPECT_TRUE(m_Manager->Find("CurveFunction")->NeedsRebuild(curve));
  record = LoadBlock<FunctionCurveRecord>(curve);
  EXPECT_EQ(int32_t(record.CurveType), 0);
  EXPECT_EQ(uint32_t(record.ControlPoints.m_Count), 2u);
  // The two new points fall from 1 to 0, so a quarter of the way in gives 0.75.
  EXPECT_FLOAT_EQ(EvaluateFunction(f, 0.25f), 0.75f);
  Free(f);
}
