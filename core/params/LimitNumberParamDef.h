#pragma once
// A "Number" kept within limits. Never registered: a constants block makes
// one for each member that needs limits.

#include "core/params/NumberParamDef.h"

class CLimitNumberParamDef : public CNumberParamDef {
 public:
  CLimitNumberParamDef(float lower, float upper) : m_Lower(lower), m_Upper(upper) {}

  float Limit(float v) override {
    if (v < m_Lower) return m_Lower;
    if (v > m_Upper) return m_Upper;
    return v;
  }

  float GetLower() const { return m_Lower; }
  float GetUpper() const { return m_Upper; }

 private:
  float m_Lower;
  float m_Upper;
};
