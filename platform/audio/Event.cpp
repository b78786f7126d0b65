/*
 * Keeps an auto-reset flag behind a mutex and condition variable, and lets the waiting thread
 * itself poll the attached sources. Set, Reset, attach and detach change the shared core under its
 * mutex, which Wait gives up only while it sleeps. A source's notification reaches the flag only
 * through a Wait that is running.
 */
#include "platform/audio/Event.h"

#include <algorithm>
#include <chrono>

namespace plat::audio {

namespace {
// How often a wait looks at the buffers that notify its event.
constexpr std::chrono::milliseconds kPollInterval(4);
}  // namespace

Event::Event(bool signalled) : m_Core(std::make_shared<EventCore>()) {
  m_Core->signalled = signalled;
}

Event::~Event() = default;

void Event::Set() {
  {
    std::lock_guard lock(m_Core->mutex);
    m_Core->signalled = true;
  }
  m_Core->wake.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(m_Core->mutex);
  m_Core->signalled = false;
}

bool Event::Wait(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  EventCore& core = *m_Core;
  std::unique_lock lock(core.mutex);
  for (;;) {
    // A source is asked with the core's lock held, so that it cannot be
    // detached (and destroyed) while it answers.
    for (NotifySource* source : core.sources) {
      // The loop goes on after a true answer, because each source reports what happened since it
      // was last asked. Several hits in one pass still make one signal.
      if (source->PollNotification(&core)) core.signalled = true;
    }
    if (core.signalled) {
      core.signalled = false;
      return true;
    }
    const bool infinite = timeoutMs == kWaitInfinite;
    const Clock::time_point now = Clock::now();
    // Tested after the signal, so a timeout of 0 still polls once and can succeed.
    if (!infinite && now >= deadline) return false;
    if (core.sources.empty()) {
      if (infinite) {
        core.wake.wait(lock);
      } else {
        core.wake.wait_until(lock, deadline);
      }
    } else {
      Clock::time_point until = now + kPollInterval;
      if (!infinite) until = std::min(until, deadline);
      core.wake.wait_until(lock, until);
    }
  }
}

void AttachNotifySource(EventCore& core, NotifySource* source) {
  std::lock_guard lock(core.mutex);
  if (std::find(core.sources.begin(), core.sources.end(), source) == core.sources.end())
    core.sources.push_back(source);
}

void DetachNotifySource(EventCore& core, NotifySource* source) {
  std::lock_guard lock(core.mutex);
  std::erase(core.sources, source);
}

}  // namespace plat::audio
