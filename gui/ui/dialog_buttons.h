// The OK and Cancel buttons of this program's dialogs, with the suite's words on them.
#pragma once

class QDialog;
class QDialogButtonBox;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

// An OK and a Cancel button in a box owned by `dialog`, their texts from the word files ("OK"
// and "Cancel" where the files lack them), accepting and rejecting the dialog (through its own
// accept and reject, where it overrides them).
QDialogButtonBox* OkCancelButtons(const WordFile& words, QDialog& dialog);

}  // namespace tallorex::gui
