// The report grid as a Qt table model.
#include "report/report_grid_model.h"

#include <QBrush>

#include "suite/suite_image_list.h"
#include "ui/word_text.h"

namespace tallorex::gui {

QString CellText(const std::string& text) {
  return WordText(text);
}

CellColours CellColours::From(const QPalette& palette) {
  return {palette.color(QPalette::Active, QPalette::Button),
          palette.color(QPalette::Active, QPalette::WindowText)};
}

QColor CellColours::Resolve(CellColour colour) const {
  switch (colour) {
    case CellColour::ButtonFace:
      return buttonFace;
    case CellColour::WindowText:
      return windowText;
    case CellColour::Default:
      break;
  }
  return {};
}

ReportGridModel::ReportGridModel(const ReportGrid& grid, const SuiteImageList& images,
                                 QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), images_(images) {}

int ReportGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || rebuilding_) return 0;
  return grid_.rowCount() - headerRows();
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || rebuilding_) return 0;
  return grid_.columnCount();
}

int ReportGridModel::GridRow(int modelRow) const {
  if (modelRow < 0 || modelRow >= rowCount()) return -1;
  return modelRow + headerRows();
}

int ReportGridModel::ModelRow(int gridRow) const {
  const int row = gridRow - headerRows();
  return row >= 0 && row < rowCount() ? row : -1;
}

const ReportCell* ReportGridModel::CellAt(const QModelIndex& index) const {
  if (!index.isValid() ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return nullptr;
  }
  const int row = GridRow(index.row());
  if (row < 0 || !grid_.IsValid(row, index.column())) return nullptr;
  return &grid_.Cell(row, index.column());
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
  const ReportCell* cell = CellAt(index);
  if (cell == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellText(cell->text);
    case Qt::DecorationRole:
      if (cell->image == kNoImage) return {};
      return images_.Icon(cell->image);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      const QColor colour =
          colours_.Resolve(role == Qt::BackgroundRole ? cell->background : cell->foreground);
      if (!colour.isValid()) return {};
      return QBrush(colour);
    }
    default:
      return {};
  }
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || rebuilding_) return {};
  if (headerRows() == 0 || !grid_.IsValid(0, section)) return {};
  return CellText(grid_.Text(0, section));
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const {
  if (CellAt(index) == nullptr) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ReportGridModel::BeginRebuild(const CellColours& colours) {
  if (rebuilding_) return;
  beginResetModel();
  rebuilding_ = true;
  colours_ = colours;
}

void ReportGridModel::EndRebuild() {
  if (!rebuilding_) return;
  rebuilding_ = false;
  endResetModel();
}

void ReportGridModel::RowsChanged() {
  if (rebuilding_ || rowCount() == 0 || columnCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

}  // namespace tallorex::gui
