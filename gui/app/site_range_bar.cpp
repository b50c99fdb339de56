// The site-range toolbar's widgets and their binding to the core model.
#include "gui/app/site_range_bar.h"

#include <QComboBox>
#include <QLabel>

#include "core/config/word_file.h"
#include "core/engine/site_list.h"
#include "core/report/site_icons.h"
#include "gui/suite/suite_image_list.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

// The width is a minimum counted in average characters of the label's font, so it follows the font
// and longer text can still widen the label. The parent owns the label.
QLabel* Label(QWidget* parent, const QString& text, int chars, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(align | Qt::AlignVCenter);
  label->setMinimumWidth(label->fontMetrics().averageCharWidth() * chars);
  return label;
}

}  // namespace

CSiteRangeBar::CSiteRangeBar(const WordFile& words, const SuiteImageList& images, QWidget* parent)
    : QToolBar(parent), images_(images) {
  setObjectName("siteRangeBar");
  setMovable(false);
  setFloatable(false);
  const int charWidth = fontMetrics().averageCharWidth();
  addWidget(Label(this, WordText(words, selection_items::kSiteRangeTitle), 45, Qt::AlignRight));
  addWidget(Label(this, WordText(words, selection_items::kFirstSiteLabel), 15, Qt::AlignCenter));
  first_ = new QComboBox(this);
  first_->setMinimumWidth(charWidth * 20);
  first_->setMaxVisibleItems(16);
  addWidget(first_);
  addWidget(Label(this, WordText(words, selection_items::kLastSiteLabel), 15, Qt::AlignCenter));
  last_ = new QComboBox(this);
  last_->setMinimumWidth(charWidth * 20);
  last_->setMaxVisibleItems(16);
  addWidget(last_);
  // The user's choice, also of the entry already shown: after a restored range whose first
  // site is not in the list, choosing the shown first site is what refills the last sites.
  connect(first_, &QComboBox::activated, this, &CSiteRangeBar::OnFirstSiteChanged);
  // This signal also fires when code changes the box, which is why ShowModel raises `showing_`
  // while it refills the lists.
  connect(last_, &QComboBox::currentIndexChanged, this, &CSiteRangeBar::OnLastSiteChanged);
}

// Both model lists are filled before the one ShowModel call, which reads the two together.
void CSiteRangeBar::Fill(const SiteList& sites) {
  model_.FillFirstSites(&sites, std::nullopt);
  model_.FillLastSites(&sites, std::nullopt, std::nullopt);
  ShowModel();
}

void CSiteRangeBar::SetSiteRange(const std::string& first, const std::string& last) {
  model_.SetSiteRange(first, last);
  ShowModel();
}

void CSiteRangeBar::ShowModel() {
  // Adding the first item to an empty box makes index 0 current and signals it. Without the flag,
  // OnLastSiteChanged would write that 0 into the model: a restored choice of entry 7 would be
  // lost while being shown.
  showing_ = true;
  auto fill = [&](QComboBox* box, const std::vector<SiteEntry>& entries, int selected) {
    box->clear();
    for (const SiteEntry& e : entries)
      box->addItem(images_.Icon(SiteIconIndex(e.loggerType)), QString::fromStdString(e.name));
    // An index of -1 leaves the box with no entry chosen.
    box->setCurrentIndex(selected);
  };
  fill(first_, model_.firstEntries(), model_.firstSelected());
  fill(last_, model_.lastEntries(), model_.lastSelected());
  showing_ = false;
}

void CSiteRangeBar::OnFirstSiteChanged(int index) {
  if (showing_ || index < 0) return;
  // The boxes are rebuilt only when the model answers true; otherwise they already show its state.
  if (model_.OnFirstSiteChanged(index)) ShowModel();
}

// Nothing is redrawn here, as the box already shows the entry just chosen. Index -1, sent when a
// box is emptied, never reaches the model.
void CSiteRangeBar::OnLastSiteChanged(int index) {
  if (showing_ || index < 0) return;
  model_.SelectLastSite(index);
}

}  // namespace tallorex::gui
