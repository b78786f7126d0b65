#pragma once
// One kind of file the parameter editor's navigator offers: the name shown,
// the file extension, the parameter type a file holds (also the first word
// of such a file) and the folder searched. A profile also makes the running
// game take up a saved file and tells where the edited object sits. The
// world hands over its own profiles (SetWorldEditProfileSource); the editors
// add theirs.

#include <memory>
#include <string>
#include <vector>

#include "core/math/Orientation.h"

class CEditProfile {
 public:
  CEditProfile(const char* name, const char* extension, const char* typeName, const char* folder,
               bool tickLevel = false)
      : m_Name(name), m_Extension(extension), m_TypeName(typeName), m_Folder(folder), m_TickLevel(tickLevel) {}
  virtual ~CEditProfile() = default;
  CEditProfile(const CEditProfile&) = delete;
  CEditProfile& operator=(const CEditProfile&) = delete;

  // Called after the file was saved: the game takes up the changed file.
  virtual void Apply(const char* fileName) { (void)fileName; }
  // The placement of the edited object in the world; frame is left as it
  // is when there is none (callers start from the identity).
  virtual void GetEditFrame(COrientation& frame) { (void)frame; }

  std::string m_Name;
  std::string m_Extension;
  std::string m_TypeName;
  // Searched with its sub-folders; ends with "/".
  std::string m_Folder;
  // The parameter editor ticks the level itself while a file of this kind
  // is open.
  bool m_TickLevel = false;
};

using EditProfileList = std::vector<std::unique_ptr<CEditProfile>>;

// The world's own profiles, which come first: the program installs the
// game's source at start-up. Without one there are none.
using EditProfileSource = void (*)(EditProfileList& profiles);
void SetWorldEditProfileSource(EditProfileSource source);
EditProfileSource GetWorldEditProfileSource();
void AddWorldEditProfiles(EditProfileList& profiles);
