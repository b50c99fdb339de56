// Reading a site's chart through the report's channel source.
#include "core/report/site_chart_data.h"

#include "core/base/calendar.h"
#include "core/engine/site_list.h"

namespace tallorex {

SiteChartData ReadSiteChart(ChannelSource& source, const ReportSite& site, std::int64_t startDate,
                            std::int64_t endDate) {
  SiteChartData data;
  data.site = &site;
  data.channels = ChooseChannels(site);
  data.referenceFlow = site.referenceFlow;
  data.periodStart = startDate;
  data.periodEnd = (endDate < startDate ? startDate : endDate) + kSecondsPerDay;
  if (data.channels.flow >= 0) data.flow = source.Period(site, data.channels.flow);
  for (int i = 0; i < kLastReadingChannels; ++i) {
    if (data.channels.lastReading[i] >= 0)
      data.lastReadings[i] = source.Period(site, data.channels.lastReading[i]);
  }
  if (!data.flow.empty()) {
    data.periodAverage = PeriodAverage(data.flow);
    data.nightAverage = NightAverage(data.flow, site);
  } else {
    data.noFlow = WhyNoFlow(data.channels, data.flow);
  }
  data.nightSpans = NightWindowSpans(site, data.periodStart, data.periodEnd);
  return data;
}

std::vector<SampleRun> SampleRuns(const ChannelSeries& series) {
  std::vector<SampleRun> runs;
  for (std::size_t i = 0; i < series.count(); ++i) {
    const bool reading = i < series.flags.size() && series.flags[i] == 0;
    if (runs.empty() || runs.back().reading != reading) runs.push_back({i, i, reading});
    runs.back().end = i + 1;
  }
  return runs;
}

}  // namespace tallorex
