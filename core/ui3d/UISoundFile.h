#pragma once
// The sound file of a 3D screen (".bsnd", one per screen mesh): for the
// screen's containers and buttons, by control name, the four sounds of each
// button. Little-endian, no alignment: a u16 version, then one container
// block (a u16 count of entries; an entry is a kind byte, the control's name
// NUL-terminated and, for kind 0, a nested block, for kind 1, a button
// record: select loop byte, select sound, over loop byte, over sound, leave
// sound, deselect sound, each sound NUL-terminated). Other kinds carry no body.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class C3DUIElement;
class CBaseUIContainer;

struct UIButtonSounds {
  bool selectLoop = false;
  const char* select = "";
  bool overLoop = false;
  const char* over = "";
  const char* leave = "";
  const char* deselect = "";
};

// Called for every button record whose name matches a control; the
// receiver decides whether the control takes sounds.
using UIButtonSoundsReceiver = std::function<void(C3DUIElement* control, const UIButtonSounds& sounds)>;

// Reads the image against the top container (which may be null: the records
// are read and dropped). Entries naming no control are skipped. Stops at the
// end of the bytes: false, with one log line, for an image cut short.
bool ReadUISoundImage(const uint8_t* data, size_t size, CBaseUIContainer* top,
                      const UIButtonSoundsReceiver& receiver);

// The sound file of a screen mesh: the path cut at its first ".mesh" (any
// letter case) with ".bsnd" after it; a path without ".mesh" gets ".bsnd"
// appended.
std::string UISoundFileName(const char* meshPath);
