// Fuzzes the joint property readers over arbitrary text: the first byte
// splits the input into the property text and the key. A value read must lie
// inside the text, and a found key must be found again by the number reader.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ui3d/JointProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = size_t(data[0]) % size;
  const std::string text(reinterpret_cast<const char*>(data) + 1, split > 0 ? split - 1 : 0);
  const std::string key(reinterpret_cast<const char*>(data) + (split > 0 ? split : 1),
                        size - (split > 0 ? split : 1));
  std::string value;
  const bool found = GetJointProperty(text.c_str(), key.c_str(), &value);
  if (!found && !value.empty()) std::abort();
  if (value.size() > std::strlen(text.c_str())) std::abort();
  float numbers[5];
  if (GetJointPropertyFloats(text.c_str(), key.c_str(), numbers, 5, 1.0f) != found) std::abort();
  return 0;
}
