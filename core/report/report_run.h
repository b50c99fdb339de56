// One report from the selection to its typed table. The desktop program's Generate, the report
// command and the tests run a report through it; the grid, the print, the CSV and workbook
// exports, the text table and the chart then render from the table it fills.
#pragma once

#include "core/report/report_grid.h"
#include "core/report/report_kind.h"
#include "core/report/report_layouts.h"

namespace tallorex {

class ChannelSource;
class SiteList;
class WordFile;

class ReportRun {
 public:
  // The layout, the sites (those whose `selected` flag is set are reported), where their channel
  // data come from and the words of the headers and labels. All of them must outlive the run.
  ReportRun(ReportKind kind, const SiteList& sites, ChannelSource& source, const WordFile& words,
            ReportOptions options = {})
      : kind_(kind), sites_(sites), source_(source), words_(words), options_(options) {}

  ReportKind kind() const { return kind_; }
  const ReportOptions& options() const { return options_; }

  // Replaces the table's contents with the report, telling `progress` as it goes; a stop asked
  // through it leaves the rows computed so far (see LayoutProgress). Exceptions of the channel
  // source pass through.
  ReportBuildResult Fill(ReportGrid& table, const LayoutProgress& progress = {}) const {
    return BuildReport(kind_, table, sites_, source_, words_, options_, progress);
  }

  // The whole report as a new table.
  ReportGrid Table() const {
    ReportGrid table;
    Fill(table);
    return table;
  }

 private:
  ReportKind kind_;
  const SiteList& sites_;
  ChannelSource& source_;
  const WordFile& words_;
  ReportOptions options_;
};

}  // namespace tallorex
