#pragma once
// A settings file a level opens from, read once when the level opens: its
// text and, when the text is a challenge, the challenge value (which the
// level hands to its challenge logic) and the camera keys its swoop camera
// starts from. A text of another type is a scenario's settings themselves.

#include <memory>
#include <string>

#include "rules/CameraKeys.h"
#include "rules/ChallengeTypes.h"

struct ChallengeFile {
  std::string path;
  // Whether the file could be read.
  bool found = false;
  // The file's text up to its first NUL.
  std::string text;
  // Null when the file is missing or not a challenge.
  ChallengeDef challenge;
  // The camera keys found in the text.
  CameraKeys camera;

  // The challenge's scenario and default savegame; empty without a
  // challenge or when it names none.
  std::string ScenarioFile() const;
  std::string DefaultSavegame() const;
};

// One read of the file (none for an empty path; the reader reports a file
// that cannot be opened).
ChallengeFile ReadChallengeFile(const std::string& path);
