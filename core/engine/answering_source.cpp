// The helper thread of an answering channel source and the hand-over of one call to it.
#include "core/engine/answering_source.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/platform/file_access.h"

namespace tallorex {

// One hand-over slot shared by two threads. The mutex guards call, slots, files, error, done and
// quit; Run fills the slot and waits for done, Serve empties it. Since Run waits for each call to
// finish, one slot is enough.
struct AnsweringChannelSource::Helper {
  std::thread::id answering = std::this_thread::get_id();
  bool inCall = false;  // the answering thread is waiting for a call: idle must not hand over
  int handedOver = 0;

  std::mutex mutex;
  std::condition_variable changed;
  const std::function<void()>* call = nullptr;  // the call waiting for the helper
  platform::ComputeSlots* slots = nullptr;      // the caller's, which the helper computes in
  platform::FileAccess* files = nullptr;        // the caller's file access
  std::exception_ptr error;
  bool done = false;
  bool quit = false;
  std::thread thread;

  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The condition is tested before sleeping, so a call posted before the helper got here is
      // not missed.
      changed.wait(lock, [&] { return quit || call != nullptr; });
      if (quit) return;
      const std::function<void()>* task = call;
      platform::ComputeSlots* taskSlots = slots;
      platform::FileAccess* taskFiles = files;
      // Run needs the mutex to wake every step and idle, so it must not be held while the task
      // computes.
      lock.unlock();
      std::exception_ptr failure;
      {
        platform::ScopedFileAccess serving(taskFiles);
        platform::ScopedComputeSlot slot(taskSlots);
        try {
          (*task)();
        } catch (...) {
          failure = std::current_exception();
        }
      }
      // The slot and file access scopes have ended by now, before done lets Run go on to take the
      // compute slot back.
      lock.lock();
      // Otherwise the next wait would run the same call again, through a pointer whose function
      // may be gone.
      call = nullptr;
      error = failure;
      done = true;
      changed.notify_all();
    }
  }
};

AnsweringChannelSource::AnsweringChannelSource(ChannelSource& source, std::function<void()> idle,
                                               std::chrono::milliseconds step)
    : source_(source), idle_(std::move(idle)), step_(step), helper_(std::make_unique<Helper>()) {}

AnsweringChannelSource::~AnsweringChannelSource() {
  // The thread starts with the first call handed over; without one there is nothing to stop.
  if (!helper_->thread.joinable()) return;
  {
    std::lock_guard lock(helper_->mutex);
    helper_->quit = true;
  }
  helper_->changed.notify_all();
  helper_->thread.join();
}

int AnsweringChannelSource::callsHandedOver() const {
  return helper_->handedOver;
}

void AnsweringChannelSource::Run(const std::function<void()>& call) {
  Helper& helper = *helper_;
  // A call from inside idle would overwrite the one in progress, so it runs here instead.
  if (std::this_thread::get_id() != helper.answering || helper.inCall) {
    call();
    return;
  }
  helper.inCall = true;
  std::exception_ptr error;
  {
    // The helper computes in the caller's stead: the caller's slot is free for it meanwhile,
    // and taken back without blocking the caller's events.
    platform::ScopedAnsweringWait answering(idle_, step_);
    std::unique_lock lock(helper.mutex);
    // The new thread blocks on the mutex until the wait below releases it, by which time the call
    // is fully posted.
    if (!helper.thread.joinable()) helper.thread = std::thread([&helper] { helper.Serve(); });
    helper.call = &call;
    helper.slots = platform::CurrentComputeSlots();
    helper.files = platform::CurrentFileAccess();
    helper.done = false;
    ++helper.handedOver;
    helper.changed.notify_all();
    // With a step of 15 ms and a quick idle, a 50 ms call idles about three times.
    while (!helper.changed.wait_for(lock, step_, [&] { return helper.done; })) {
      lock.unlock();
      if (idle_) idle_();
      lock.lock();
    }
    error = helper.error;
    helper.error = nullptr;
  }
  helper.inCall = false;
  // Rethrown only after inCall is cleared, so the next call is handed over again.
  if (error) std::rethrow_exception(error);
}

void AnsweringChannelSource::Answer() {
  platform::ScopedAnsweringWait answering(idle_, step_);
  if (idle_) idle_();
}

ChannelSeries AnsweringChannelSource::Period(const ReportSite& site, int channel) {
  ChannelSeries series;
  // Capturing locals by reference works because Run returns only once the call has finished.
  Run([&] { series = source_.Period(site, channel); });
  return series;
}

ChannelSeries AnsweringChannelSource::PeriodFrom(const ReportSite& site, int channel,
                                                std::int64_t firstDay) {
  ChannelSeries series;
  Run([&] { series = source_.PeriodFrom(site, channel, firstDay); });
  return series;
}

std::optional<float> AnsweringChannelSource::LastValue(const ReportSite& site, int channel) {
  std::optional<float> value;
  Run([&] { value = source_.LastValue(site, channel); });
  return value;
}

}  // namespace tallorex
