/*
 * Runs each periodic callback on its own thread and stops it on request. A map from id to shared
 * Timer, under one lock, records what is running, while each Timer has its own lock for the stop
 * flag. The thread holds its own reference to the Timer, so the object outlives its removal from
 * the map.
 */
#include "platform/input/MultimediaTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace plat::input {
namespace {

struct Timer {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

struct Timers {
  std::mutex lock;
  std::map<uint32_t, std::shared_ptr<Timer>> running;
  uint32_t lastId = 0;
};

Timers& State() {
  static Timers* state = new Timers;  // never destroyed: timer threads may outlive static destruction order
  return *state;
}

void Run(std::shared_ptr<Timer> timer, uint32_t id, uint32_t periodMs, TimerCallback callback,
         uintptr_t user) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(periodMs);
  auto next = Clock::now() + period;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(timer->lock);
      // Wakes early only for a stop; reaching the deadline gives false and goes on to the
      // callback. The lock is released before the callback, so a callback can stop its own timer.
      if (timer->wake.wait_until(guard, next, [&] { return timer->stop; })) return;
    }
    callback(id, user);
    // Counts from the last deadline, so callback time adds no drift. With a period of 10 and a
    // deadline of 100, finishing at 104 gives 110, but finishing at 125 gives 135.
    next += period;
    // After a long stall, start counting again from now rather than firing
    // a burst of late calls.
    const auto now = Clock::now();
    if (next < now) next = now + period;
  }
}

}  // namespace

uint32_t TimeSetEvent(uint32_t periodMs, uint32_t /*resolutionMs*/, TimerCallback callback, uintptr_t user) {
  if (callback == nullptr) return 0;
  if (periodMs == 0) periodMs = 1;
  auto timer = std::make_shared<Timer>();
  // Held until the thread is stored in the map, so a first callback that kills its own timer waits
  // and then finds it.
  std::lock_guard<std::mutex> guard(State().lock);
  uint32_t id = ++State().lastId;
  if (id == 0) id = ++State().lastId;
  timer->thread = std::thread(Run, timer, id, periodMs, callback, user);
  State().running[id] = timer;
  return id;
}

bool TimeKillEvent(uint32_t timerId) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().running.find(timerId);
    if (it == State().running.end()) return false;
    timer = it->second;
    State().running.erase(it);
  }
  {
    std::lock_guard<std::mutex> guard(timer->lock);
    timer->stop = true;
  }
  timer->wake.notify_all();
  // A thread cannot join itself; it is detached and leaves its loop at the next wait.
  if (timer->thread.get_id() == std::this_thread::get_id()) {
    timer->thread.detach();
  } else {
    timer->thread.join();
  }
  return true;
}

uint32_t RunningTimerCount() {
  std::lock_guard<std::mutex> guard(State().lock);
  return static_cast<uint32_t>(State().running.size());
}

}  // namespace plat::input
