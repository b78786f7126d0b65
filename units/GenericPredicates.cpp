/*
 * Evaluates the composite predicates by calling back into the AI manager for every inner
 * reference, with the caller's context passed through. Any and All share one loop that keeps its
 * running value as a whole number, while Not tests a single inner result. A missing manager or
 * reference counts as 0.0, which Not turns into 1.0.
 */
#include "units/GenericPredicates.h"

#include <cmath>

#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "units/AIManager.h"

namespace {

float EvaluateInner(CAIManager* manager, const void* at, void* context) {
  if (manager == nullptr || at == nullptr) return 0.0f;
  return manager->EvaluatePredicate(CReferenceParamDef::Get(at), context);
}

template <typename Step>
float Accumulate(CAIManager* manager, void* value, void* context, uint32_t start, Step step) {
  // The total is cut to a whole number after every step, so fractions do not add up: inner values
  // 0.6 and 0.6 under Any give 0 and again 0, not 1.
  uint32_t accumulator = start;
  uint32_t count = value != nullptr ? CVectorParamDef::GetCount(value) : 0;
  const uint8_t* elements = value != nullptr ? CVectorParamDef::GetElements(value) : nullptr;
  // Without elements the start value is the result: 0 for Any, 1 for All.
  if (elements == nullptr) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    float inner = EvaluateInner(manager, elements + size_t(i) * sizeof(ParamReferenceValue), context);
    accumulator = TruncateToAccumulator(step(inner, static_cast<float>(accumulator)));
  }
  return static_cast<float>(accumulator);
}

}  // namespace

uint32_t TruncateToAccumulator(float value) {
  // Written as a negated comparison so that NaN also ends up here.
  if (!(value > 0.0f)) return 0;
  // The float constant rounds to 2 to the power of 32, so whatever passes this line fits the cast
  // below.
  if (value >= 4294967295.0f) return 4294967295u;
  return static_cast<uint32_t>(value);
}

float CNotPredicate::Evaluate(void* context, void* value) {
  return EvaluateInner(GetManager(), value, context) == 0.0f ? 1.0f : 0.0f;
}

CParamDef* CNotPredicate::GetParamDef() {
  return FindParamType("Predicate");
}

float CAnyPredicate::Evaluate(void* context, void* value) {
  return Accumulate(GetManager(), value, context, 0, [](float inner, float acc) { return inner + acc; });
}

CParamDef* CAnyPredicate::GetParamDef() {
  return FindParamType("PredicateVector");
}

float CAllPredicate::Evaluate(void* context, void* value) {
  return Accumulate(GetManager(), value, context, 1, [](float inner, float acc) { return inner * acc; });
}

CParamDef* CAllPredicate::GetParamDef() {
  return FindParamType("PredicateVector");
}
