// The site-range toolbar: first and last site of a report, a thin view of the core site-range
// model.
#pragma once

#include <QToolBar>

#include "core/report/report_selection.h"

class QComboBox;

namespace tallorex {
class SiteList;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

class SuiteImageList;

class CSiteRangeBar : public QToolBar {
  Q_OBJECT

 public:
  CSiteRangeBar(const WordFile& words, const SuiteImageList& images, QWidget* parent = nullptr);

  // Both lists show every site, the first one chosen.
  void Fill(const SiteList& sites);
  void SetSiteRange(const std::string& first, const std::string& last);
  SiteRange GetSiteRange() const { return model_.GetSiteRange(); }
  std::string GetSiteSummary() const { return model_.GetSiteSummary(); }
  SiteRangeModel& model() { return model_; }

  QComboBox* firstBox() const { return first_; }
  QComboBox* lastBox() const { return last_; }
  // Shows the model's lists and choices in the two boxes.
  void ShowModel();

 private:
  void OnFirstSiteChanged(int index);
  void OnLastSiteChanged(int index);

  const SuiteImageList& images_;
  SiteRangeModel model_;
  QComboBox* first_;
  QComboBox* last_;
  bool showing_ = false;
};

}  // namespace tallorex::gui
