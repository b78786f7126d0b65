/*
 * Fills the key bindings with their defaults from a fixed table. SetDefaultBindings first resets
 * the records and then copies each row into the record that its action number selects, one code
 * per device slot. Actions without a row stay as the reset leaves them.
 */
#include "core/settings/GameSettings.h"

namespace {

// Windows virtual-key codes, the numbers "settings.dat" stores for the keyboard.
constexpr uint32_t kVkBack = 8;
constexpr uint32_t kVkTab = 9;
constexpr uint32_t kVkReturn = 13;
constexpr uint32_t kVkShift = 16;
constexpr uint32_t kVkControl = 17;
constexpr uint32_t kVkEscape = 27;
constexpr uint32_t kVkSpace = 32;
constexpr uint32_t kVkPrior = 33;
constexpr uint32_t kVkNext = 34;
constexpr uint32_t kVkEnd = 35;
constexpr uint32_t kVkLeft = 37;
constexpr uint32_t kVkUp = 38;
constexpr uint32_t kVkRight = 39;
constexpr uint32_t kVkDown = 40;
constexpr uint32_t kVkInsert = 45;
constexpr uint32_t kVkDelete = 46;
constexpr uint32_t kVkNumpad1 = 97;
constexpr uint32_t kVkF1 = 112;
// Letters must be given as capitals, whose character codes equal the virtual-key codes: 'P' is 80,
// whereas 'p' would be 112, the code of F1.
constexpr uint32_t Key(char letterOrDigit) {
  return static_cast<uint32_t>(letterOrDigit);
}

// Mouse codes of the mouse slot.
constexpr uint32_t kMouseLeft = 1;
constexpr uint32_t kMouseRight = 2;
constexpr uint32_t kMouseMiddle = 4;
constexpr uint32_t kMouseWheelUp = 5;
constexpr uint32_t kMouseWheelDown = 6;
constexpr uint32_t kMouseMoveLeft = 7;
constexpr uint32_t kMouseMoveRight = 8;
constexpr uint32_t kMouseMoveUp = 9;
constexpr uint32_t kMouseMoveDown = 10;

// One row of the defaults; 0 stands where the action has no default code in that slot. A code may
// serve several actions, as kVkControl does for 34, 37 and 39.
struct DefaultBinding {
  uint32_t action;
  uint32_t keyboard;
  uint32_t keyboard2;
  uint32_t mouse;
  uint32_t joystick;
};

// Joystick codes: 1 to 32 buttons, 33 and above axis directions.
constexpr DefaultBinding kDefaultBindings[] = {
    {1, kVkEscape, 0, 0, 0},
    {2, Key('P'), 0, 0, 0},
    {3, Key('O'), 0, 0, 0},
    {4, kVkEnd, 0, 0, 0},
    {5, kVkSpace, 0, 0, 0},
    {6, kVkBack, 0, 0, 0},
    {7, kVkTab, 0, 0, 0},
    {9, Key('I'), 0, 0, 0},
    {14, Key('R'), 0, 0, 0},
    {15, kVkNext, 0, kMouseWheelUp, 0},
    {16, kVkPrior, 0, kMouseWheelDown, 0},
    {17, kVkNumpad1, 0, kMouseMiddle, 0},
    {18, Key('Z'), 0, 0, 0},
    {21, kVkUp, Key('W'), 0, 39},
    {22, kVkDown, Key('S'), 0, 40},
    {23, kVkLeft, Key('A'), 0, 33},
    {24, kVkRight, Key('D'), 0, 34},
    {25, Key('G'), 0, 0, 0},
    {26, Key('T'), 0, 0, 0},
    {29, 0, 0, kMouseMoveDown, 35},
    {30, 0, 0, kMouseMoveUp, 36},
    {31, 0, 0, kMouseMoveLeft, 33},
    {32, 0, 0, kMouseMoveRight, 34},
    {33, Key('J'), 0, kMouseMiddle, 4},
    {34, kVkControl, 0, 0, 10},
    {35, kVkShift, 0, 0, 1},
    {36, kVkInsert, 0, 0, 9},
    {37, kVkControl, 0, 0, 0},
    {38, kVkShift, 0, 0, 0},
    {39, kVkControl, 0, 0, 0},
    {40, kVkDelete, 0, 0, 0},
    {41, kVkShift, 0, 0, 0},
    {42, Key('D'), 0, 0, 2},
    {43, kVkReturn, 0, kMouseRight, 0},
    {48, 0, 0, kMouseLeft, 1},
    {49, kVkNext, 0, 0, 0},
    {50, kVkPrior, 0, 0, 0},
    {51, Key('1'), 0, 0, 2},
    {52, Key('2'), 0, 0, 3},
    {53, Key('3'), 0, 0, 4},
    {54, Key('4'), 0, 0, 5},
    {56, kVkF1, 0, 0, 0},
    {57, Key('M'), 0, 0, 0},
    {58, Key('D'), 0, 0, 0},
    {59, Key('W'), 0, 0, 0},
    {60, Key('B'), 0, 0, 0},
    {61, Key('T'), 0, 0, 0},
    {62, Key('E'), 0, 0, 0},
    {63, Key('F'), 0, 0, 0},
    {64, Key('L'), 0, 0, 0},
    {65, Key('U'), 0, 0, 0},
    {66, Key('R'), 0, 0, 0},
    {67, Key('S'), 0, 0, 0},
    {68, kVkDelete, 0, 0, 0},
    {69, Key('U'), 0, 0, 0},
    {70, Key('C'), 0, 0, 0},
};

}  // namespace

void CGameSettings::SetDefaultBindings() {
  // The reset must come first, or it would undo the defaults written below.
  ResetBindings(kGameActionCount);
  for (const DefaultBinding& binding : kDefaultBindings) {
    // The action number is used as the index without a range check, so there must be more than 70
    // records, 70 being the highest number in the table.
    CBindingRecord& record = m_Bindings[binding.action];
    // The slot gives a code its meaning: action 21 gets 38 (up arrow), 87 ('W'), no mouse code and
    // joystick code 39, an axis direction, although 39 on the keyboard is the right arrow.
    record.m_Codes[kSlotKeyboard] = binding.keyboard;
    record.m_Codes[kSlotKeyboard2] = binding.keyboard2;
    record.m_Codes[kSlotMouse] = binding.mouse;
    record.m_Codes[kSlotJoystick1] = binding.joystick;
  }
}

uint32_t CGameSettings::GetVersion() const {
  return kGameSettingsVersion;
}
