#pragma once
// The designers' way into the parameter editor: a layer whose screen
// "navigator.mesh" lists the kinds of editable files (edit profiles), the
// files of the chosen kind, opens one in the parameter editor, creates a new
// file of that kind with default values, and saves the open file and makes
// the running game take it up (Refresh). While one exists, "StringTableID"
// values are read as their keys, so that the editor shows and saves keys.

#include <cstdint>
#include <string>
#include <vector>

#include "editors/ui3d/3DUIActionLayer.h"
#include "framework/world/EditProfile.h"

class C3DUIContainer;
class C3DUIElement;
class C3DUITextField;
class CParamDef;

inline constexpr const char* kNavigatorScreen = "data/ui/paramedit/navigator.mesh";

class CEditNavigator : public C3DUIActionLayer {
 public:
  CEditNavigator();
  ~CEditNavigator() override;
  CEditNavigator(const CEditNavigator&) = delete;
  CEditNavigator& operator=(const CEditNavigator&) = delete;

  const char* GetName() override { return "EditNavigator"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override { HandleCommand(seconds); }
  bool CapturesInput() override { return true; }
  bool BlocksLowerLayers() override { return true; }

  // The open navigator, or null.
  static CEditNavigator* GetInstance();

  // Loads the screen, looks up its controls and lists the first profile.
  void BuildUI();
  // Fills the file list with the current profile's files whose first word
  // is the profile's type name.
  void ListFiles();
  // Saves the open file and lets the profile apply it.
  void SaveAndApply();
  void HandleCommand(float dt);

  // The steps behind the buttons, for the tests and the tick.
  void EditFile(int32_t index);
  void CreateFile();

  const EditProfileList& GetProfiles() const { return m_Profiles; }
  uint32_t GetCurrentProfile() const { return m_CurrentProfile; }
  const std::vector<std::string>& GetFiles() const { return m_Files; }
  CParamDef* GetHeldType() const { return m_HeldType; }
  void* GetHeldValue() const { return m_HeldValue; }
  C3DUITextField* GetTypeList() const { return m_TypeList; }
  C3DUITextField* GetFileList() const { return m_FileList; }
  C3DUITextField* GetPathField() const { return m_PathField; }
  C3DUITextField* GetFileNameField() const { return m_FileNameField; }
  C3DUIContainer* GetNavigatorPanel() const { return m_Panel; }
  C3DUIElement* GetEditButton() const { return m_Edit; }
  C3DUIElement* GetRefreshButton() const { return m_Refresh; }
  C3DUIElement* GetCreateButton() const { return m_Create; }
  C3DUIElement* GetDoneButton() const { return m_Done; }
  C3DUIElement* GetShowNavigatorButton() const { return m_ShowNavigator; }

 private:
  void ReleaseHeldValue();
  CEditProfile* Profile() const;

  EditProfileList m_Profiles;
  C3DUITextField* m_TypeList = nullptr;
  C3DUITextField* m_FileList = nullptr;
  C3DUITextField* m_PathField = nullptr;
  C3DUIContainer* m_Panel = nullptr;
  C3DUIElement* m_Done = nullptr;
  C3DUIElement* m_ShowNavigator = nullptr;
  C3DUIElement* m_Camera = nullptr;
  C3DUIElement* m_Play = nullptr;
  C3DUITextField* m_FileNameField = nullptr;
  C3DUIElement* m_Edit = nullptr;
  C3DUIElement* m_Refresh = nullptr;
  C3DUIElement* m_Create = nullptr;
  CParamDef* m_HeldType = nullptr;
  void* m_HeldValue = nullptr;
  uint32_t m_CurrentProfile = 0;
  std::vector<std::string> m_Files;
  bool m_CursorWasShown = false;
  float m_Viewport[6] = {0, 0, 0.8f, 640, 480, 1.0f};
};
