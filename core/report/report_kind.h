// The report layouts a user can choose: the suite's two (0 and 1, as stored in report
// configuration files) and this program's night-flow trend.
#pragma once

namespace tallorex {

enum class ReportKind { FlowSummary = 0, DailyBalance = 1, NightTrend = 2 };

}  // namespace tallorex
