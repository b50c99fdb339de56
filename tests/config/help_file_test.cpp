// Help files: markers and formats, contents positions, line pieces, which file is taken, the
// search's title and hit rows with their context, damaged files, and the shipped manual.
#include "core/config/help_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/config/word_file.h"
#include "core/config/word_file_writer.h"
#include "core/datastore/guarded_file.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

// A file is accepted only when its first line holds this marker. The line feed keeps the marker on
// a line of its own, so a body appended to it begins at position 0 of the parsed text.
constexpr const char* kHeader = "<VEXMOR HELP FILE>\n";

// Takes the characters as raw bytes, NULs included, so a test can pass text that a C string could
// not carry.
Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Puts the marker line in front, so tests give only the shown part and count positions from its
// first character. The acceptance check does not stop the test: after a refusal the document still
// comes back and the caller's own checks fail as well.
HelpDocument Parse(std::string_view body) {
  ParsedHelpFile parsed = ParseHelpFile(AsBytes(std::string(kHeader) + std::string(body)));
  EXPECT_TRUE(parsed.accepted);
  return parsed.document;
}

// Keeps file order, so comparing one vector checks the number, the order and the spelling of the
// contents entries together.
std::vector<std::string> Titles(const HelpDocument& doc) {
  std::vector<std::string> titles;
  for (const HelpTopic& t : doc.topics) titles.push_back(t.title);
  return titles;
}

TEST(HelpFileTest, MarkersDecideTheFormatAndAreRemovedOnce) {
  struct Case {
    const char* line;
    const char* shown;
    HelpLineStyle style;
  };
  // Each kind of marker is taken out at its first place in the line, wherever that is, even when
  // another marker decides the style. In the sixth case both the italic and the bold marker
  // vanish, "ab" remains and bold wins. In the seventh three different markers vanish and only "x"
  // is left.
  const Case cases[] = {
      {"<T>Introduction\n", "Introduction\n", HelpLineStyle::kTitle},
      {"<B>Bold\n", "Bold\n", HelpLineStyle::kBold},
      {"<I>Italic\n", "Italic\n", HelpLineStyle::kItalic},
      {"<BI>Both\n", "Both\n", HelpLineStyle::kBoldItalic},
      {"Plain text.\n", "Plain text.\n", HelpLineStyle::kPlain},
      {"<I>a<B>b\n", "ab\n", HelpLineStyle::kBold},             // bold comes before italic
      {"<BI><I>x<T>\n", "x\n", HelpLineStyle::kTitle},          // title comes first
      {"<B>one<B>two\n", "one<B>two\n", HelpLineStyle::kBold},  // only the first goes
      {"<t>lower\n", "<t>lower\n", HelpLineStyle::kPlain},      // markers are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HelpDocument doc = Parse(c.line);
    EXPECT_EQ(doc.text, c.shown);
    ASSERT_EQ(doc.lines.size(), 1u);
    EXPECT_EQ(doc.lines[0].style, c.style);
    // The length counts the line end but not the removed markers: "<B>Bold" with its line feed
    // gives 5.
    EXPECT_EQ(doc.lines[0].length, static_cast<std::int64_t>(doc.text.size()));
    // Only the title style makes a contents entry; a bold line never does.
    EXPECT_EQ(doc.topics.size(), c.style == HelpLineStyle::kTitle ? 1u : 0u);
  }
}

TEST(HelpFileTest, TitlesBecomeContentsEntriesAtTheirLineStart) {
  HelpDocument doc = Parse("<T>Introduction  \t\nSome text.\n\n<T>Second part\nMore.\n");
  EXPECT_EQ(doc.text, "Introduction  \t\nSome text.\n\nSecond part\nMore.\n");
  ASSERT_EQ(Titles(doc), (std::vector<std::string>{"Introduction", "Second part"}));
  EXPECT_EQ(doc.topics[0].position, 0);
  EXPECT_EQ(doc.topics[1].position, static_cast<std::int64_t>(doc.text.find("Second")));
  // The empty line counts as a line too, which makes the second title number 3, counted from 0.
  ASSERT_EQ(doc.lines.size(), 5u);
  EXPECT_EQ(doc.lines[3].start, doc.topics[1].position);
  EXPECT_EQ(LineAt(doc, doc.topics[1].position + 3), 3);
  EXPECT_EQ(LineAt(doc, static_cast<std::int64_t>(doc.text.size())), -1);
}

