// The technical-support dialog with its support text and links, and the link label: its look
// while hovered and visited, the targets it opens and the warning when opening fails.
#include "gui/ui/support_dialog.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "core/config/word_file.h"
#include "core/base/coding.h"
#include "tests/support/test_support.h"
#include "gui/ui/link_label.h"

namespace tallorex::gui {
namespace {

using test::ScopedCurrentDirectory;
using test::TempDir;

// Loaded on the first call and shared by all tests here. The object is not deleted, so the
// reference stays valid until the process ends.
const WordFile& EnglishWords() {
  static const WordFile* words = [] {
    auto* w = new WordFile(std::string(TALLOREX_WORDS_DIR));
    w->SetProgramDirectory("");
    w->LoadWordFiles(kTallorexWordSets);
    return w;
  }();
  return *words;
}

// Closes the next message box that comes up and keeps its text; empty when none came.
class MessageBoxWatcher {
 public:
  // A message box blocks its caller but runs an event loop, in which this timer fires every 10 ms
  // and looks for it. The callback holds its own share of the text and does not use the watcher
  // itself.
  MessageBoxWatcher() : text_(std::make_shared<QString>()), timer_(new QTimer) {
    auto text = text_;
    QObject::connect(timer_.get(), &QTimer::timeout, [text] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *text = box->text();
        // Closing the box lets the blocked caller go on. The timer keeps running, so a further box
        // would be closed too and its text would replace this one.
        box->accept();
      }
    });
    timer_->start(10);
  }
  const QString& text() const { return *text_; }

 private:
  std::shared_ptr<QString> text_;
  std::unique_ptr<QTimer> timer_;
};

// Our own 1 x 1 bitmap file.
Bytes TinyBitmap() {
  Bytes file{'B', 'M'};
  // The file size: 14 bytes of file header, 40 of info header and 4 of pixel data, 58 in all. The
  // offset of the pixels, written below, is 14 + 40 = 54.
  PutU32LE(file, 14 + 40 + 4);
  PutU32LE(file, 0);
  PutU32LE(file, 54);
  PutU32LE(file, 40);
  PutI32LE(file, 1);
  PutI32LE(file, 1);
  PutU16LE(file, 1);
  PutU16LE(file, 24);
  // The six remaining info header fields, 24 bytes, may all be zero for an uncompressed 24-bit
  // image. They bring that header to its 40 bytes.
  for (int i = 0; i < 6; ++i) PutU32LE(file, 0);
  // One pixel in the order blue, green, red, then a zero byte, since each bitmap row is padded to
  // a multiple of four bytes.
  PutBytes(file, Bytes{0x10, 0x20, 0x30, 0});
  return file;
}

