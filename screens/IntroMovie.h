#pragma once
// A page that plays one animation and then hands over to what follows it.

#include "framework/world/UIActionLayer.h"

class CIntroMovie : public CUIActionLayer {
 public:
  // Called once, when the animation ended or was skipped.
  virtual void OnMovieFinished() = 0;
};
