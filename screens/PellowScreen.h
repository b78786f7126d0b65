#pragma once
// What the pages of the mascot's section share: a layout whose buttons carry
// their own places, the shell's sounds, Back on Escape, and picture pages
// turned with Prev and Next.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "screens/ShellScreen.h"

class CSprite;

// The mascot's topics; each names the sprite whose frames are its pages.
enum MascotTopic : int32_t {
  kTopicHistory = 0,
  kTopicStory = 1,
  kTopicScience = 2,
  kTopicTool = 3,
  kTopicGood = 4,
  kTopicCould = 5,
  kTopicWho = 6,
};

class CPellowScreen : public CShellScreen {
 public:
  struct ButtonDef {
    int32_t id;
    const char* sprite;
  };

  // The page shown, null without one.
  virtual CSprite* GetPage() const { return nullptr; }

 protected:
  // Loads the layout, registers the sounds, clears the screen, adds the
  // background (none for null) and the buttons in order; backId gets
  // Escape and the back sound. The background's picture, null without it.
  CUISprite* BuildPage(const char* layout, const char* background, std::initializer_list<ButtonDef> buttons,
                       int32_t backId);
  // The base tick, then the clicked button (-1 when none or when the page
  // is gone).
  int32_t PollButtons(float seconds);
  // One page on (+1) or back (-1); nothing past either end.
  static void TurnPage(CSprite* page, int step);
  // A sprite that stays on the frame it is given.
  static void HoldStill(CSprite* page);
};

// The mascot's web site, a setting of the program ("MascotSite" under the
// game's key of the settings store); empty when none is set.
std::string GetMascotSite();
