#pragma once
// The five predicates every game has: "Never", "Always", "Not", "Any" and
// "All". The composite ones evaluate their inner references through the AI
// manager that registered them, passing the context on.

#include "framework/body/AIActionScript.h"

class CNeverPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "Never"; }
  float Evaluate(void*, void*) override { return 0.0f; }
};

class CAlwaysPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "Always"; }
  float Evaluate(void*, void*) override { return 1.0f; }
};

// 1.0 when the inner value is exactly 0.0, else 0.0 (NaN and negatives too).
class CNotPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "Not"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

// Whole-number running sum of the inner values (truncated after every step),
// so "Any" of predicates yielding 0 or 1 counts the passing ones.
class CAnyPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "Any"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

// Whole-number running product, starting at 1; empty passes.
class CAllPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "All"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

// A partial result as the unsigned accumulator holds it: negative and NaN
// give 0, values beyond the unsigned range saturate.
uint32_t TruncateToAccumulator(float value);
