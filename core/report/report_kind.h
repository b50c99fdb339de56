// The two report layouts a user can choose.
#pragma once

namespace tallorex {

enum class ReportKind { FlowSummary = 0, DailyBalance = 1 };

}  // namespace tallorex