// A slot whose name ends in _data supplies the rows for the slot of the same name without it,
// which then runs once per row.
class SupportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void supportTextFromBytes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("line feeds") << QByteArray("one\ntwo\n") << QByteArray("one\r\ntwo\r\n");
    // Carriage returns in the file are not doubled: each line gets one fresh CR LF. The last line
    // has no line end in the file and receives one all the same.
    QTest::newRow("carriage returns dropped")
        << QByteArray("one\r\n\r\ntwo") << QByteArray("one\r\n\r\ntwo\r\n");
    // A line is cut after 253 characters and goes on in the next: 300 becomes 253 and 47, each
    // with its own line end.
    const QByteArray longLine(300, 'x');
    QTest::newRow("long line continued")
        << longLine + "\nend\n"
        << QByteArray(253, 'x') + "\r\n" + QByteArray(47, 'x') + "\r\nend\r\n";
    // Exactly 253 characters fill a line, and the line feed after them must not produce an empty
    // continuation.
    QTest::newRow("a line of the limit takes no extra line")
        << QByteArray(253, 'y') + "\nz" << QByteArray(253, 'y') + "\r\nz\r\n";
  }
  void supportTextFromBytes() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(SupportTextFromBytes(file.toStdString())), text);
  }

  void supportTextStopsBeforeTheLineThatWouldNotFit() {
    // 19 lines of 100 characters take 1938; the next one would make 2040.
    std::string file;
    // Every line has its own letter, so the end of the result tells which line came last: 's' is
    // the nineteenth. A line takes 101 bytes in the file and 102 in the result, where it ends in
    // CR LF.
    for (int i = 0; i < 25; ++i) file += std::string(100, static_cast<char>('a' + i)) + "\n";
    const std::string text = SupportTextFromBytes(file);
    QCOMPARE(text.size(), std::size_t{19 * 102});
    QVERIFY(text.ends_with(std::string(100, 's') + "\r\n"));
    // A short last line still fits.
    const std::string withShort = SupportTextFromBytes(
        file.substr(0, 19 * 101) + std::string(55, '!') + "\n" + std::string(10, '?'));
    // The 55 characters and their line end add 57 to 1938, giving 1995. The line of ten after them
    // would bring the total to 2007 and is left out whole.
    QCOMPARE(withShort.size(), std::size_t{19 * 102 + 57});
    QVERIFY(withShort.size() <= kSupportTextLimit);
  }

  void dialogShowsSupportTextLinksAndFooter() {
    TempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    // The file must be in the working directory before the dialog is built, as the dialog is given
    // no path to it.
    test::WriteTextFile(dir / "techsprt.txt", "Call us on 0123.\r\nOffice hours 9-5.\r\n");
    SupportDialog dialog(SupportTextsFromWords(EnglishWords()));
    QCOMPARE(dialog.supportText(), std::string("Call us on 0123.\r\nOffice hours 9-5.\r\n"));
    // The edit shows plain line feeds and no empty last line, while supportText() keeps the CR LF
    // and the final line end.
    QCOMPARE(dialog.textEdit()->toPlainText(),
             QStringLiteral("Call us on 0123.\nOffice hours 9-5."));
    QVERIFY(dialog.textEdit()->isReadOnly());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Technical support"));

    QCOMPARE(dialog.webLink()->text(), QStringLiteral("https://www.vexmor.example/"));
    // A web link's target is the address as shown; the mail links put mailto: in front, and the
    // tool tip shows that full target.
    QCOMPARE(dialog.webLink()->target(), QStringLiteral("https://www.vexmor.example/"));
    QCOMPARE(dialog.helpLink()->text(), QStringLiteral("support@vexmor.example"));
    QCOMPARE(dialog.helpLink()->target(), QStringLiteral("mailto:support@vexmor.example"));
    QCOMPARE(dialog.salesLink()->target(), QStringLiteral("mailto:sales@vexmor.example"));
    QCOMPARE(dialog.helpLink()->toolTip(), QStringLiteral("mailto:support@vexmor.example"));
    QCOMPARE(dialog.footerLabel()->text(),
             QStringLiteral("Vexmor water-network data-logging suite"));
    dialog.SetFooterText(QStringLiteral("Another footer"));
    QCOMPARE(dialog.footerLabel()->text(), QStringLiteral("Another footer"));
    // The temporary directory holds no picture, so the dialog has to manage without one.
    QVERIFY(!dialog.hasInstalledPicture());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shown = dialog.grab().toImage();
    QVERIFY(!shown.isNull());
    // The close button ends the dialog as rejected. As that is also a dialog's starting result,
    // the check that it is hidden shows that the click worked.
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
  }

  void missingSupportTextLeavesTheTextEmpty() {
    TempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    // The fresh directory has no support text; the dialog must still open, with an empty text.
    SupportDialog dialog(SupportTextsFromWords(EnglishWords()));
    QVERIFY(dialog.supportText().empty());
    QVERIFY(dialog.textEdit()->toPlainText().isEmpty());
  }

  void installedPictureIsPainted() {
    TempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    test::WriteFile(dir / "splash.bmp", TinyBitmap());
    SupportDialog dialog(SupportTextsFromWords(EnglishWords()));
    QVERIFY(dialog.hasInstalledPicture());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shown = dialog.grab().toImage();
    // The pixel bytes 0x10, 0x20, 0x30 are blue, green and red, so the colour expected here has
    // them the other way round.
    QCOMPARE(shown.pixel(16, 16), qRgb(0x30, 0x20, 0x10));
  }

  void failureReasons_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("2") << 2 << "The specified file was not found.";
    QTest::newRow("3") << 3 << "The specified path was not found.";
    QTest::newRow("31") << 31
                        << "There is no application associated\nwith the given filename extension.";
    // A code without a text of its own falls back to a general one with the number put in.
    QTest::newRow("unknown") << 99 << "Unknown Error (99) occurred.";
  }
  void failureReasons() {
    QFETCH(int, code);
    QFETCH(QString, reason);
    const LinkFailureTexts texts = LinkFailureTextsFromWords(EnglishWords());
    QCOMPARE(LinkFailureReason(texts, code), reason);
    QCOMPARE(LinkFailureMessage(texts, code),
             QStringLiteral("Unable to open hyperlink:\n\n") + reason);
  }

  void targetsBecomeUrls() {
    QCOMPARE(LinkUrl(QStringLiteral("https://www.vexmor.example/")),
             QUrl(QStringLiteral("https://www.vexmor.example/")));
    QCOMPARE(LinkUrl(QStringLiteral("mailto:support@vexmor.example")).scheme(),
             QStringLiteral("mailto"));
    // QUrl alone would take this text for a path and leave the host empty, so LinkUrl has to
    // supply what makes it a web address.
    QCOMPARE(LinkUrl(QStringLiteral("www.vexmor.example")).host(),
             QStringLiteral("www.vexmor.example"));
    QVERIFY(LinkUrl(QStringLiteral("/no/such/file.htm")).isLocalFile());
  }

  void missingLocalFilesAreReportedWithoutTheDesktop() {
    TempDir dir;
    // Here the folder exists and only the file is missing; in the next case the folder is missing
    // too, which gives a different result.
    QCOMPARE(OpenLinkWithDesktop(QUrl::fromLocalFile(QString::fromStdString(dir / "gone.htm"))),
             link_result::kFileNotFound);
    QCOMPARE(OpenLinkWithDesktop(
                 QUrl::fromLocalFile(QString::fromStdString(dir / "no-folder/gone.htm"))),
             link_result::kPathNotFound);
  }

  void failedOpenWarnsAndStaysUnvisited() {
    LinkLabel link;
    link.SetFailureTexts(LinkFailureTextsFromWords(EnglishWords()));
    link.setText(QStringLiteral("support@vexmor.example"));
    link.SetTarget(QStringLiteral("mailto:support@vexmor.example"));
    QUrl asked;
    // Stands in for the desktop, so no mail program is started. It keeps the URL asked for and
    // answers 31, the code for a missing file association.
    link.SetOpener([&](const QUrl& url) {
      asked = url;
      return 31;
    });
    link.show();
    QVERIFY(QTest::qWaitForWindowExposed(&link));
    // Must be in place before the click: the click does not return until the warning has been
    // closed.
    MessageBoxWatcher watcher;
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(asked, QUrl(QStringLiteral("mailto:support@vexmor.example")));
    QCOMPARE(watcher.text(), QStringLiteral("Unable to open hyperlink:\n\nThere is no application "
                                            "associated\nwith the given filename extension."));
    QVERIFY(!link.visited());
    // The box closes with the pointer still over the link, and the enter event that follows may
    // arrive at once or a moment later: the hover colour is right until the pointer leaves. Once
    // every pending event has arrived and the pointer has left, the link shows the colour of one
    // never visited.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // Sent by hand, as the test cannot count on the real pointer leaving the link.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    QVERIFY(!link.hovering());
    // The colour the link reports and the one in its palette, which is used for painting, are
    // checked separately because both must follow the state.
    QCOMPARE(link.textColour(), QColor::fromRgb(LinkLabel::kNormalColour));
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor::fromRgb(LinkLabel::kNormalColour));
  }

  void openedLinkIsVisitedWithoutWarning() {
    LinkLabel link;
    link.setText(QStringLiteral("web"));
    link.SetTarget(QStringLiteral("https://www.vexmor.example/"));
    int opens = 0;
    link.SetOpener([&](const QUrl&) {
      ++opens;
      return link_result::kOpened;
    });
    MessageBoxWatcher watcher;
    QVERIFY(link.OpenTarget());
    QCOMPARE(opens, 1);
    // Had a warning come up, the watcher would have closed it and kept its text, so an empty text
    // shows that there was none.
    QVERIFY(watcher.text().isEmpty());
    QVERIFY(link.visited());
    QCOMPARE(link.textColour(), QColor::fromRgb(LinkLabel::kVisitedColour));
    QCOMPARE(link.palette().color(QPalette::WindowText),
             QColor::fromRgb(LinkLabel::kVisitedColour));
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
  }

  void hoverUnderlinesInTheHoverColour() {
    LinkLabel link;
    link.setText(QStringLiteral("web"));
    QVERIFY(!link.font().underline());
    // The link is not shown here; the events go straight to it, so the result does not depend on
    // where the pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&link, &enter);
    QVERIFY(link.hovering());
    QVERIFY(link.font().underline());
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor::fromRgb(LinkLabel::kHoverColour));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    QVERIFY(!link.hovering());
    QVERIFY(!link.font().underline());
    // The link was hovered but not opened, so it returns to the normal colour and not to the
    // visited one.
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor::fromRgb(LinkLabel::kNormalColour));
  }
};

}  // namespace
}  // namespace tallorex::gui

// Supplies main with the QApplication that the dialogs, timers and synthetic events rely on.
QTEST_MAIN(tallorex::gui::SupportDialogTest)
#include "support_dialog_test.moc"