TEST(HelpFileTest, FirstLineMustHoldTheMarkerAndIsNotShown) {
  // The marker may stand anywhere in the first line, with other text on both sides. The whole line
  // is then dropped, so "Manual" and "v2" do not reach the text.
  EXPECT_TRUE(ParseHelpFile(AsBytes("Manual <VEXMOR HELP FILE> v2\nShown\n")).accepted);
  EXPECT_EQ(ParseHelpFile(AsBytes("Manual <VEXMOR HELP FILE> v2\nShown\n")).document.text,
            "Shown\n");
  // Case counts for this marker, as it does for the style markers.
  EXPECT_FALSE(ParseHelpFile(AsBytes("<vexmor help file>\nShown\n")).accepted);
  // Only the first line is looked at; a marker further down does not help.
  EXPECT_FALSE(ParseHelpFile(AsBytes("Shown\n<VEXMOR HELP FILE>\n")).accepted);
  // A file with no bytes has no first line to refuse, so it is accepted and gives an empty
  // document. That sets it apart from a file whose first line lacks the marker.
  ParsedHelpFile empty = ParseHelpFile({});
  EXPECT_TRUE(empty.accepted);
  EXPECT_TRUE(empty.document.text.empty());
  // A marker split over the first read is not in the first line.
  EXPECT_FALSE(
      ParseHelpFile(AsBytes(std::string(help_format::kMaxLineLength - 3, 'x') + kHeader)).accepted);
}

TEST(HelpFileTest, LongLinesAreReadInPiecesAndLineEndsAsTextModeGivesThem) {
  // One character run of exactly the longest piece, then the rest. Five pieces come out: the
  // marker line, the run of "a" without a line end, the rest of that line, "c" and the unfinished
  // end. CR LF turns into a single line feed, while a CR alone neither ends a piece nor changes,
  // and the last piece needs no line end.
  const std::string longLine = std::string(help_format::kMaxLineLength, 'a') + "<B>bb\n";
  std::vector<std::string> pieces =
      SplitHelpLines(AsBytes(std::string(kHeader) + longLine + "c\r\nd\re"));
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[1], std::string(help_format::kMaxLineLength, 'a'));
  EXPECT_EQ(pieces[2], "<B>bb\n");
  EXPECT_EQ(pieces[3], "c\n");
  EXPECT_EQ(pieces[4], "d\re");

  // The second piece of a long line is a line of its own for the markers.
  HelpDocument doc = Parse(longLine);
  // The cut falls just before the bold marker, so the marker styles only the second piece and the
  // run before it stays plain.
  ASSERT_EQ(doc.lines.size(), 2u);
  EXPECT_EQ(doc.lines[0].style, HelpLineStyle::kPlain);
  EXPECT_EQ(doc.lines[1].style, HelpLineStyle::kBold);
  EXPECT_EQ(doc.text, std::string(help_format::kMaxLineLength, 'a') + "bb\n");

  // A NUL ends what is shown of its piece, line end included.
  EXPECT_EQ(Parse(std::string("ab\0cd\nef\n", 9)).text, "abef\n");
}

