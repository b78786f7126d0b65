#pragma once
// The parameter-editor navigator layer. While one exists, "StringTableID"
// values are read as their keys, so that the editor shows and saves keys.

class CEditNavigator {
 public:
  CEditNavigator();
  ~CEditNavigator();
  CEditNavigator(const CEditNavigator&) = delete;
  CEditNavigator& operator=(const CEditNavigator&) = delete;

  // The open navigator, or null.
  static CEditNavigator* GetInstance();
};
