#pragma once
// The parameter-editor navigator layer. While one exists, "StringTableID"
// values are read as their keys, so that the editor shows and saves keys.

#include "framework/world/UIActionLayer.h"

class CEditNavigator : public CUIActionLayer {
 public:
  CEditNavigator();
  ~CEditNavigator() override;
  const char* GetName() override { return "EditNavigator"; }
  CEditNavigator(const CEditNavigator&) = delete;
  CEditNavigator& operator=(const CEditNavigator&) = delete;

  // The open navigator, or null.
  static CEditNavigator* GetInstance();
};
