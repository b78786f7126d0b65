#pragma once
// The parameter editor's edit profiles that the game offers: which type a
// file of a folder holds, and what to do after the editor saved one.

#include <memory>
#include <string>
#include <vector>

#include "core/math/Orientation.h"

class CEditProfile {
 public:
  CEditProfile(const char* displayName, const char* extension, const char* typeName, const char* folder)
      : m_DisplayName(displayName), m_Extension(extension), m_TypeName(typeName), m_Folder(folder) {}
  virtual ~CEditProfile() = default;
  // Called after the editor saved a file of the profile's type.
  virtual void OnFileSaved(const char* fileName) { (void)fileName; }
  // The placement of an object to preview; false when there is none.
  virtual bool GetPreviewTransform(COrientation& out) {
    out = COrientation();
    return false;
  }

  std::string m_DisplayName;
  std::string m_Extension;
  std::string m_TypeName;
  std::string m_Folder;
  bool m_Flag = false;
};

// "data/Fire.ini": the level's fire is made again, which reloads the file.
class CFireEditProfile : public CEditProfile {
 public:
  CFireEditProfile() : CEditProfile("FireConstants", "ini", "FireConstants", "data/") {}
  void OnFileSaved(const char* fileName) override;
};

// The game constants are read again.
class CGameEditProfile : public CEditProfile {
 public:
  CGameEditProfile() : CEditProfile("GameConstants", "ini", "VarnholtGameConstants", "data/") {}
  void OnFileSaved(const char* fileName) override;
};

// Challenge files: the challenge restarts from its file once challenges
// are built.
class CChallengeEditProfile : public CEditProfile {
 public:
  CChallengeEditProfile() : CEditProfile("ChallengeLogic", "ini", "ChallengeLogic", "data/terrain/") {}
};

using EditProfileList = std::vector<std::unique_ptr<CEditProfile>>;
