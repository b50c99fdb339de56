// Command identifiers of the desktop program: the resource numbers the suite's programs share.
#pragma once

namespace tallorex::gui {

enum class Command : int {
  ViewSiteData = 154,
  EditSiteLocation = 155,
  HelpBarHide = 146,
  HelpBarSearch = 150,
  HelpBarWiden = 153,
  Generate = 32779,
  OpenInSpreadsheetButton = 32786,
  SaveCsvButton = 32788,
  HelpBarToggleButton = 32785,
  SaveReport = 32795,
  OpenReport = 32794,
  SaveCsv = 32789,
  TechnicalSupport = 32791,
  OpenInSpreadsheet = 32793,
  PrintSetup = 57606,
  Print = 57607,
  PrintDirect = 57608,
  PrintPreview = 57609,
  About = 57664,
  Exit = 57665,
  HelpTopics = 57667,
  ContextHelp = 57669,
  Help = 57670,
  DefaultHelp = 57671,
  // This program's own additions, above the suite's numbers.
  SaveWorkbook = 33000,
  SiteChart = 33001,
  SaveChartPng = 33002,
  SaveChartPdf = 33003,
  PrintChart = 33004,
};

}  // namespace tallorex::gui
