/*
 * Decodes the sound image of a 3D screen in one forward pass and hands each button's sounds to a
 * callback. ReadUISoundImage steps over the version and lets SoundReader::Block recurse through
 * the entries, walking the control tree by name alongside the bytes. The strings handed on point
 * straight into the caller's image, so a receiver that keeps them needs that memory to stay alive.
 */
#include "core/ui3d/UISoundFile.h"

#include <strings.h>

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/BaseUIContainer.h"

namespace {

// Nesting deeper than any screen has: a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

class SoundReader {
 public:
  SoundReader(const uint8_t* data, size_t size, const UIButtonSoundsReceiver& receiver)
      : m_Data(data), m_Size(size), m_Receiver(receiver) {}

  bool U8(uint8_t& out) {
    if (m_Position >= m_Size) return false;
    out = m_Data[m_Position++];
    return true;
  }
  bool U16(uint16_t& out) {
    // m_Position never passes m_Size, so the subtraction cannot wrap. Bytes 34 12 (hex) give
    // 0x1234.
    if (m_Size - m_Position < 2) return false;
    out = uint16_t(m_Data[m_Position] | m_Data[m_Position + 1] << 8);
    m_Position += 2;
    return true;
  }
  bool String(const char*& out) {
    const void* end = std::memchr(m_Data + m_Position, 0, m_Size - m_Position);
    if (end == nullptr) return false;
    out = reinterpret_cast<const char*>(m_Data + m_Position);
    m_Position = size_t(static_cast<const uint8_t*>(end) - m_Data) + 1;
    return true;
  }

  bool Block(CBaseUIContainer* container, int depth) {
    if (depth > kMaxDepth) return false;
    uint16_t count = 0;
    if (!U16(count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
      uint8_t kind = 0;
      const char* name = nullptr;
      if (!U8(kind) || !String(name)) return false;
      C3DUIElement* control = container != nullptr ? container->FindChild(name) : nullptr;
      if (kind == 0) {
        auto* inner = dynamic_cast<C3DUIContainer*>(control);
        // A name that is no container gives null here, yet the nested block must still be read, or
        // the next entry would start at the wrong byte.
        if (!Block(inner, depth + 1)) return false;
      } else if (kind == 1) {
        UIButtonSounds sounds;
        uint8_t selectLoop = 0, overLoop = 0;
        if (!U8(selectLoop) || !String(sounds.select) || !U8(overLoop) || !String(sounds.over) ||
            !String(sounds.leave) || !String(sounds.deselect))
          return false;
        sounds.selectLoop = selectLoop != 0;
        sounds.overLoop = overLoop != 0;
        // Runs as records are read, so a later failure does not take back sounds already handed
        // out.
        if (control != nullptr && m_Receiver) m_Receiver(control, sounds);
      }
    }
    return true;
  }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Position = 0;
  const UIButtonSoundsReceiver& m_Receiver;
};

}  // namespace

bool ReadUISoundImage(const uint8_t* data, size_t size, CBaseUIContainer* top,
                      const UIButtonSoundsReceiver& receiver) {
  if (data == nullptr) size = 0;
  SoundReader reader(data, size, receiver);
  uint16_t version = 0;
  if (reader.U16(version) && reader.Block(top, 0)) return true;
  DebugPrintf("The screen's sound file is cut short (%zu bytes); the rest is not read.\n", size);
  return false;
}

std::string UISoundFileName(const char* meshPath) {
  std::string name = meshPath != nullptr ? meshPath : "";
  // Written as a sum because size() - 5 would wrap for short names.
  for (size_t i = 0; i + 5 <= name.size(); ++i)
    if (strncasecmp(name.c_str() + i, ".mesh", 5) == 0) {
      name.resize(i);
      break;
    }
  return name + ".bsnd";
}
