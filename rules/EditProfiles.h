#pragma once
// The parameter editor's edit profiles that the game offers: which type a
// file of a folder holds, and what to do after the editor saved one.

#include "framework/world/EditProfile.h"

// "data/Fire.ini": the level's fire is made again, which reloads the file.
class CFireEditProfile : public CEditProfile {
 public:
  CFireEditProfile() : CEditProfile("FireConstants", "ini", "FireConstants", "data/") {}
  void Apply(const char* fileName) override;
};

// The game constants are read again.
class CGameEditProfile : public CEditProfile {
 public:
  CGameEditProfile() : CEditProfile("GameConstants", "ini", "VarnholtGameConstants", "data/") {}
  void Apply(const char* fileName) override;
};

// Challenge files: the challenge restarts from its file once challenges
// are built.
class CChallengeEditProfile : public CEditProfile {
 public:
  CChallengeEditProfile() : CEditProfile("ChallengeLogic", "ini", "ChallengeLogic", "data/terrain/") {}
};
