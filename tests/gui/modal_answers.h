// A stand-in for the user at modal windows, for the window tests: while it lives it answers
// every modal window that comes up, in turn.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace tallorex::test {

struct ModalAnswers {
  // What came up: a message box by its text, any other window by its class name.
  QStringList seen;
  // A message box gets a click on the button of this object name, else on its standard
  // button `answer`, else it is closed; any other window is closed (rejected).
  QString click;
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  QObject alive;  // the pending timers end with the object

  void Arm() { QTimer::singleShot(20, &alive, [this] { Answer(); }); }

 private:
  void Answer() {
    if (QWidget* w = QApplication::activeModalWidget()) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen << box->text();
        QAbstractButton* button =
            click.isEmpty() ? box->button(answer) : box->findChild<QPushButton*>(click);
        if (button != nullptr) {
          button->click();
        } else {
          box->close();
        }
      } else {
        seen << QString::fromLatin1(w->metaObject()->className());
        w->close();
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
      }
    }
    Arm();
  }
};

}  // namespace tallorex::test