// Names are tried in order, the language's own file first and English last. A candidate without
// the marker counts as not found, so the search goes on to the next one. When the last one fails
// too, the result is an empty document and not an error.
TEST(HelpFileTest, LanguageFileFirstThenEnglish) {
  test::TempDir dir;
  EXPECT_EQ(HelpFileNames("Tallorex Help", "deu"),
            (std::vector<std::string>{"Tallorex Help.deu", "Tallorex Help.eng"}));
  // With no language there is no first candidate of its own and English leads the list.
  EXPECT_EQ(HelpFileNames("Tallorex Help", "").front(), "Tallorex Help.eng");

  const std::string english = std::string(kHeader) + "<T>English\n";
  const std::string german = std::string(kHeader) + "<T>Deutsch\n";
  struct Case {
    const char* name;
    std::optional<std::string> languageFile;
    std::optional<std::string> englishFile;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"language file taken", german, english, {"Deutsch"}},
      {"no language file", std::nullopt, english, {"English"}},
      {"language file without marker", "Deutsch\n", english, {"English"}},
      {"English file without marker", std::nullopt, "<T>English\n", {}},
      {"no file at all", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files go before each case, since one left from the case before would be found and hide
    // the outcome.
    std::filesystem::remove(dir / "Tallorex Help.deu");
    std::filesystem::remove(dir / "tallorex help.ENG");
    if (c.languageFile) test::WriteTextFile(dir / "Tallorex Help.deu", *c.languageFile);
    // Names match ignoring case, as on the suite's own systems.
    if (c.englishFile) test::WriteTextFile(dir / "tallorex help.ENG", *c.englishFile);
    EXPECT_EQ(Titles(LoadHelpDocument("Tallorex Help", "deu", dir.path())), c.titles);
  }

  // The last case left the folder without any help file, so this English one is the only
  // candidate.
  test::WriteTextFile(dir / "Tallorex Help.eng", english);
  // Without a folder argument the lookup uses the current directory. This object is declared after
  // the temporary folder and is therefore destroyed before it.
  test::ScopedCurrentDirectory cd(dir.path());
  EXPECT_EQ(Titles(LoadHelpDocument("Tallorex Help", "eng")),
            (std::vector<std::string>{"English"}));
}

