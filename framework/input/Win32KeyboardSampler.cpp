/*
 * Turns key messages from the installed hook into input batches for the input manager. The hook
 * procedure is a plain function, so it reaches the sampler through g_KeyboardSampler, which the
 * constructor sets before installing the hook and the destructor clears after removing it. OnKey
 * builds one batch per transition, the typed event ahead of the bound controls, and the message
 * then goes on down the hook chain.
 */
#include "framework/input/Win32KeyboardSampler.h"

#include "core/diag/DebugLog.h"
#include "framework/input/InputMan.h"
#include "platform/input/VirtualKeys.h"

namespace {

CWin32KeyboardSampler* g_KeyboardSampler = nullptr;

}  // namespace

CWin32KeyboardSampler::CWin32KeyboardSampler() {
  g_KeyboardSampler = this;
  m_Hook = plat::input::SetKeyboardHook(&KeyboardHookProc);
  if (m_Hook == 0) DebugPrintf("CWin32KeyboardSampler: Could not install the keyboard hook!\n");
}

CWin32KeyboardSampler::~CWin32KeyboardSampler() {
  if (m_Hook != 0) plat::input::UnhookKeyboardHook(m_Hook);
  m_Hook = 0;
  if (g_KeyboardSampler == this) g_KeyboardSampler = nullptr;
}

float CWin32KeyboardSampler::GetValue(uint32_t vk) {
  if (vk > 255) return 0.0f;
  return plat::input::IsKeyHeld(static_cast<int>(vk)) ? 1.0f : 0.0f;
}

void CWin32KeyboardSampler::OnKey(uint32_t vk, uint32_t keyData, bool released) {
  using namespace plat::input;
  uint8_t modifiers = 0;
  if (plat::input::IsKeyHeld(VK_SHIFT)) modifiers |= kInputShift;
  if (plat::input::IsKeyHeld(VK_CONTROL)) modifiers |= kInputCtrl;
  if (plat::input::IsKeyHeld(VK_MENU) || (keyData & (1u << 29)) != 0) modifiers |= kInputAlt;

  // Bit 30 tells whether the key was already down before this message: set on auto-repeat and on a
  // release, clear on a first press.
  const bool wasDown = (keyData & (1u << 30)) != 0;
  InputEventBatch batch;

  if (!released) {
    uint8_t state[256];
    GetKeyboardState(state);
    uint8_t character = 0;
    // ToAscii returns 1 for exactly one character. No translation (0), two characters (2) or a
    // dead key (negative) leave the character at 0, and the event still goes out with its key
    // code.
    if (ToAscii(vk, (keyData >> 16) & 0xFFFF, state, &character) != 1) character = 0;
    UIInputEvent typed;
    typed.control = 0;
    typed.keyCode = static_cast<int32_t>(vk);
    typed.character = character;
    typed.flags = modifiers;
    batch.push_back(typed);
  }

  CInputMan* input = GetInputMan();
  // Auto-repeat types the character again but never repeats a control.
  if (!(wasDown && !released) && input != nullptr)
    input->MapDeviceCode(batch, kSlotKeyboard, vk, modifiers, released, 0.0f, 0.0f, 1.0f);

  if (!batch.empty() && input != nullptr) input->QueueBatch(std::move(batch));
}

intptr_t KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam) {
  CWin32KeyboardSampler* sampler = g_KeyboardSampler;
  // Taken before the event runs: whatever the event's consumers do, the chain
  // goes on from this hook.
  const plat::input::HookHandle hook = sampler != nullptr ? sampler->GetHook() : 0;
  const uint32_t keyData = static_cast<uint32_t>(lParam);
  if (code == plat::input::HC_ACTION && sampler != nullptr)
    sampler->OnKey(static_cast<uint32_t>(wParam), keyData, (keyData & 0x80000000u) != 0);
  return plat::input::CallNextKeyboardHook(hook, code, wParam, lParam);
}
