// The OK and Cancel buttons of this program's dialogs.
#include "gui/ui/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

// Word-file items whose texts fit the buttons.
constexpr int kOkItem = 95;
constexpr int kCancelItem = 96;

}  // namespace

QDialogButtonBox* OkCancelButtons(const WordFile& words, QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(WordTextOr(words, kOkItem, QStringLiteral("OK")));
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(WordTextOr(words, kCancelItem, QStringLiteral("Cancel")));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace tallorex::gui
