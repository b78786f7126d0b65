#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait), and a
// successful wait resets it. A buffer given notification positions on an
// event also sets it, when its play cursor enters the part of the buffer
// that begins at one of the positions: a wait looks at those buffers every
// few milliseconds, so no thread of its own watches them.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::audio {

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// A buffer that notifies an event; answers whether its cursor entered a
// part of the buffer that notifies this event since it was last asked.
class NotifySource {
 public:
  virtual bool PollNotification(const void* event) = 0;

 protected:
  ~NotifySource() = default;
};

struct EventCore {
  std::mutex mutex;
  std::condition_variable wake;
  bool signalled = false;
  std::vector<NotifySource*> sources;
};

class Event {
 public:
  explicit Event(bool signalled);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was set (and resets it), false after timeoutMs.
  bool Wait(uint32_t timeoutMs);

  // Buffers keep the core alive while they notify it, so that an event may
  // go before the buffers that were told about it.
  const std::shared_ptr<EventCore>& GetCore() const { return m_Core; }

 private:
  std::shared_ptr<EventCore> m_Core;
};

void AttachNotifySource(EventCore& core, NotifySource* source);
void DetachNotifySource(EventCore& core, NotifySource* source);

}  // namespace plat::audio