// The installation's help file wins; the package's data folder stands in when the installation
// has none that is taken.
TEST(HelpFileTest, ProgramHelpFromTheInstallationElseTheDataFolder) {
  // LoadProgramHelp is told only the data folder; it finds the installation through the current
  // directory, which is why the test moves into it.
  test::TempDir installation, data;
  test::ScopedCurrentDirectory cd(installation.path());
  // The packaged file stays in place for each case. The last case therefore shows that an empty
  // data directory name switches the fallback off, although a good file exists.
  test::WriteTextFile(data / "Tallorex Help.eng", std::string(kHeader) + "<T>Packaged\n");
  struct Case {
    const char* name;
    std::optional<std::string> installed;
    std::string dataDirectory;
    std::vector<std::string> titles;
  };
  // The third case matters most: an installed file that exists but lacks the marker must not block
  // the packaged one.
  const Case cases[] = {
      {"installation's own", std::string(kHeader) + "<T>Installed\n", data.path(), {"Installed"}},
      {"none in the installation", std::nullopt, data.path(), {"Packaged"}},
      {"installation's not taken", "<T>No marker\n", data.path(), {"Packaged"}},
      {"no data folder", std::nullopt, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case installed, so that "none in the installation" holds.
    std::filesystem::remove(installation / "Tallorex Help.eng");
    if (c.installed) test::WriteTextFile(installation / "Tallorex Help.eng", *c.installed);
    EXPECT_EQ(Titles(LoadProgramHelp("Tallorex Help", "eng", c.dataDirectory)), c.titles);
  }
}

TEST(HelpFileTest, LanguageExtensionComesFromTheSelection) {
  test::TempDir dir;
  WordFile words(dir.path());
  // English is the answer as long as the folder holds no language selection.
  EXPECT_EQ(HelpLanguageExtension(words), "eng");
  LanguageSelection selection;
  selection.name = "Deutsch";
  selection.extension = "deu";
  ASSERT_EQ(WriteLanguageSelection(dir / "default.lan", selection), 0);
  // The same WordFile object now answers "deu", so the extension is not fixed when the object is
  // built.
  EXPECT_EQ(HelpLanguageExtension(words), "deu");
}

// Unlike a help file, this text needs no marker and keeps its CR LF pairs and tabs byte for byte.
// A missing file gives no value, which a caller can tell from an empty text.
TEST(HelpFileTest, InstalledTextIsReadWholeOrNotAtAll) {
  test::TempDir dir;
  EXPECT_FALSE(ReadInstalledText(dir / "techsprt.txt").has_value());
  test::WriteTextFile(dir / "techsprt.txt", "Call us\r\n\tany day\r\n");
  EXPECT_EQ(ReadInstalledText(dir / "techsprt.txt"), "Call us\r\n\tany day\r\n");
}

// Hits come in text order, and a title row goes in front of the first hit of its section only.
// Here that makes one hit without a title, then a title with three hits, then a title with one:
// seven rows.
TEST(HelpFileTest, TwoHitsInOneSectionGiveOneTitleRow) {
  HelpDocument doc = Parse(
      "Before any title: flow.\n<T>Flow summary\nThe flow of a site. Night FLOW too.\n"
      "<T>Daily balance\nMeasured flow.\n");
  std::vector<HelpResultRow> rows = SearchHelpDocument(doc, "flow");
  const std::int64_t summary = doc.topics[0].position;
  const std::int64_t balance = doc.topics[1].position;
  // The checks below index up to row 6, so a wrong count has to end the test here.
  ASSERT_EQ(rows.size(), 7u);
  // A hit before the first title has no section and so no title row.
  EXPECT_FALSE(rows[0].IsTitle());
  EXPECT_EQ(rows[1].text, "Flow summary");
  // A title row holds the bitwise complement of its position, a hit row the position itself, so
  // the sign tells the two apart. The first line takes 24 characters, which puts the title at 24
  // and ~24 = -25 in its row.
  EXPECT_EQ(rows[1].data, ~summary);
  EXPECT_LT(rows[1].data, 0);
  EXPECT_EQ(rows[2].data, summary);  // the title line itself holds a hit
  EXPECT_EQ(rows[3].data, static_cast<std::int64_t>(doc.text.find("flow of")));
  EXPECT_EQ(rows[4].data, static_cast<std::int64_t>(doc.text.find("FLOW")));
  EXPECT_EQ(rows[5].text, "Daily balance");
  // Position() undoes the complement, so callers can jump to either kind of row in the same way.
  EXPECT_EQ(rows[5].Position(), balance);
  // The lookup starts at the section, because "flow." also stands in the first line of the text.
  EXPECT_EQ(rows[6].data, static_cast<std::int64_t>(doc.text.find("flow.", balance)));

  // A section whose first title is at position 0 still gets a negative title row.
  HelpDocument atStart = Parse("<T>Leak\nA leak.\n");
  std::vector<HelpResultRow> leak = SearchHelpDocument(atStart, "LEAK");
  ASSERT_EQ(leak.size(), 3u);
  // A plain minus sign would leave 0 unchanged and look like a hit; the complement of 0 is -1.
  EXPECT_EQ(leak[0].data, -1);
  EXPECT_EQ(leak[0].Position(), 0);
}

TEST(HelpFileTest, SearchIgnoresCaseContinuesAfterEachHitAndNeedsText) {
  // After a hit the search goes on behind it. In "aaaa" the needle "aa" is found at 0 and 2 but
  // not at 1, and after "AAA" at 0 a single letter is left. The signs 0xD7 and 0xF7 differ by 0x20
  // just as the Latin-1 letter pairs do, so folding by that bit alone would wrongly make
  // "\xF7\xF7" match here.
  HelpDocument doc = Parse("aaaa \xC9t\xE9 \xD7\xF7\n");
  EXPECT_EQ(SearchHelpDocument(doc, "aa").size(), 2u);  // no overlapping hits
  EXPECT_EQ(SearchHelpDocument(doc, "AAA").size(), 1u);
  EXPECT_EQ(SearchHelpDocument(doc, "\xE9T\xC9").size(), 1u);  // Latin-1 letters fold
  EXPECT_TRUE(SearchHelpDocument(doc, "\xF7\xF7").empty());    // signs do not
  // An empty needle would match at each position; it gives no rows.
  EXPECT_TRUE(SearchHelpDocument(doc, "").empty());
  EXPECT_TRUE(SearchHelpDocument(doc, "missing").empty());
  // Start positions at the end of the text or below 0, and needles longer than the text, give -1
  // and read nothing.
  EXPECT_EQ(FindIgnoringCase("abc", "c", 3), -1);
  EXPECT_EQ(FindIgnoringCase("abc", "abcd", 0), -1);
  EXPECT_EQ(FindIgnoringCase("abc", "c", -1), -1);
}

TEST(HelpFileTest, HitRowsShowTheirContext) {
  struct Case {
    const char* name;
    std::string text;
    const char* needle;
    const char* row;
  };
  // A row is six blanks, up to 20 characters before the hit, the hit and up to 20 after it. The
  // context stops early at a line end, and before the hit also at a full stop, whose following
  // blank is dropped. Three dots mark a side that was cut. In the second case " at once and more
  // wo" is exactly 20 characters. Text that ends without a line feed gets the dots as well, and a
  // carriage return shows as a blank.
  const Case cases[] = {
      {"hit at the start of a line", "First line here.\nleak is found\n", "leak",
       "      leak is found"},
      {"hit at the start of the text", "leak at once and more words after\n", "leak",
       "      leak at once and more wo..."},
      {"long line before and after", "0123456789012345678901234567890 leak 01234567890123456789xyz",
       "leak", "      ...2345678901234567890 leak 0123456789012345678..."},
      {"full stop in the context before", "It leaks. Then a  leak was found\n", "was",
       "      Then a  leak was found"},
      {"later of line feed and full stop", "a.b\nc leak\n", "leak", "      c leak"},
      {"nothing after the hit", "some text before the leak", "leak",
       "      ...ome text before the leak..."},
      {"carriage return in the line", "x\r leak\ry\n", "leak", "      x  leak y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t hit = FindIgnoringCase(c.text, c.needle, 0);
    ASSERT_GE(hit, 0);
    // The length of the hit is passed in because the function sees only the text and the position,
    // not the needle.
    EXPECT_EQ(HitContextLine(c.text, hit, static_cast<std::int64_t>(std::string(c.needle).size())),
              c.row);
  }
}

// Every truncation of a help file with titles, long pieces, CRLF and NULs parses into a text
// whose lines cover it and whose contents point at their titles, and searching it stays inside.
TEST(HelpFileTest, DamagedFilesNeverReadPastTheirEnd) {
  using namespace std::string_literals;
  // The s suffix makes these std::string literals with their full length, so the NUL after "Two"
  // stays in the file; as plain C strings the text would end there. The run of "f" is five longer
  // than a piece can be and so must be cut in two.
  std::string file = "junk <VEXMOR HELP FILE>\r\n<T>One\r\nflow <B>bold\n"s +
                     std::string(help_format::kMaxLineLength + 5, 'f') + "\n<T>Two\0<I>\n"s +
                     "<BI>last flow line without end"s;
  // The middle always falls in the run of "f", whatever the piece length, since 46 bytes stand
  // before the run and 42 after it. This puts a NUL inside a long line too.
  file.insert(file.size() / 2, 1, '\0');
  const Bytes bytes = AsBytes(file);
  // Runs up to and including the full size, so the empty file and the undamaged one are covered
  // along with each cut between them.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    SCOPED_TRACE(length);
    ParsedHelpFile parsed = ParseHelpFile(ByteSpan(bytes.data(), length));
    const HelpDocument& doc = parsed.document;
    // Holds where the next line has to start. Lines must follow each other without gap or overlap,
    // none may be empty, and the last has to end exactly at the end of the text.
    std::int64_t next = 0;
    for (const HelpLine& line : doc.lines) {
      EXPECT_EQ(line.start, next);
      EXPECT_GT(line.length, 0);
      next = line.start + line.length;
    }
    EXPECT_EQ(next, static_cast<std::int64_t>(doc.text.size()));
    for (const HelpTopic& topic : doc.topics) {
      // Comparing from a position beyond the size makes std::string throw, so this check must end
      // the test first. A position equal to the size is allowed.
      ASSERT_LE(topic.position, static_cast<std::int64_t>(doc.text.size()));
      EXPECT_EQ(doc.text.compare(static_cast<std::size_t>(topic.position), topic.title.size(),
                                 topic.title),
                0);
    }
    for (const HelpResultRow& row : SearchHelpDocument(doc, "f")) {
      EXPECT_LT(row.Position(), static_cast<std::int64_t>(doc.text.size()));
      // A row is one line in a list, so no line end may get into its context.
      EXPECT_TRUE(row.text.find_first_of("\r\n") == std::string::npos);
    }
  }
}

// Looks for the words anywhere in a title and ignores case, so the manual's titles may be worded
// around them.
bool HasTopic(const HelpDocument& doc, std::string_view words) {
  return std::any_of(doc.topics.begin(), doc.topics.end(),
                     [&](const HelpTopic& t) { return FindIgnoringCase(t.title, words, 0) >= 0; });
}

TEST(HelpFileTest, ShippedManualCoversBothLayoutsAndReachesDemoInstallations) {
  const std::string help = std::string(TALLOREX_HELP_DIR) + "/Tallorex Help.eng";
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(help, bytes)) << help;
  // A NUL would hide the rest of its piece from the reader.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 0);
  std::vector<std::string> pieces = SplitHelpLines(bytes);
  // A piece without a line feed at its end is either the first part of a paragraph that was too
  // long, whose second part would lose its style, or a last line that was not ended.
  EXPECT_TRUE(std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) {
    return !p.empty() && p.back() == '\n';
  })) << "a paragraph is longer than a help line can be";

  HelpDocument doc = LoadHelpDocument("Tallorex Help", "eng", std::string(TALLOREX_HELP_DIR));
  ASSERT_GE(doc.topics.size(), 10u);
  for (const char* topic :
       {"flow summary", "daily balance", "starting", "logging on", "report configurations",
        "printing", "CSV", "site menu", "command-line"})
    EXPECT_TRUE(HasTopic(doc, topic)) << topic;
  // Every column header of both layouts is explained.
  WordFile words(std::string(TALLOREX_WORDS_DIR));
  // The headers are taken from the word files, so the manual is checked against the words the
  // program shows and not against a copy in this test.
  words.LoadWordFiles(kTallorexWordSets);
  for (int item = 808; item <= 827; ++item) {
    if (item >= 817 && item <= 821) continue;  // the labels row, explained as a whole
    // An empty word would fail here too, since an empty needle finds nothing. Fifteen headers are
    // checked: 808 to 816 and 822 to 827.
    EXPECT_FALSE(SearchHelpDocument(doc, words.GetItem(item)).empty()) << words.GetItem(item);
  }

  test::TempDir demo;
  // Makes a real installation with the demo tool, one site and one day with a fixed end date, to
  // show that the shipped manual is put into it.
  test::ProgramRun run =
      test::RunProgram(test::ToolPath("demo/tallorex-make-demo"),
                       {demo.path(), "--sites", "1", "--days", "1", "--end", "2024-03-10"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Both documents must have the same titles in the same order, which fails if the tool leaves the
  // manual out or copies another one.
  EXPECT_EQ(Titles(LoadHelpDocument("Tallorex Help", "eng", demo.path())), Titles(doc));
}

}  // namespace
}  // namespace tallorex
