// A channel source for a thread that must go on answering while a report is computed (a
// window's): the calls that thread makes are carried out on a helper thread, and the calling
// thread meanwhile calls an idle function, in which the window handles its events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/engine/channel_series.h"

namespace tallorex {

class AnsweringChannelSource final : public ChannelSource {
 public:
  // `source` serves every call and must outlive this one. The thread creating this source is
  // the one that answers: its calls go to the helper, and it calls `idle` every `step` until
  // a call is done (also while it waits for its compute slot again). Calls made on other
  // threads, or from inside `idle`, go to `source` directly.
  AnsweringChannelSource(ChannelSource& source, std::function<void()> idle,
                         std::chrono::milliseconds step = std::chrono::milliseconds(15));
  ~AnsweringChannelSource() override;
  AnsweringChannelSource(const AnsweringChannelSource&) = delete;
  AnsweringChannelSource& operator=(const AnsweringChannelSource&) = delete;

  ChannelSeries Period(const ReportSite& site, int channel) override;
  std::optional<float> LastValue(const ReportSite& site, int channel) override;
  ChannelSeries PeriodFrom(const ReportSite& site, int channel, std::int64_t firstDay) override;
  std::optional<DayRange> ReportDays() const override { return source_.ReportDays(); }
  int ConcurrentCalls() const override { return source_.ConcurrentCalls(); }
  int ComputingCalls() const override { return source_.ComputingCalls(); }

  // For the answering thread between its calls (its progress told): calls idle once, with its
  // compute slot given back meanwhile, so that the others go on computing.
  void Answer();

  // The calls carried out on the helper thread so far.
  int callsHandedOver() const;

 private:
  struct Helper;
  // Runs `call` on the helper thread while the answering thread idles; directly elsewhere.
  void Run(const std::function<void()>& call);

  ChannelSource& source_;
  std::function<void()> idle_;
  std::chrono::milliseconds step_;
  std::unique_ptr<Helper> helper_;
};

}  // namespace tallorex
