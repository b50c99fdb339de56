// The help bar: line formats and contents, search rows and highlight, scrolling to a topic,
// widen/restore with a dragged width, empty searches, missing files and the shipped manual.
#include "gui/ui/help_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "core/config/word_file.h"
#include "tests/support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;

namespace {

// Drives a help bar docked in a real main window and checks its lists, text formats, highlight,
// scrolling and width. Most tests build a Fixture, which writes a small manual to a temporary
// folder and makes that the current one, and then call Create, before which there is no bar to
// use. They act through the bar's own methods or through sent mouse events, and read the result
// back from its widgets. The checks rest on one rule: a position in the bar's parsed document is
// the same position in its text box. The label texts are fixed here, so that these tests need no
// word files.
HelpBarTexts Texts() {
  HelpBarTexts t;
  t.contentsTab = "Contents";
  t.resultsTab = "Results";
  t.searchLabel = "Find:";
  t.resultsPlaceholder = "Type a word";
  t.noMatch = "Nothing found";
  t.tabsTip = "tabs";
  t.closeTip = "close";
  t.searchBoxTip = "box";
  t.searchTip = "search";
  t.widenTip = "widen";
  t.restoreTip = "restore";
  return t;
}

// The format of the character at `position` of the bar's text.
QTextCharFormat FormatAt(const HelpBar& bar, int position) {
  // A cursor without a selection reports the format of the character before it, so it is set one
  // past the position asked for.
  QTextCursor cursor(bar.textBox()->document());
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

// The plain text has one character for each document position, line ends included, so document
// positions serve as indexes here.
QString TextAt(const HelpBar& bar, int position, int length) {
  return bar.textBox()->document()->toPlainText().mid(position, length);
}

// A frame with a central widget and the bar docked at its right, shown offscreen, in a folder
// holding the help file given.
struct Fixture {
  // Members are destroyed in reverse order: the window goes first, then the current directory is
  // restored, and only then is the folder removed.
  test::TempDir dir;
  std::unique_ptr<test::ScopedCurrentDirectory> cd;
  std::unique_ptr<QMainWindow> frame;
  // Owned by the frame as its Qt parent. Null until Create has run.
  HelpBar* bar = nullptr;

  // Without a value no help file is written, which gives the case of a missing manual. The name
  // has to match the "Help Test" and "eng" that Create passes to the bar.
  explicit Fixture(const std::optional<std::string>& helpFile) {
    if (helpFile) test::WriteTextFile(dir / "Help Test.eng", *helpFile);
    // The bar is given no folder, so it finds its files through the current directory. This must
    // be set before Create.
    cd = std::make_unique<test::ScopedCurrentDirectory>(dir.path());
  }
  // Kept apart from the constructor so that a test can put more files, such as a logo, into the
  // folder before the bar reads it.
  void Create() {
    frame = std::make_unique<QMainWindow>();
    frame->setCentralWidget(new QWidget(frame.get()));
    frame->resize(1000, 600);
    bar = new HelpBar(frame.get(), "Vexmor Test", "Help Test", Texts(), "eng");
    frame->addDockWidget(Qt::RightDockWidgetArea, bar);
    frame->show();
    // Visibility, width and scroll range are only meaningful once the window is really shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  }
  void Search(const QString& text) {
    bar->searchEdit()->setText(text);
    bar->Search();
  }
  // Plays a left-button drag on the bar's left edge. The bar is docked at the right, so moving
  // left widens it, and a negative amount moves right and narrows it.
  void Drag(int pixelsLeft) {
    QWidget* panel = bar->panel();
    // One pixel from the left is within the strip that starts a drag; a press at 40 is not, as the
    // width test shows.
    const QPoint local(1, 10);
    const QPoint global = panel->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    // A move names no button as its cause but lists the left one as held down, as Qt reports a
    // real drag.
    QMouseEvent move(QEvent::MouseMove, local - QPoint(pixelsLeft, 0),
                     global - QPoint(pixelsLeft, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local - QPoint(pixelsLeft, 0),
                        global - QPoint(pixelsLeft, 0), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(panel, &release);
    // Lets layout work that is still queued take effect, so that callers can read the new width at
    // once.
    QCoreApplication::processEvents();
  }
};

// The marker line and the tags are not part of the shown text, so "Introduction" is at position 0.
// "leak" occurs once in the first section, inside "leaks", and twice in the second, once at the
// start of a line.
const char* kManual =
    "<VEXMOR HELP FILE>\n"
    "<T>Introduction\n"
    "Plain text about leaks.\n"
    "<B>Bold line\n"
    "<I>Italic line\n"
    "<BI>Bold italic line\n"
    "<T>Night flow\n"
    "leak at the start of a line. A second leak here.\n";

}  // namespace

class HelpBarTest : public QObject {
  Q_OBJECT

 private slots:
  void titleLinesAreContentsEntriesInBoldAtOneAndAHalfTimesTheHeight() {
    Fixture f{std::string(kManual)};
    f.Create();
    HelpBar& bar = *f.bar;
    QCOMPARE(bar.contentsList()->topLevelItemCount(), 2);
    QCOMPARE(bar.contentsList()->topLevelItem(0)->text(0), QString("Introduction"));
    // Each contents row keeps the text position of its title in the user role.
    QCOMPARE(bar.contentsList()->topLevelItem(0)->data(0, Qt::UserRole).toLongLong(), qlonglong{0});
    const int night = static_cast<int>(bar.document().text.find("Night flow"));
    QCOMPARE(bar.contentsList()->topLevelItem(1)->data(0, Qt::UserRole).toLongLong(),
             qlonglong{night});
    QCOMPARE(TextAt(bar, night, 10), QString("Night flow"));

    const double base = bar.defaultFormat().font().pointSizeF();
    QVERIFY(base > 0);
    struct Expect {
      const char* text;
      double scale;
      bool bold;
      bool italic;
      QColor colour;
    };
    const Expect expects[] = {
        {"Introduction", 1.5, true, false, Qt::black},
        {"Plain text", 10.0 / 9, false, false, QColor(0, 60, 181)},
        {"Bold line", 10.0 / 9, true, false, Qt::black},
        {"Italic line", 10.0 / 9, false, true, Qt::black},
        {"Bold italic line", 10.0 / 9, true, true, Qt::black},
    };
    for (const Expect& e : expects) {
      const int at = static_cast<int>(bar.document().text.find(e.text));
      // Two characters in, the sample is well inside the phrase and not at a border between
      // formats.
      const QTextCharFormat format = FormatAt(bar, at + 2);
      // The tolerance allows for small rounding of the point size, while 1.5 and 10/9 of the base
      // stay clearly apart.
      QVERIFY2(std::abs(format.fontPointSize() - base * e.scale) < 0.06, e.text);
      QCOMPARE(format.fontWeight() == QFont::Bold, e.bold);
      QCOMPARE(format.fontItalic(), e.italic);
      QCOMPARE(format.foreground().color(), e.colour);
      QCOMPARE(format.fontFamilies().toStringList(), QStringList{"Arial"});
    }
    QVERIFY(!bar.resultsList()->isVisible());
    // Before any search the list holds one grey row with a hint. It is not a hit, so the results
    // do not count as active.
    QCOMPARE(bar.resultsList()->topLevelItem(0)->text(0), QString("Type a word"));
    QCOMPARE(bar.resultsList()->topLevelItem(0)->foreground(0).color(), QColor(128, 128, 128));
    QVERIFY(!bar.resultsActive());
  }

  void aWordTwiceInOneSectionGivesOneTitleRowAndHighlightsTheFirstHit() {
    Fixture f{std::string(kManual)};
    f.Create();
    HelpBar& bar = *f.bar;
    f.Search("LEAK");  // also once in the first section
    QTreeWidget* results = bar.resultsList();
    // Two title rows and three hits: Introduction with one hit, then Night flow with two. The
    // search is in capitals, so case does not matter.
    QCOMPARE(results->topLevelItemCount(), 5);
    QCOMPARE(results->topLevelItem(0)->text(0), QString("Introduction"));
    QCOMPARE(results->topLevelItem(2)->text(0), QString("Night flow"));
    // A title row stores the bitwise complement of its position, a hit row the position itself.
    // Title rows are therefore negative even at position 0, where the complement is -1.
    const qlonglong nightTitle = results->topLevelItem(2)->data(0, Qt::UserRole).toLongLong();
    QCOMPARE(~nightTitle, static_cast<qlonglong>(bar.document().topics[1].position));
    // The hit at the start of a line has no "..." before it.
    QVERIFY(results->topLevelItem(3)->text(0).startsWith("      leak at the start"));
    // This hit lies in the middle of a line, and its excerpt begins with the sentence it is in.
    QVERIFY(results->topLevelItem(4)->text(0).startsWith("      A second leak here"));

    QVERIFY(bar.resultsActive());
    QCOMPARE(bar.tabBar()->currentIndex(), 1);
    QVERIFY(results->isVisible());
    QVERIFY(!bar.contentsList()->isVisible());
    // The first hit is selected, not the title row above it.
    QCOMPARE(results->selectedItems().value(0), results->topLevelItem(1));
    const int first =
        static_cast<int>(results->topLevelItem(1)->data(0, Qt::UserRole).toLongLong());
    QCOMPARE(bar.highlightStart(), first);
    // Only the four letters searched for are marked, although the word there is "leaks".
    QCOMPARE(bar.highlightEnd(), first + 4);
    QCOMPARE(TextAt(bar, first, 4), QString("leak"));
    QCOMPARE(FormatAt(bar, first).foreground().color(), QColor(255, 0, 0));
    QVERIFY(FormatAt(bar, first).fontUnderline());

    // Going to the section title moves the highlight; the hit gets its line's format back.
    results->setCurrentItem(results->topLevelItem(2));
    bar.GoToResult();
    // Undoing the complement gives the title's position; the highlight then covers the ten
    // characters of "Night flow".
    QCOMPARE(bar.highlightStart(), static_cast<int>(~nightTitle));
    QCOMPARE(bar.highlightEnd(), static_cast<int>(~nightTitle) + 10);
    QCOMPARE(FormatAt(bar, first).foreground().color(), QColor(0, 60, 181));
    QVERIFY(!FormatAt(bar, first).fontUnderline());
  }

  void aHighlightedTitleKeepsItsTitleFormatAfterwards() {
    Fixture f{std::string(kManual)};
    f.Create();
    HelpBar& bar = *f.bar;
    // Taken before any highlight, to compare with what is restored later.
    const QTextCharFormat before = FormatAt(bar, 3);
    bar.contentsList()->setCurrentItem(bar.contentsList()->topLevelItem(0));
    bar.GoToTopic();
    QCOMPARE(bar.highlightStart(), 0);
    // The whole title is marked: "Introduction" has 12 characters.
    QCOMPARE(bar.highlightEnd(), 12);
    QCOMPARE(FormatAt(bar, 3).foreground().color(), QColor(255, 0, 0));
    // The only hit is in the other section, so the highlight has to leave the title and its own
    // format must return.
    f.Search("second");
    QCOMPARE(FormatAt(bar, 3).foreground().color(), QColor(Qt::black));
    QCOMPARE(FormatAt(bar, 3).fontPointSize(), before.fontPointSize());
    QCOMPARE(FormatAt(bar, 3).fontWeight(), static_cast<int>(QFont::Bold));
    QVERIFY(!FormatAt(bar, 3).fontUnderline());
  }

  void aSearchWithoutHitsShowsTheNoMatchTextAndAnEmptySearchDoesNothing() {
    Fixture f{std::string(kManual)};
    f.Create();
    HelpBar& bar = *f.bar;
    // Before any search, an empty one must neither switch to the results tab nor replace the hint
    // row.
    f.Search("");
    QCOMPARE(bar.tabBar()->currentIndex(), 0);
    QCOMPARE(bar.resultsList()->topLevelItem(0)->text(0), QString("Type a word"));

    f.Search("leak");
    const int rows = bar.resultsList()->topLevelItemCount();
    const int highlight = bar.highlightStart();
    // Going back to the contents by hand makes it visible if the empty search below were to switch
    // tabs.
    bar.tabBar()->setCurrentIndex(0);
    QVERIFY(bar.contentsList()->isVisible());
    f.Search("");
    QCOMPARE(bar.tabBar()->currentIndex(), 0);
    QCOMPARE(bar.resultsList()->topLevelItemCount(), rows);
    QCOMPARE(bar.highlightStart(), highlight);
    // Being active depends on the list holding hits, not on which tab is in front.
    QVERIFY(bar.resultsActive());

    f.Search("pipe burst");
    QCOMPARE(bar.resultsList()->topLevelItemCount(), 1);
    QCOMPARE(bar.resultsList()->topLevelItem(0)->text(0), QString("Nothing found"));
    QCOMPARE(bar.resultsList()->topLevelItem(0)->foreground(0).color(), QColor(128, 128, 128));
    QVERIFY(!bar.resultsActive());
    // -1 means that nothing is highlighted. The earlier hit has its line's blue back, which the
    // next check reads at the remembered position.
    QCOMPARE(bar.highlightStart(), -1);
    QCOMPARE(FormatAt(bar, highlight).foreground().color(), QColor(0, 60, 181));
    bar.resultsList()->setCurrentItem(bar.resultsList()->topLevelItem(0));
    bar.GoToResult();  // the placeholder row leads nowhere
    QCOMPARE(bar.highlightStart(), -1);
    f.Search(QString::fromUtf8("\u20ac"));  // beyond the help file's 8-bit text
    QCOMPARE(bar.resultsList()->topLevelItem(0)->text(0), QString("Nothing found"));
  }

  void restoringAfterWideningReturnsToTheDraggedWidth() {
    Fixture f{std::string(kManual)};
    f.Create();
    HelpBar& bar = *f.bar;
    QCOMPARE(bar.extraWidth(), 0);
    QCOMPARE(bar.width(), HelpBar::kBaseWidth);
    const QSize frameSize = f.frame->size();

    f.Drag(40);
    // The extra width is what has been added to kBaseWidth, here the 40 pixels dragged.
    QCOMPARE(bar.extraWidth(), 40);
    QCOMPARE(bar.width(), HelpBar::kBaseWidth + 40);

    QVERIFY(bar.ToggleWide());
    QVERIFY(bar.widened());
    // Widening adds the frame's whole width to the dragged one, 1040 for a frame of 1000. This is
    // the width asked for; the layout grants only what fits.
    QCOMPARE(bar.extraWidth(), 40 + f.frame->width());
    QCOMPARE(bar.widenButton()->toolTip(), QString("restore"));
    // The new width is applied by the frame's layout, so pending events must run before it is
    // measured.
    QCoreApplication::processEvents();
    // The widened bar takes the room the frame has; the frame does not grow.
    QVERIFY(bar.width() > HelpBar::kBaseWidth + 40);
    QVERIFY(bar.width() <= f.frame->width());
    QCOMPARE(f.frame->size(), frameSize);

    QVERIFY(!bar.ToggleWide());
    // Restoring takes off only what widening added, so the dragged 40 remains.
    QCOMPARE(bar.extraWidth(), 40);
    QCOMPARE(bar.width(), HelpBar::kBaseWidth + 40);
    QCOMPARE(bar.widenButton()->toolTip(), QString("widen"));

    // 40 less 100 would be -60, which is held at 0.
    f.Drag(-100);  // to the right: the added width never goes below 0
    QCOMPARE(bar.extraWidth(), 0);
    QCOMPARE(bar.width(), HelpBar::kBaseWidth);
    // A press away from the left edge starts no drag.
    QWidget* panel = bar.panel();
    // The pointer then moves 30 pixels left, which would widen the bar if this press had started a
    // drag.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(panel, QPoint(10, 10));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(bar.extraWidth(), 0);
  }

  void goingToATopicScrollsItToTheTop() {
    std::string manual = "<VEXMOR HELP FILE>\n<T>First\n";
    // Two hundred lines are far taller than the frame, so there is something to scroll.
    for (int i = 0; i < 200; ++i) manual += "Line " + std::to_string(i) + " of the first part.\n";
    manual += "<T>Last part\nThe end.\n";
    Fixture f(manual);
    f.Create();
    HelpBar& bar = *f.bar;
    QScrollBar* scroll = bar.textBox()->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);  // the text opens at its start
    bar.GoToTopic();               // nothing selected: nothing happens
    QCOMPARE(bar.highlightStart(), -1);
    bar.contentsList()->setCurrentItem(bar.contentsList()->topLevelItem(1));
    bar.GoToTopic();
    const int last = static_cast<int>(bar.document().topics[1].position);
    QCOMPARE(bar.highlightStart(), last);
    // "Last part" has nine characters.
    QCOMPARE(bar.highlightEnd(), last + 9);
    QVERIFY(scroll->value() > 0);
    const QTextBlock block = bar.textBox()->document()->findBlock(last);
    const QRectF rect = bar.textBox()->document()->documentLayout()->blockBoundingRect(block);
    // The block's top and the scroll value are both pixels in the document. One line follows this
    // title, so the text may end before the title can reach the top; the end of the scroll range
    // is then accepted.
    QVERIFY(std::abs(rect.top() - scroll->value()) <= 1 || scroll->value() == scroll->maximum());

    // A hit keeps some lines above it in view.
    f.Search("Line 150 ");
    const QTextBlock hit = bar.textBox()->document()->findBlock(bar.highlightStart());
    const QRectF hitRect = bar.textBox()->document()->documentLayout()->blockBoundingRect(hit);
    QVERIFY(scroll->value() > 0);
    // The scroll position is above the hit's line, not level with it as for a topic.
    QVERIFY(scroll->value() < hitRect.top());
  }

  void carriageReturnsKeepTheTextPositions() {
    // Mixes normal line ends with a doubled and a lone carriage return. Were the text box to add
    // or drop a character for one of them, each later position would be off.
    Fixture f(std::string("<VEXMOR HELP FILE>\r\n<T>One\r\na\r\r\nb\rc leak\r\n"));
    f.Create();
    HelpBar& bar = *f.bar;
    // A QTextDocument counts one paragraph separator at its end that is not part of the text,
    // hence the -1.
    QCOMPARE(bar.textBox()->document()->characterCount() - 1,
             static_cast<int>(bar.document().text.size()));
    f.Search("leak");
    QCOMPARE(TextAt(bar, bar.highlightStart(), 4), QString("leak"));
  }

  void missingOrDamagedFilesLeaveAnEmptyBarAndALogoIsLoadedWhenPresent() {
    Fixture f(std::nullopt);
    // Starts with the two letters of a BMP signature but holds no image, so decoding must fail and
    // leave the bar without a logo.
    test::WriteTextFile(f.dir / "helpbarlogo.bmp", "BM not a picture");
    f.Create();
    QCOMPARE(f.bar->contentsList()->topLevelItemCount(), 0);
    QVERIFY(f.bar->textBox()->document()->isEmpty());
    QVERIFY(!f.bar->hasLogo());
    f.Search("anything");
    QCOMPARE(f.bar->resultsList()->topLevelItem(0)->text(0), QString("Nothing found"));

    // Without the marker line the file is not taken as a manual, so its <T> line gives no topic.
    // This fixture's folder is now the current one, and it is left first because locals are
    // destroyed in reverse order.
    Fixture withLogo(std::string("No marker here\n<T>Hidden\n"));
    QImage logo(32, 24, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // Must be saved before Create, as the bar looks for the logo while it is built.
    QVERIFY(logo.save(QString::fromStdString(withLogo.dir / "helpbarlogo.bmp"), "BMP"));
    withLogo.Create();
    QVERIFY(withLogo.bar->hasLogo());
    QCOMPARE(withLogo.bar->contentsList()->topLevelItemCount(), 0);
    QVERIFY(!withLogo.bar->grab().isNull());  // paints the title beside the logo
  }

  void closeButtonAsksTheFrameAndTooltipsAreSet() {
    Fixture f{std::string(kManual)};
    f.Create();
    // The button's effect is seen as a signal, here received by the spy in place of a main frame.
    QSignalSpy spy(f.bar, &HelpBar::closeRequested);
    f.bar->closeButton()->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.bar->tabBar()->toolTip(), QString("tabs"));
    QCOMPARE(f.bar->closeButton()->toolTip(), QString("close"));
    QCOMPARE(f.bar->searchEdit()->toolTip(), QString("box"));
    QCOMPARE(f.bar->searchButton()->toolTip(), QString("search"));
    QCOMPARE(f.bar->widenButton()->toolTip(), QString("widen"));
    f.bar->searchEdit()->setText("second");
    // Clicking the button has to run the same search that the other tests start directly.
    f.bar->searchButton()->click();
    QVERIFY(f.bar->resultsActive());
  }

  void theShippedManualLoadsWithTheProgramsWords() {
    test::TempDir dir;
    for (const char* name : {"rprtword.eng", "gnrlword.eng"})
      std::filesystem::copy_file(std::string(TALLOREX_WORDS_DIR) + "/" + name, dir / name);
    std::filesystem::copy_file(std::string(TALLOREX_HELP_DIR) + "/Tallorex Help.eng",
                               dir / "Tallorex Help.eng");
    // The manual is looked up in the current directory here too, so this comes before the bar is
    // made.
    test::ScopedCurrentDirectory cd(dir.path());
    WordFile words(dir.path());
    words.LoadWordFiles(kTallorexWordSets);
    QMainWindow frame;
    frame.resize(1000, 600);
    // This constructor takes its title and texts from the word files. The frame owns the bar and,
    // declared after `words`, is destroyed before them.
    auto* bar = new HelpBar(&frame, words);
    QCOMPARE(bar->title(), QString("Vexmor Tallorex"));
    QCOMPARE(bar->tabBar()->tabText(0), QString::fromStdString(words.GetItem(723)));
    QCOMPARE(bar->tabBar()->tabText(1), QString::fromStdString(words.GetItem(724)));
    QCOMPARE(bar->widenButton()->toolTip(), QString::fromStdString(words.GetItem(731)));
    QStringList titles;
    for (int i = 0; i < bar->contentsList()->topLevelItemCount(); ++i)
      titles << bar->contentsList()->topLevelItem(i)->text(0);
    // Exactly one topic may carry the name; a second one, or none, fails and prints all titles.
    QVERIFY2(titles.filter("flow summary", Qt::CaseInsensitive).size() == 1,
             qPrintable(titles.join("|")));
    QVERIFY(titles.filter("daily balance", Qt::CaseInsensitive).size() == 1);
    bar->searchEdit()->setText("night flow per property");
    bar->Search();
    QVERIFY(bar->resultsActive());
    // 23 is the length of the phrase. Lower case is compared because the search ignores case and
    // the manual may use capitals.
    QCOMPARE(TextAt(*bar, bar->highlightStart(), 23).toLower(), QString("night flow per property"));
  }
};

// Supplies main with a QApplication, which the widgets need before any test runs.
QTEST_MAIN(HelpBarTest)
#include "help_bar_test.moc"
