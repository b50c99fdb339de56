// The answering channel source: the creating thread's calls are carried out elsewhere while it
// idles, other threads' calls directly, and the caller's compute slot is lent to the helper.
#include "core/engine/answering_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/engine/site_list.h"
#include "core/platform/file_access.h"

namespace tallorex {
namespace {

using namespace std::chrono_literals;

// Records the thread of each call; a call lasts `pause`, and channel 13 fails.
class RecordingSource : public ChannelSource {
 public:
  std::chrono::milliseconds pause{0};
  std::thread::id lastThread;
  platform::FileAccess* lastFiles = nullptr;
  ChannelSeries Period(const ReportSite& site, int channel) override {
    Note(channel);
    ChannelSeries series;
    series.values = {static_cast<float>(channel), static_cast<float>(site.name.size())};
    return series;
  }
  std::optional<float> LastValue(const ReportSite&, int channel) override {
    Note(channel);
    return static_cast<float>(channel) / 2;
  }
  ChannelSeries PeriodFrom(const ReportSite& site, int channel, std::int64_t firstDay) override {
    ChannelSeries series = Period(site, channel);
    series.values.push_back(static_cast<float>(firstDay));
    return series;
  }
  std::optional<DayRange> ReportDays() const override { return DayRange{86400, 7 * 86400}; }
  int ConcurrentCalls() const override { return 8; }
  int ComputingCalls() const override { return 2; }

 private:
  void Note(int channel) {
    lastThread = std::this_thread::get_id();
    lastFiles = platform::CurrentFileAccess();
    std::this_thread::sleep_for(pause);
    if (channel == 13) throw std::runtime_error("channel 13 unreadable");
  }
};

ReportSite Site(const char* name) {
  ReportSite site;
  site.name = name;
  return site;
}

TEST(AnsweringChannelSource, TheCreatorsCallsRunElsewhereWhileItIdles) {
  RecordingSource inner;
  inner.pause = 120ms;
  int idles = 0;
  AnsweringChannelSource source(
      inner, [&] { ++idles; }, 10ms);
  EXPECT_EQ(source.ConcurrentCalls(), 8);
  EXPECT_EQ(source.ComputingCalls(), 2);
  platform::FileAccess files;
  platform::ScopedFileAccess serving(&files);

  const ChannelSeries series = source.Period(Site("A001"), 3);
  EXPECT_EQ(series.values, (std::vector<float>{3.0f, 4.0f}));
  EXPECT_NE(inner.lastThread, std::this_thread::get_id());
  // The helper reads through the caller's file access.
  EXPECT_EQ(inner.lastFiles, &files);
  EXPECT_GE(idles, 5);
  EXPECT_EQ(source.LastValue(Site("A001"), 5), 2.5f);
  EXPECT_EQ(source.callsHandedOver(), 2);

  // What a report asks of a source beyond its own days reaches the source it wraps.
  ASSERT_TRUE(source.ReportDays().has_value());
  EXPECT_EQ(source.ReportDays()->first, 86400);
  EXPECT_EQ(source.PeriodFrom(Site("A001"), 3, 42).values,
            (std::vector<float>{3.0f, 4.0f, 42.0f}));
  EXPECT_NE(inner.lastThread, std::this_thread::get_id());

  // A failed call fails for the caller, and the source goes on serving.
  EXPECT_THROW(source.Period(Site("A001"), 13), std::runtime_error);
  EXPECT_EQ(source.Period(Site("B1"), 1).values, (std::vector<float>{1.0f, 2.0f}));
}

TEST(AnsweringChannelSource, OtherThreadsAndIdleCallDirectly) {
  RecordingSource inner;
  inner.pause = 30ms;
  AnsweringChannelSource* self = nullptr;
  std::thread::id idleCallThread;
  int idles = 0;
  AnsweringChannelSource source(
      inner,
      [&] {
        // A call made while the answering thread idles (its window's events) is its own.
        if (idles++ == 0) {
          self->LastValue(Site("C"), 1);
          idleCallThread = inner.lastThread;
        }
      },
      5ms);
  self = &source;
  source.Period(Site("A"), 1);
  EXPECT_EQ(idleCallThread, std::this_thread::get_id());
  EXPECT_EQ(source.callsHandedOver(), 1);

  std::thread::id worker, served;
  std::thread([&] {
    worker = std::this_thread::get_id();
    source.Period(Site("B"), 2);
    served = inner.lastThread;
  }).join();
  EXPECT_EQ(served, worker);
  EXPECT_EQ(source.callsHandedOver(), 1);
}

// With one compute slot, held by the answering thread, the helper can only compute with the
// slot lent to it; the answering thread has it back once the call is done.
TEST(AnsweringChannelSource, TheCallersOnlySlotIsLentToTheHelper) {
  platform::ComputeSlots slots(1);
  platform::ScopedComputeSlot held(&slots);
  RecordingSource inner;
  inner.pause = 20ms;
  AnsweringChannelSource source(inner, {}, 5ms);
  EXPECT_EQ(source.Period(Site("A"), 1).values.size(), 2u);
  EXPECT_EQ(source.LastValue(Site("A"), 4), 2.0f);
  // Held again: another thread cannot take it.
  std::atomic<bool> taken{true};
  std::thread([&] { taken = slots.TryAcquireFor(20ms); }).join();
  EXPECT_FALSE(taken);
}

}  // namespace
}  // namespace tallorex
