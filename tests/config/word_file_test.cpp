// Tests of the language word files: escapes, missing items, the language selection, the search
// places, damaged files, the writer's round trip, the word compiler and the shipped English files.
#include "core/config/word_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/config/system_config.h"
#include "core/config/word_file_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"
#include "core/platform/installation_layout.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;

// Two small sets in the loading order of the program: the first set's items follow the
// second's, as the program's own words follow the suite's general words.
constexpr std::array<WordSet, 2> kSets{{{"alpha", 3, 3}, {"beta", 0, 3}}};

// Labels stay empty, so a record built here takes 8 header bytes plus its text. Tests that patch
// bytes rely on this when they compute offsets. A record has no item number of its own: its
// position, added to the set's first item, gives the number.
WordFileImage ImageOf(const std::vector<std::string>& texts) {
  WordFileImage image;
  for (const std::string& text : texts) image.records.push_back({"", text});
  return image;
}

// A refused image is reported as a test failure and yields an empty buffer, so the caller goes on
// without reading an empty optional.
Bytes Encode(const WordFileImage& image) {
  std::optional<Bytes> bytes = EncodeWordFile(image);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(Bytes{});
}

// A failed ASSERT here returns from this helper alone; the calling test is marked as failed but
// runs on, and its later checks then report the missing file as well.
void WriteWords(const std::string& path, const std::vector<std::string>& texts) {
  ASSERT_EQ(WriteWordFile(path, ImageOf(texts)), 0);
}

// The extension is what the loader uses to build the language file's name: "fra" leads from set
// "alpha" to "alpha.fra" beside "alpha.eng".
void WriteSelection(const std::string& path, const std::string& extension) {
  LanguageSelection selection;
  selection.name = "Test language";
  selection.extension = extension;
  ASSERT_EQ(WriteLanguageSelection(path, selection), 0);
}

// Both test sets of one place, each item text tagged with the place so that a test can tell
// where a text came from.
void WriteBothSets(const std::string& dir, const std::string& tag,
                   const std::string& extension = "eng") {
  // The numbers in the texts are item numbers under kSets, not record numbers: alpha starts at
  // item 3, so its first record is tagged "a3" and GetItem(3) must return it.
  WriteWords(dir + "/alpha." + extension, {tag + " a3", tag + " a4", tag + " a5"});
  WriteWords(dir + "/beta." + extension, {tag + " b0", tag + " b1", tag + " b2"});
}

std::string CurrentDirectory() {
  return std::filesystem::current_path().string();
}

// current_path gives a path with symbolic links resolved, so a temporary folder reached through a
// link has to be resolved too before the two can be compared.
std::string Canonical(const std::string& path) {
  return std::filesystem::canonical(path).string();
}

// ---- Escapes and missing items ----

TEST(WordFileItems, StoreItemAppliesTheEscapes) {
  // A text is changed in two stages. Storing drops the first ampersand, turns <TAB> into a tab and
  // <CR> into CR LF, and stops at a NUL. A backslash followed by t survives in GetItem and becomes
  // a tab in GetItemTabbed. So "x&y&z" keeps its second ampersand, lower-case markers stay as they
  // are, and a lone backslash at the end is kept.
  struct Case {
    std::string raw, stored, tabbed;
  } cases[] = {
      {"&Open<TAB>Ctrl+O", "Open\tCtrl+O", "Open\tCtrl+O"},
      {"A&&B", "A&B", "A&B"},
      {"x&y&z", "xy&z", "xy&z"},
      {"Line 1<CR>Line 2", "Line 1\r\nLine 2", "Line 1\r\nLine 2"},
      {"<TAB><TAB>end<CR>", "\t\tend\r\n", "\t\tend\r\n"},
      {"<tab> and <cr> stay", "<tab> and <cr> stay", "<tab> and <cr> stay"},
      {"Save...\\tCtrl+S", "Save...\\tCtrl+S", "Save...\tCtrl+S"},
      {"a\\t\\tb\\", "a\\t\\tb\\", "a\t\tb\\"},
      {"", "", ""},
      {std::string("cut\0here", 8), "cut", "cut"},
  };
  WordFile words;
  // Loading creates the item table even where no word files are found. Without this call StoreItem
  // would have no table to write to and would drop the text. kSets gives items 0 to 5, so item 4
  // is a valid slot.
  words.LoadWordFiles(kSets);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    words.StoreItem(c.raw, 4);
    EXPECT_EQ(words.GetItem(4), c.stored);
    EXPECT_EQ(words.GetItemTabbed(4), c.tabbed);
  }
}

TEST(WordFileItems, StoringAgainReplacesTheText) {
  WordFile words;
  words.LoadWordFiles(kSets);
  words.StoreItem("first", 2);
  words.StoreItem("second", 2);
  EXPECT_EQ(words.GetItem(2), "second");
}

// Covers the ways an item can be missing: no table yet, a number outside the table, a set whose
// file is absent, and a file with fewer records than its set has items.
TEST(WordFileItems, MissingItemsReadAsStars) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WordFile empty;
  EXPECT_EQ(empty.GetItem(0), "*****");
  empty.StoreItem("ignored", 0);  // no table yet
  EXPECT_EQ(empty.GetItem(0), "*****");

  // This set starts at item 788, so the single record becomes item 788, and 789 to the end of the
  // set have no text.
  WriteWords(dir / "rprtword.eng", {"only the first"});
  WordFile words;
  // The result counts the sets handed in, not the files found: one file is written here and the
  // answer is still 3.
  EXPECT_EQ(words.LoadWordFiles(kTallorexWordSets), 3);
  const WordSet& own = kTallorexWordSets.back();
  // The last set carries the highest numbers, so its end is also the size of the table. The valid
  // items are 0 to end - 1, and end itself is the first number out of range.
  const int end = own.firstItem + own.count;
  EXPECT_EQ(words.itemCount(), end);
  EXPECT_EQ(words.GetItem(788), "only the first");
  // 833 on are this program's own items, absent where only the suite's files are.
  for (int item :
       {-1, end, 789, 832, 0, 787, 833, 858, 869, 870, 886, 900, 918, 919, 936, 937, 950, 967, 1012, end - 1}) {
    SCOPED_TRACE(item);
    EXPECT_EQ(words.GetItem(item), "*****");
    EXPECT_EQ(words.GetItemTabbed(item), "*****");
    EXPECT_FALSE(words.HasItem(item));
  }
  // Storing outside the table must be ignored: it may neither enlarge the table nor write beside
  // it.
  words.StoreItem("out of range", end);
  words.StoreItem("out of range", -1);
  EXPECT_EQ(words.GetItem(end), "*****");
}

TEST(WordFileItems, ExtraRecordsOfAFileAreIgnored) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  // Two records too many: they must not spill into the slots of the other set.
  WriteWords(dir / "alpha.eng", {"a3", "a4", "a5", "extra 6", "extra 7"});
  // Two texts for the three slots 0 to 2, so item 2 has to read as missing; a text there would
  // have come from another set's file.
  WriteWords(dir / "beta.eng", {"b0", "b1"});
  WordFile words;
  words.LoadWordFiles(kSets);
  // The table reaches to the highest end among the sets: alpha gives 3 + 3 = 6 and beta 0 + 3 = 3.
  EXPECT_EQ(words.itemCount(), 6);
  EXPECT_EQ(words.GetItem(5), "a5");
  EXPECT_EQ(words.GetItem(6), "*****");
  EXPECT_EQ(words.GetItem(1), "b1");
  EXPECT_EQ(words.GetItem(2), "*****");

  // The same with the sets' numbering overlapping: the first set holds 3..5 only.
  WordFile single;
  // The same five-record file read as a set of eight from item 0: its records become items 0 to 4,
  // so the fifth, "extra 7", is item 4. The texts cut off above were therefore in the file and
  // were dropped because of the set's count.
  single.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 8}}});
  EXPECT_EQ(single.GetItem(4), "extra 7");
  // Surplus records are no damage: with room for two of the five, the file still counts as sound,
  // and the result tells merely that no language is selected.
  EXPECT_EQ(single.LoadWordFile(std::nullopt, "alpha", 0, 2), WordFile::kEnglishOnly);
}

// ---- Language selection ----

TEST(WordFileLanguage, SelectedLanguageReplacesEnglishItemByItem) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WriteWords(dir / "alpha.eng", {"Open", "Save", "Print"});
  WriteWords(dir / "alpha.fra", {"Ouvrir", "Enregistrer"});  // lacks the third item
  WriteSelection(dir / "default.lan", "fra");
  WordFile words;
  // English is loaded first and the selected language over it, record by record. The French file
  // has two records, so items 3 and 4 change and item 5 keeps "Print".
  words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 3, 3}}});
  EXPECT_EQ(words.GetItem(3), "Ouvrir");
  EXPECT_EQ(words.GetItem(4), "Enregistrer");
  EXPECT_EQ(words.GetItem(5), "Print");
  // LoadWordFiles returns a count of sets, so the outcome for one file has to be asked for with a
  // direct call. kLoaded means that the English and the language file were both read without
  // error.
  EXPECT_EQ(words.LoadWordFile(std::nullopt, "alpha", 3, 3), WordFile::kLoaded);

  std::string name, extension;
  ASSERT_TRUE(words.ReadLanguageSelection(name, extension));
  EXPECT_EQ(name, "Test language");
  EXPECT_EQ(extension, "fra");
}

// Three names differ in case from what the loader asks for: the English file, the language file
// and the selection itself. On a file system that distinguishes case, an exact lookup would miss
// them and item 0 would read as missing or stay English.
TEST(WordFileLanguage, LanguageFileFoundIgnoringCase) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WriteWords(dir / "ALPHA.ENG", {"Open"});
  WriteWords(dir / "Alpha.Deu", {"Offnen"});
  WriteSelection(dir / "DEFAULT.LAN", "deu");
  WordFile words;
  words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 1}}});
  EXPECT_EQ(words.GetItem(0), "Offnen");
}

TEST(WordFileLanguage, BadSelectionKeepsEnglishAndReports254) {
  LanguageSelection good;
  good.extension = "fra";
  Bytes valid = EncodeLanguageSelection(good).value();
  Bytes wrongChecksum = valid;
  // The checksum at offset 204 covers the 204 bytes before it, so one changed bit at 150 makes the
  // stored sum wrong.
  wrongChecksum[150] ^= 0x01;
  Bytes reservedChanged = valid;  // covered by the checksum although never read
  reservedChanged[10] = 7;
  // A complete selection has 206 bytes; dropping the last one cuts the checksum in half.
  Bytes short205(valid.begin(), valid.end() - 1);
  Bytes noNulInExtension = valid;
  // The extension field is the four bytes 200 to 203, enough for three characters and a NUL.
  // Filling it whole leaves the text without an end.
  for (std::size_t i = 200; i < 204; ++i) noNulInExtension[i] = 'x';
  // The sum is renewed after the change. Otherwise the checksum would reject the file first and
  // the missing NUL would not be tested.
  std::int16_t sum = SignedByteSum(ByteSpan(noNulInExtension).first(204));
  WriteI16LE(noNulInExtension.data() + 204, sum);

  struct Case {
    const char* name;
    std::optional<Bytes> selection;  // none: no "default.lan"
  } cases[] = {{"Missing", std::nullopt},
               {"WrongChecksum", wrongChecksum},
               {"ReservedChangedWithoutChecksum", reservedChanged},
               {"Short", short205},
               {"Empty", Bytes{}},
               {"ExtensionWithoutNul", noNulInExtension}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    WriteWords(dir / "alpha.eng", {"Open"});
    WriteWords(dir / "alpha.fra", {"Ouvrir"});
    // A reader that cut the unterminated extension to three characters would find this file, and
    // item 0 would then read "Wrong".
    WriteWords(dir / "alpha.xxx", {"Wrong"});
    if (c.selection) test::WriteFile(dir / "default.lan", *c.selection);
    WordFile words;
    words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 1}}});
    EXPECT_EQ(words.GetItem(0), "Open");
    EXPECT_EQ(words.LoadWordFile(std::nullopt, "alpha", 0, 1), WordFile::kEnglishOnly);
    // Preset values show that a failed read leaves the caller's extension as it was, so a caller
    // may keep a default in it.
    std::string name = "kept", extension = "kept";
    EXPECT_FALSE(words.ReadLanguageSelection(name, extension));
    EXPECT_EQ(extension, "kept");
  }
}

TEST(WordFileLanguage, MissingLanguageFileFailsButKeepsEnglish) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WriteWords(dir / "alpha.eng", {"Open"});
  WriteSelection(dir / "default.lan", "ita");
  WordFile words;
  words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 1}}});
  EXPECT_EQ(words.GetItem(0), "Open");
  // A selection naming an absent file is a failure, unlike having no selection, which gives
  // kEnglishOnly. The English texts loaded beforehand stay in the table either way.
  EXPECT_EQ(words.LoadWordFile(std::nullopt, "alpha", 0, 1), WordFile::kFailed);
}

// The selection belongs to the place being searched. The one in the current directory would switch
// item 0 to French if it were used for files of the directory member.
TEST(WordFileLanguage, SelectionIsReadFromTheDirectoryMember) {
  TempDir dir, other;
  test::ScopedCurrentDirectory cwd(other.path());
  WriteSelection(other / "default.lan", "fra");  // in the current directory: not looked at
  WriteWords(dir / "alpha.eng", {"Open"});
  WriteWords(dir / "alpha.fra", {"Ouvrir"});
  WordFile words(dir.path());
  words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 1}}});
  EXPECT_EQ(words.GetItem(0), "Open");
  WriteSelection(dir / "default.lan", "fra");
  // A direct LoadWordFile looks for the selection again, so the one written after the first load
  // takes effect and French replaces the English text already stored.
  EXPECT_EQ(words.LoadWordFile(dir.path(), "alpha", 0, 1), WordFile::kLoaded);
  EXPECT_EQ(words.GetItem(0), "Ouvrir");
}

// ---- Search places ----

TEST(WordFileSearch, DirectoryMemberComesFirst) {
  TempDir member, current, program;
  test::ScopedCurrentDirectory cwd(current.path());
  // The three places hold complete, sound sets, so the order of the search alone decides which tag
  // is read.
  WriteBothSets(member.path(), "member");
  WriteBothSets(current.path(), "current");
  WriteBothSets(program.path(), "program");
  WordFile words(member.path());
  words.SetProgramDirectory(program.path());
  EXPECT_EQ(words.LoadWordFiles(kSets), 2);
  EXPECT_EQ(words.GetItem(3), "member a3");
  EXPECT_EQ(words.GetItem(0), "member b0");
  EXPECT_EQ(CurrentDirectory(), Canonical(current.path()));
}

TEST(WordFileSearch, CurrentDirectoryWhenNoMember) {
  TempDir current, program;
  test::ScopedCurrentDirectory cwd(current.path());
  WriteBothSets(current.path(), "current");
  WriteBothSets(program.path(), "program");
  WordFile words;
  words.SetProgramDirectory(program.path());
  words.LoadWordFiles(kSets);
  EXPECT_EQ(words.GetItem(5), "current a5");
  EXPECT_EQ(words.GetItem(2), "current b2");
  // Both sets were found before the search reached the program's folder, so the current directory
  // must not have moved.
  EXPECT_EQ(CurrentDirectory(), Canonical(current.path()));
}

TEST(WordFileSearch, DamagedFileFallsBackToTheNextPlace) {
  TempDir member, current;
  test::ScopedCurrentDirectory cwd(current.path());
  WriteBothSets(member.path(), "member");
  WriteBothSets(current.path(), "current");
  // A failing text check in the member's second record of alpha: the result sends the search
  // on, and the current directory's texts replace the member's.
  Bytes bytes = test::ReadFile(member / "alpha.eng");
  // With empty labels, the offset is 302 for the file header, 8 for the first record's header, 9
  // for "member a3" and 8 for the second record's header: 327, the first character of "member a4".
  // Flipping bit 0x20 turns its 'm' into 'M', and the text's byte sum no longer matches.
  std::size_t secondText = word_layout::kHeaderSize + 8 + 9 + 8;
  bytes[secondText] ^= 0x20;
  test::WriteFile(member / "alpha.eng", bytes);
  WordFile words(member.path());
  words.LoadWordFiles(kSets);
  // Item 3 was sound in the member's file, yet it is replaced too: the fallback takes the whole
  // set from the next place. Beta loaded without error and keeps the member's texts, so each set
  // is searched on its own.
  EXPECT_EQ(words.GetItem(4), "current a4");
  EXPECT_EQ(words.GetItem(3), "current a3");
  EXPECT_EQ(words.GetItem(0), "member b0");

  // With no other place, the damaged file's sound texts are what there is; the damaged one is
  // not used.
  WordFile alone(member.path());
  alone.SetProgramDirectory("");
  // Without this copy the search has no sound alpha to fall back on, and what the damaged file
  // gave remains in the table.
  std::filesystem::remove(current / "alpha.eng");
  alone.LoadWordFiles(kSets);
  EXPECT_EQ(alone.GetItem(3), "member a3");
  EXPECT_EQ(alone.GetItem(4), WordFile::kMissingItem);
  // The file is still reported as failed although two of its three texts are in use: usable items
  // do not imply a sound file.
  EXPECT_EQ(alone.LoadWordFile(member.path(), "alpha", 3, 3), WordFile::kFailed);
}

// One load reads the language selection once for all its sets, whether it selects a language
// or is missing (on a file server every look is a round trip); a later load reads it again.
TEST(WordFileSearch, OneLoadReadsTheSelectionOnce) {
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selection present" : "no selection");
    TempDir dir;
    WriteBothSets(dir.path(), "english");
    WriteBothSets(dir.path(), "french", "fra");
    if (selected) WriteSelection(dir / "default.lan", "fra");
    // Counts how often the selection file is opened. Two sets are loaded, so reading it once per
    // set would give 2.
    int selectionOpens = 0;
    platform::FileSystemHooks hooks;
    // The hook sees the path before the file is opened. Returning 0 lets the open go ahead, so it
    // counts without changing the outcome.
    hooks.beforeOpen = [&](const std::string& path, unsigned) {
      if (std::filesystem::path(path).filename() == "default.lan") ++selectionOpens;
      return 0;
    };
    // Installed after the files are written, so that writing the selection cannot add to the
    // count.
    platform::ScopedFileSystemHooks counting(hooks);
    WordFile words(dir.path());
    words.LoadWordFiles(kSets);
    EXPECT_EQ(words.GetItem(3), selected ? "french a3" : "english a3");
    EXPECT_EQ(words.GetItem(2), selected ? "french b2" : "english b2");
    // Zero is accepted as well, since an absent file may be noticed without trying to open it.
    // When the file is present, the check below demands exactly one open.
    EXPECT_LE(selectionOpens, 1);
    if (selected) {
      EXPECT_EQ(selectionOpens, 1);
      // Changing the selection between the loads shows whether an old answer is kept: the second
      // load must give English, where a remembered "fra" would still give French. In the round
      // without a selection the texts are English both times.
      WriteSelection(dir / "default.lan", "eng");
    }
    words.LoadWordFiles(kSets);
    EXPECT_EQ(words.GetItem(3), "english a3");
  }
}

TEST(WordFileSearch, ProgramDirectoryBecomesTheCurrentDirectory) {
  TempDir current, program;
  test::ScopedCurrentDirectory cwd(current.path());
  WriteBothSets(program.path(), "english");
  WriteBothSets(program.path(), "french", "fra");
  // The selection beside the program is only found once its directory is the current one, so
  // the language applies only through the second load.
  WriteSelection(program / "default.lan", "fra");
  WordFile words;
  // The trailing slashes are dropped by SetProgramDirectory and must not disturb the search. Alpha
  // and beta in kSets are sets that may enter the program's folder.
  words.SetProgramDirectory(program.path() + "//");
  words.LoadWordFiles(kSets);
  EXPECT_EQ(CurrentDirectory(), Canonical(program.path()));
  EXPECT_EQ(words.GetItem(3), "french a3");
  EXPECT_EQ(words.GetItem(2), "french b2");
}

// The move into the program's folder depends on the set being found there, not on a language being
// selected: English alone is enough.
TEST(WordFileSearch, ProgramDirectoryLoadWithoutSelectionStillChangesDirectory) {
  TempDir current, program;
  test::ScopedCurrentDirectory cwd(current.path());
  WriteWords(program / "alpha.eng", {"a3"});
  WordFile words;
  words.SetProgramDirectory(program.path());
  words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 3, 3}}});
  EXPECT_EQ(words.GetItem(3), "a3");
  EXPECT_EQ(CurrentDirectory(), Canonical(program.path()));
}

// Only the suite's sets make the program's folder current when they are found nowhere else;
// the program's own set is read from beside the program and leaves the current folder, and with
// it the configuration's start folder, in the installation.
TEST(WordFileSearch, OnlyTheSuiteSetsEnterTheProgramDirectory) {
  const struct {
    const char* what;
    // The fourth value of a WordSet is entersProgramDirectory. Left out it is true, as in the
    // first case; the second case sets it to false for both sets.
    std::array<WordSet, 2> sets;
    bool entersProgram;
  } cases[] = {
      {"suite sets", {{{"alpha", 3, 3}, {"beta", 0, 3}}}, true},
      {"own set found only beside the program",
       {{{"alpha", 3, 3, false}, {"beta", 0, 3, false}}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir current, program;
    test::ScopedCurrentDirectory cwd(current.path());
    WriteBothSets(program.path(), "program");
    WordFile words;
    words.SetProgramDirectory(program.path());
    // Both cases load the same texts from the same folder, so the one difference to be seen is
    // where the current directory ends up.
    EXPECT_EQ(words.LoadWordFiles(c.sets), 2);
    EXPECT_EQ(words.GetItem(3), "program a3");
    EXPECT_EQ(words.GetItem(2), "program b2");
    EXPECT_EQ(CurrentDirectory(), Canonical(c.entersProgram ? program.path() : current.path()));
  }
}

TEST(WordFileSearch, OwnWordsBesideTheProgramKeepTheInstallationsConfiguration) {
  TempDir installation, program;
  test::ScopedCurrentDirectory cwd(installation.path());
  for (const WordSet& set : kTallorexWordSets) {
    const std::string name = std::string(set.baseName) + ".eng";
    // The suite's sets exist in both places and the program's own set beside the program alone. A
    // suite set taken from the wrong place would show "program", and entering the folder for the
    // own set would show in the directory check below.
    if (set.entersProgramDirectory) WriteWords(installation / name, {"installation"});
    WriteWords(program / name, {"program"});
  }
  // The installation's language selection applies to the set read from beside the program.
  WriteWords(program / "tlrxword.fra", {"programme"});
  WriteSelection(installation / "default.lan", "fra");
  WriteWords(installation / "rprtword.fra", {"installation fr"});
  WriteWords(installation / "gnrlword.fra", {"installation fr"});
  WordFile words;
  words.SetProgramDirectory(program.path());
  words.LoadWordFiles(kTallorexWordSets);
  EXPECT_EQ(words.GetItem(kTallorexWordSets[0].firstItem), "installation fr");
  // The French text is beside the program while the selection naming "fra" is in the installation,
  // so a selection looked for in the program's folder alone would leave this item English.
  EXPECT_EQ(words.GetItem(kTallorexWordSets[2].firstItem), "programme");
  EXPECT_EQ(CurrentDirectory(), Canonical(installation.path()));
  SystemConfig config;
  // The configuration is loaded after the words, so a directory change made by the word search
  // would move its start folder as well.
  config.Load(words);
  EXPECT_EQ(config.StartDirectory(), Canonical(installation.path()));
}

// An installation made by an older program keeps an older copy of the program's own set: the
// items added since are taken from the program's copy (beside it, else in the installed data
// folder), in the selected language where that copy has it; what the installation's copy gives
// stays, and a complete copy is not completed from anywhere.
TEST(WordFileSearch, OwnSetLackingNewerItemsIsCompletedFromTheProgramsCopy) {
  // One set of items 3 to 5 that does not enter the program's folder, the condition under which a
  // short copy is completed here.
  constexpr std::array<WordSet, 1> kOwn{{{"alpha", 3, 3, false}}};
  const struct {
    const char* what;
    std::vector<std::string> installationEnglish;  // empty: no copy in the installation
    std::vector<std::string> installationFrench;   // empty: none
    // These say which further copies exist: English beside the program, English in the data
    // folder, and French beside the program. Such copies are written with all three items, so a
    // missing item traces back to the installation's shorter copy.
    bool programCopy, dataCopy, programFrench;
    std::array<const char*, 3> expected;           // items 3, 4, 5
  } cases[] = {
      {"older copy, program copy beside", {"inst a3"}, {}, true, false, false,
       {"inst a3", "program a4", "program a5"}},
      {"older copy, installed data folder only", {"inst a3", "inst a4"}, {}, false, true, false,
       {"inst a3", "inst a4", "data a5"}},
      {"program's folder before the data folder", {"inst a3"}, {}, true, true, false,
       {"inst a3", "program a4", "program a5"}},
      {"complete copy is kept whole", {"inst a3", "inst a4", "inst a5"}, {}, true, true, false,
       {"inst a3", "inst a4", "inst a5"}},
      {"nothing newer anywhere", {"inst a3"}, {}, false, false, false,
       {"inst a3", "*****", "*****"}},
      {"selected language: added items in it", {"inst a3"}, {"inst fr a3"}, true, false, true,
       {"inst fr a3", "program fr a4", "program fr a5"}},
      {"selected language missing beside the program: English", {"inst a3"}, {"inst fr a3"}, true,
       false, false, {"inst fr a3", "program a4", "program a5"}},
      {"no copy in the installation: the program's", {}, {}, true, false, false,
       {"program a3", "program a4", "program a5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir installation, program, data;
    test::ScopedCurrentDirectory cwd(installation.path());
    if (!c.installationEnglish.empty()) WriteWords(installation / "alpha.eng", c.installationEnglish);
    if (!c.installationFrench.empty()) {
      WriteWords(installation / "alpha.fra", c.installationFrench);
      WriteSelection(installation / "default.lan", "fra");
    }
    if (c.programCopy) WriteWords(program / "alpha.eng", {"program a3", "program a4", "program a5"});
    if (c.programFrench)
      WriteWords(program / "alpha.fra", {"program fr a3", "program fr a4", "program fr a5"});
    if (c.dataCopy) WriteWords(data / "alpha.eng", {"data a3", "data a4", "data a5"});
    int programOpens = 0;
    platform::FileSystemHooks hooks;
    hooks.beforeOpen = [&](const std::string& path, unsigned) {
      // rfind from position 0 compared with 0 is a prefix test: it holds when the path begins with
      // the folder's name. Opens in the installation are not counted.
      if (path.rfind(program.path(), 0) == 0 || path.rfind(data.path(), 0) == 0) ++programOpens;
      return 0;
    };
    // Counting starts when the copies are in place, so that the number reflects the loading and
    // not the preparation of the folders.
    platform::ScopedFileSystemHooks counting(hooks);
    WordFile words;
    words.SetProgramDirectory(program.path());
    words.SetDataDirectory(data.path());
    // Take the case with added items in the selected language: the installation gives English and
    // then French for item 3, leaving 4 and 5 empty. The program's copy fills those two, first in
    // English and then in French, and item 3 stays "inst fr a3" although the program has its own
    // text for it.
    words.LoadWordFiles(kOwn);
    for (int item = 3; item <= 5; ++item)
      EXPECT_EQ(words.GetItem(item), c.expected[static_cast<std::size_t>(item - 3)]) << item;
    EXPECT_EQ(CurrentDirectory(), Canonical(installation.path()));
    // A copy with all three items leaves nothing to fill, so neither the program's nor the data
    // folder may be touched, not even to look.
    if (c.installationEnglish.size() == 3) {
      EXPECT_EQ(programOpens, 0);
    }
  }
}

TEST(WordFileSearch, NothingFoundLeavesEverythingMissing) {
  TempDir member, current, program;
  test::ScopedCurrentDirectory cwd(current.path());
  WordFile words(member.path());
  words.SetProgramDirectory(program.path());
  // The count of sets is returned even when none of them was found, so callers cannot use it to
  // detect missing words.
  EXPECT_EQ(words.LoadWordFiles(kSets), 2);
  for (int item = 0; item < 6; ++item) EXPECT_EQ(words.GetItem(item), "*****");
  // These sets may enter the program's folder, but that happens on finding them there. A search
  // without success must leave the current directory alone.
  EXPECT_EQ(CurrentDirectory(), Canonical(current.path()));
  EXPECT_FALSE(FileExists("FileErrors.txt"));  // missing files are not errors to log
}

TEST(WordFileSearch, ProgramDirectoryDefaultsToTheRunningProgram) {
  WordFile words;
  EXPECT_EQ(words.ProgramDirectory(), platform::ExecutableDirectory());
  EXPECT_FALSE(words.ProgramDirectory().empty());
  // Trailing slashes are removed so that file names can be joined to the path uniformly.
  words.SetProgramDirectory("/opt/suite///");
  EXPECT_EQ(words.ProgramDirectory(), "/opt/suite");
  // The root is the exception to the trimming: removing its one slash would leave no path at all.
  words.SetProgramDirectory("/");
  EXPECT_EQ(words.ProgramDirectory(), "/");
}

// An installed package keeps only the program's own set in its data folder: a set that no
// other place has is loaded from there, and the installation stays the current directory.
TEST(WordFileSearch, InstalledDataFolderComesLastAndLeavesTheCurrentDirectory) {
  TempDir current, program, data;
  test::ScopedCurrentDirectory cwd(current.path());
  // Beta is complete here and present in the data folder too, so "current b0" below proves the
  // order, while alpha exists in the data folder alone.
  WriteWords(current / "beta.eng", {"current b0", "current b1", "current b2"});
  WriteBothSets(data.path(), "data");
  WordFile words;
  words.SetProgramDirectory(program.path());
  words.SetDataDirectory(data.path());
  EXPECT_EQ(words.LoadWordFiles(kSets), 2);
  EXPECT_EQ(words.GetItem(3), "data a3");
  EXPECT_EQ(words.GetItem(0), "current b0");
  EXPECT_EQ(CurrentDirectory(), Canonical(current.path()));

  // The program's folder still comes before it.
  WriteWords(program / "alpha.eng", {"program a3"});
  // A fresh object, so that no text from the load above can stand in for one that this search
  // fails to find.
  WordFile beside;
  beside.SetProgramDirectory(program.path());
  beside.SetDataDirectory(data.path());
  beside.LoadWordFiles(kSets);
  EXPECT_EQ(beside.GetItem(3), "program a3");
}

TEST(WordFileSearch, DataFolderDefaultsToTheInstalledOne) {
  WordFile words;
  // A test program runs from its build folder, which has no installed data folder beside it.
  EXPECT_EQ(words.DataDirectory(), platform::InstalledDataDirectory());
  EXPECT_EQ(words.DataDirectory(), "");
  words.SetDataDirectory("/usr/share/tallorex");
  EXPECT_EQ(words.DataDirectory(), "/usr/share/tallorex");
}

// ---- Damaged and truncated files ----

WordFileImage Fixture() {
  // The records cover a label with a text, neither label nor text, and a text with an escape. The
  // empty second text matters: once read it must give "", which differs from the stars of a
  // missing item.
  WordFileImage image = ImageOf({"Open", "", "Print<TAB>now"});
  image.records[0].label = "IDS_OPEN";
  image.records[2].label = "P";
  return image;
}

// Offsets of the record ends of the fixture, so that expectations follow from the layout.
std::vector<std::size_t> RecordEnds(const WordFileImage& image) {
  // A record is its 8-byte header, its label and its text without padding. For the fixture the
  // ends are 302 + 8 + 8 + 4 = 322, then 322 + 8 = 330, then 330 + 8 + 1 + 13 = 352, the size of
  // the whole file.
  std::vector<std::size_t> ends;
  std::size_t at = word_layout::kHeaderSize;
  for (const WordRecord& r : image.records) {
    at += word_layout::kRecordHeaderSize + r.label.size() + r.text.size();
    ends.push_back(at);
  }
  return ends;
}

TEST(WordFileDamage, EveryTruncationLengthIsHandled) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WordFileImage image = Fixture();
  Bytes full = Encode(image);
  std::vector<std::size_t> ends = RecordEnds(image);
  ASSERT_EQ(ends.back(), full.size());
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    // An exactly sized copy, so that a read past the end is a read past the buffer.
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    test::WriteFile(dir / "alpha.eng", cut);
    WordFile words;
    words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 3}}});
    // The first load creates the table and fills it; this second one is made for its result code,
    // which LoadWordFiles does not return.
    int result = words.LoadWordFile(std::nullopt, "alpha", 0, 3);
    // With the header incomplete, nothing can be read as a record, so the file fails and no items
    // are stored.
    if (length < word_layout::kHeaderSize) {
      EXPECT_EQ(result, WordFile::kFailed);
      EXPECT_EQ(words.GetItem(0), "*****");
      continue;
    }
    // Works out from the layout how many records fit whole into the cut file and where the last of
    // them ends. At length 325 one record is whole and 3 bytes remain, which is accepted; at
    // length 340 two are whole and 10 bytes remain, which is a record cut short.
    std::size_t complete = 0;
    std::size_t lastEnd = word_layout::kHeaderSize;
    for (std::size_t end : ends) {
      if (end > length) break;
      ++complete;
      lastEnd = end;
    }
    // Fewer than 8 bytes after the last whole record end the records quietly; more belong to
    // a record cut short, which fails the file and is not stored. (No "default.lan" here, so a
    // sound file gives 254.)
    EXPECT_EQ(result, length - lastEnd < 8 ? WordFile::kEnglishOnly : WordFile::kFailed);
    // Whole records before the cut keep their texts even when the file fails. From length 330 on,
    // item 1 reads as an empty text; at 329 it is still missing.
    EXPECT_EQ(words.GetItem(0), complete >= 1 ? "Open" : "*****");
    EXPECT_EQ(words.GetItem(1), complete >= 2 ? "" : "*****");
    EXPECT_EQ(words.GetItem(2), complete >= 3 ? "Print\tnow" : "*****");

    // The parser is also run directly on the exactly sized buffer and must agree with the loader
    // about the number of whole records.
    ParsedWordFile parsed = ParseWordFile(cut);
    EXPECT_EQ(parsed.image.records.size(), complete);
  }
}

TEST(WordFileDamage, EveryFlippedByteOutsideTheReservedOnesFailsTheFile) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WordFileImage image = Fixture();
  Bytes full = Encode(image);
  // Offsets of the bytes that no checksum covers, two in each record header, six for the fixture.
  // A change there must go unnoticed, while a change at any other offset must fail the file.
  std::vector<std::size_t> reserved;
  std::size_t at = word_layout::kHeaderSize;
  for (const WordRecord& r : image.records) {
    reserved.push_back(at + word_layout::kRecordLabelReservedOffset);
    reserved.push_back(at + word_layout::kRecordTextReservedOffset);
    at += word_layout::kRecordHeaderSize + r.label.size() + r.text.size();
  }
  for (std::size_t offset = 0; offset < full.size(); ++offset) {
    SCOPED_TRACE(offset);
    // The intact file is written anew in each round; otherwise the flips would pile up and a
    // failure could come from an earlier offset.
    test::WriteFile(dir / "alpha.eng", full);
    test::FlipByte(dir / "alpha.eng", offset);
    WordFile words;
    words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 3}}});
    bool isReserved = std::find(reserved.begin(), reserved.end(), offset) != reserved.end();
    EXPECT_EQ(words.LoadWordFile(std::nullopt, "alpha", 0, 3),
              isReserved ? WordFile::kEnglishOnly : WordFile::kFailed);
    // A damaged text is never shown: every item holds its own text or reads as missing.
    const char* const texts[] = {"Open", "", "Print\tnow"};
    for (int item = 0; item < 3; ++item) {
      const std::string& got = words.GetItem(item);
      EXPECT_TRUE(got == texts[item] || got == WordFile::kMissingItem) << item << ": " << got;
    }
    // A file that fails its checks is listed as damaged, and one with merely a changed reserved
    // byte is not.
    EXPECT_EQ(words.damagedFiles().empty(), isReserved);
  }
}

// A record failing its check stores nothing: in the English file its item reads as missing,
// in the language file it keeps the English text; the sound records around it are taken.
TEST(WordFileDamage, TextFailingItsCheckIsNotUsed) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  WriteWords(dir / "alpha.eng", {"Daily volume", "Night flow", "Total"});
  WriteWords(dir / "alpha.fra", {"Volume journalier", "Debit de nuit", "Total"});
  LanguageSelection french;
  french.name = "Francais";
  french.extension = "fra";
  ASSERT_EQ(WriteLanguageSelection(dir / "default.lan", french), 0);
  // Two flipped bytes in the first text of each file: "Dily volume" would read well enough.
  const std::size_t firstText = word_layout::kHeaderSize + word_layout::kRecordHeaderSize + 1;
  // Labels are empty, so the first text starts at 302 + 8 = 310 and offset 311 is its second
  // character. The length stays the same but the byte sum changes: 'a' + 'i' is 202 and 'o' + 'l'
  // is 219, where the new pair gives 213. The text check therefore notices both files.
  for (const char* file : {"alpha.eng", "alpha.fra"}) {
    Bytes bytes = test::ReadFile(dir / file);
    bytes[firstText] = 'i';
    bytes[firstText + 1] = 'l';
    test::WriteFile(dir / file, bytes);
  }
  // A damaged English file fails its set, so the language file is not read over it.
  WordFile words;
  words.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 3}}});
  EXPECT_EQ(words.GetItem(0), WordFile::kMissingItem);
  EXPECT_FALSE(words.HasItem(0));
  EXPECT_EQ(words.GetItem(1), "Night flow");
  EXPECT_EQ(words.GetItem(2), "Total");
  // The list holds file names without their folder. The equally damaged French file is absent from
  // it because it was not read.
  EXPECT_EQ(words.damagedFiles(), (std::vector<std::string>{"alpha.eng"}));

  // Only the language file damaged: that item keeps its English text.
  WriteWords(dir / "alpha.eng", {"Daily volume", "Night flow", "Total"});
  WordFile english;
  english.LoadWordFiles(std::array<WordSet, 1>{{{"alpha", 0, 3}}});
  EXPECT_EQ(english.GetItem(0), "Daily volume");
  // The second French record is sound and replaces its English text, although the record before it
  // failed: the check decides for each record separately.
  EXPECT_EQ(english.GetItem(1), "Debit de nuit");
  EXPECT_EQ(english.damagedFiles(), (std::vector<std::string>{"alpha.fra"}));

  // A file that is not there is no damaged file.
  WordFile none;
  none.LoadWordFiles(std::array<WordSet, 1>{{{"absent", 0, 3}}});
  EXPECT_TRUE(none.damagedFiles().empty());
}

TEST(WordFileDamage, NegativeAndOverlongLengthsEndTheRecords) {
  // Lengths are signed 16-bit numbers: 0x8000 reads as -32768 and 0xFFFF as -1. 5000 is a valid
  // number that points far past the end of this 324-byte file.
  for (std::uint16_t length : {std::uint16_t{0x8000}, std::uint16_t{0xFFFF}, std::uint16_t{5000}}) {
    for (std::size_t field :
         {word_layout::kRecordLabelLengthOffset, word_layout::kRecordTextLengthOffset}) {
      SCOPED_TRACE(testing::Message() << length << " at " << field);
      Bytes bytes = Encode(ImageOf({"one", "two"}));
      // The second record starts at 302 + 8 + 3 = 313, after the first record's header and the
      // text "one". Either its label length or its text length is overwritten.
      WriteU16LE(bytes.data() + word_layout::kHeaderSize + 8 + 3 + field, length);
      ParsedWordFile parsed = ParseWordFile(bytes);
      EXPECT_TRUE(parsed.headerValid);
      // The header is still good, so the two flags tell different kinds of damage apart, and the
      // record read before the bad length is kept.
      EXPECT_FALSE(parsed.recordsIntact);
      ASSERT_EQ(parsed.image.records.size(), 1u);
      EXPECT_EQ(parsed.image.records[0].text, "one");
    }
  }
}

TEST(WordFileDamage, WrongSignatureFails) {
  Bytes bytes = Encode(ImageOf({"one"}));
  bytes[23] = ' ';  // the NUL belongs to the signature
  // The header checksum is renewed, so that the file can be rejected for its signature and not for
  // a wrong sum.
  WriteI16LE(bytes.data() + 300, SignedByteSum(ByteSpan(bytes).first(300)));
  EXPECT_FALSE(ParseWordFile(bytes).headerValid);
}

// ---- Writer round trip ----

TEST(WordFileWriter, RoundTripIsByteIdentical) {
  WordFileImage image = Fixture();
  for (std::size_t i = 0; i < image.headerRest.size(); ++i)
    image.headerRest[i] = static_cast<std::uint8_t>(i * 7 + 200);  // high bytes sum as negative
  // Reserved bytes carry no meaning for the reader but have to survive parsing and encoding, or a
  // rewritten file would differ from its source.
  image.records[1].labelReserved = 0xAA;
  image.records[2].textReserved = 0x55;
  // The text has the greatest length a signed 16-bit field can hold, 32767, and the label's high
  // bytes test the sums with values that are negative as signed characters.
  image.records.push_back({std::string(300, '\xE9'), std::string(32767, 'z')});
  // Seven bytes are the longest remainder that cannot hold a record header. They must be kept as
  // the tail and not be taken for a record cut short.
  image.tail = {1, 2, 3, 4, 5, 6, 7};
  Bytes first = Encode(image);
  ParsedWordFile parsed = ParseWordFile(first);
  ASSERT_TRUE(parsed.headerValid);
  EXPECT_TRUE(parsed.recordsIntact);
  EXPECT_EQ(parsed.image.records.size(), 4u);
  EXPECT_EQ(parsed.image.records[0].label, "IDS_OPEN");
  EXPECT_EQ(parsed.image.tail, image.tail);
  // Comparing the bytes of a second encoding catches a loss in fields that are not checked one by
  // one above, such as the rest of the header.
  EXPECT_EQ(Encode(parsed.image), first);

  image.records.back().text.push_back('!');  // 32768 characters do not fit
  EXPECT_FALSE(EncodeWordFile(image).has_value());

  TempDir dir;
  // The image is refused before a file is created, so a failed write leaves no empty or partial
  // file behind.
  EXPECT_EQ(WriteWordFile(dir / "x.eng", image), -1);
  EXPECT_FALSE(FileExists(dir / "x.eng"));
}

TEST(WordFileWriter, LayoutOfTheHeaderAndRecords) {
  WordFileImage image;
  image.records.push_back({"ab", "xyz", 0, 0});
  Bytes bytes = Encode(image);
  // The file header takes 302 bytes and the record 8 + 2 + 3, so the whole file has 315.
  ASSERT_EQ(bytes.size(), 302u + 8 + 2 + 3);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 24),
            std::string("Vexmor Binary Word File\0", 24));
  // 'V'+'e'+... as signed bytes; every character is below 0x80.
  int sum = 0;
  // The characters add up to 2146. The expected sum needs nothing more because the remaining
  // header bytes of a default image are zero.
  for (char c : std::string_view("Vexmor Binary Word File")) sum += c;
  EXPECT_EQ(ReadI16LE(bytes.data() + 300), sum);
  const std::uint8_t* record = bytes.data() + 302;
  EXPECT_EQ(ReadI16LE(record), 2);
  // Label and text have separate one-byte sums: 97 + 98 = 195 for "ab", and 120 + 121 + 122 = 363,
  // less 256, gives 107 for "xyz".
  EXPECT_EQ(record[2], ('a' + 'b') % 256);
  EXPECT_EQ(ReadI16LE(record + 4), 3);
  EXPECT_EQ(record[6], ('x' + 'y' + 'z') % 256);
  // Label and text follow the record header directly, with no NUL or gap between them; their ends
  // are known from the two lengths alone.
  EXPECT_EQ(std::string(record + 8, record + 13), "abxyz");
}

TEST(WordFileWriter, LanguageSelectionRoundTrip) {
  LanguageSelection selection;
  selection.reserved.fill(0xF0);
  // The longest name and extension that fit: 99 and 3 characters, as both fields need a closing
  // NUL. One character more is refused below, not cut off.
  selection.name = std::string(99, 'n');
  selection.extension = "deu";
  Bytes bytes = EncodeLanguageSelection(selection).value();
  ASSERT_EQ(bytes.size(), 206u);
  EXPECT_EQ(ReadFixedText(bytes.data() + 200, 4), "deu");
  std::optional<LanguageSelection> read = ParseLanguageSelection(bytes);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->name, selection.name);
  EXPECT_EQ(read->extension, "deu");
  // Equal bytes show that the reserved area is carried through reading and writing, although its
  // content is not interpreted.
  EXPECT_EQ(EncodeLanguageSelection(*read).value(), bytes);

  selection.extension = "abcd";
  EXPECT_FALSE(EncodeLanguageSelection(selection).has_value());
  // The extension is made valid again, so that the overlong name is the one reason left for the
  // refusal.
  selection.extension = "eng";
  selection.name = std::string(100, 'n');
  EXPECT_FALSE(EncodeLanguageSelection(selection).has_value());
}

// ---- The word compiler ----

struct CompilerRun {
  int exitCode;
  std::string errors;
};

// The source, result and error files have fixed names in the test's folder, so a run can be
// checked through them; the result "out.eng" loads as the English file of a set called "out".
// Paths are quoted for the shell, while the flags are not, so that they split into separate
// arguments and empty flags add none.
CompilerRun RunCompiler(const TempDir& dir, const std::string& source, const std::string& flags) {
  test::WriteTextFile(dir / "source.txt", source);
  std::string command = std::string("'") + TALLOREX_TOOLS_DIR + "/tallorex-wordc' " + flags + " '" +
                        (dir / "source.txt") + "' '" + (dir / "out.eng") + "' 2>'" +
                        (dir / "errors.txt") + "'";
  // std::system returns a wait status, not the exit code. A compiler ended by a signal has no exit
  // code and is reported as -1, which no test here expects.
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadTextFile(dir / "errors.txt")};
}

// The source mixes CR LF and LF line ends, blank lines, comments with and without indentation, and
// a last line without a line end.
TEST(WordCompiler, CompilesASourceIntoAWordFile) {
  TempDir dir;
  CompilerRun run = RunCompiler(dir,
                                "# comment\r\n"
                                "first-item 10\r\n"
                                "\n"
                                "item-count 4\n"
                                "  # indented comment\n"
                                "10\t&Open...\\tCtrl+O\n"
                                "12\tTwo<TAB>columns, trailing space \n"
                                "13\tlast",
                                "--ascii");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  ParsedWordFile parsed = ParseWordFile(test::ReadFile(dir / "out.eng"));
  ASSERT_TRUE(parsed.headerValid);
  EXPECT_TRUE(parsed.recordsIntact);
  // The source gives three texts but declares four items. Item 11 still gets a record, with an
  // empty text, since leaving it out would move items 12 and 13 down by one.
  ASSERT_EQ(parsed.image.records.size(), 4u);
  EXPECT_EQ(parsed.image.records[1].text, "");

  WordFile words;
  // This creates a table that reaches item 13. The test's folder is not in this object's search,
  // so the direct call below is what brings in the compiled file.
  words.LoadWordFiles(std::array<WordSet, 1>{{{"out", 10, 4}}});
  EXPECT_EQ(words.LoadWordFile(dir.path(), "out", 10, 4), WordFile::kEnglishOnly);
  EXPECT_EQ(words.GetItemTabbed(10), "Open...\tCtrl+O");
  EXPECT_EQ(words.GetItem(11), "");
  EXPECT_EQ(words.GetItem(12), "Two\tcolumns, trailing space ");
  EXPECT_EQ(words.GetItem(13), "last");
}

TEST(WordCompiler, RejectsBadSourcesWithTheLineAndWritesNothing) {
  const std::string head = "first-item 10\nitem-count 3\n";
  struct Case {
    std::string source;
    std::string message;
  } cases[] = {
      {"", ": the source holds no items"},
      {head, ": the source holds no items"},
      {"10\ttext\n", ":1: first-item and item-count must come before the first item"},
      {"first-item ten\n", ":1: first-item needs one decimal number"},
      {"first-item\n", ":1: first-item needs one decimal number"},
      {"first-item 1\nfirst-item 2\n", ":2: first-item given twice"},
      {"first-item 0\nitem-count 0\n", ":2: item-count must lie in 1..32767"},
      {"first-item 0\nitem-count 40000\n", ":2: item-count must lie in 1..32767"},
      {"language English\n", ":1: unknown line"},
      {head + "11 text\n", ":3: item line needs a tab"},
      {head + "1x\ttext\n", ":3: item number must be a decimal number"},
      {head + "9\ttext\n", ":3: item 9 lies outside 10..12"},
      {head + "13\ttext\n", ":3: item 13 lies outside 10..12"},
      {head + "11\ta\n11\tb\n", ":4: item 11 follows item 11"},
      {head + "12\ta\n11\tb\n", ":4: item 11 follows item 12"},
      {head + "11\t\n", ":3: item 11: empty text"},
      {head + "11\ta\tb\n", ":3: item 11: tab inside the text"},
      {head + "11\ta\x01z\n", ":3: item 11: control character"},
      {head + "11\tcaf\xE9\n", ":3: item 11: character outside 7-bit ASCII"},
      {head + "11\t" + std::string(32768, 'x') + "\n", ":3: item 11: text longer than 32767"},
      {head + "11\tok\nitem-count 4\n", ":4: item-count must come before the first item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    CompilerRun run = RunCompiler(dir, c.source, "--ascii");
    EXPECT_EQ(run.exitCode, 1);
    // The message is compared together with the file name and line number in front of it, so a
    // correct message for the wrong line fails too.
    EXPECT_NE(run.errors.find("source.txt" + c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(FileExists(dir / "out.eng"));
  }
}

TEST(WordCompiler, UsageErrorsAndEightBitTexts) {
  TempDir dir;
  // Without --ascii a byte above 0x7F is accepted and must come through unchanged; the same text
  // with the flag is one of the rejected sources above.
  CompilerRun eightBit = RunCompiler(dir, "first-item 0\nitem-count 1\n0\tcaf\xE9\n", "");
  EXPECT_EQ(eightBit.exitCode, 0) << eightBit.errors;
  WordFile words;
  words.LoadWordFiles(std::array<WordSet, 1>{{{"out", 0, 1}}});
  words.LoadWordFile(dir.path(), "out", 0, 1);
  EXPECT_EQ(words.GetItem(0), "caf\xE9");

  std::string tool = std::string("'") + TALLOREX_TOOLS_DIR + "/tallorex-wordc'";
  // Wrong arguments exit with 2, while a source that cannot be read or is faulty exits with 1, so
  // a build script can tell the two apart.
  int status = std::system((tool + " only-one-argument 2>/dev/null").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  status = std::system(
      (tool + " '" + (dir / "absent.txt") + "' '" + (dir / "o.eng") + "' 2>/dev/null").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
}

// ---- The shipped English word files ----

std::vector<int> UsedItems() {
  // Reads a list of item numbers and ranges separated by white space; "822-824" stands for 822,
  // 823 and 824. A missing list is reported here and returns no items, which the caller has to
  // check, as a loop over an empty list would pass.
  std::ifstream in(std::string(TALLOREX_WORDS_DIR) + "/used_items.txt");
  EXPECT_TRUE(in.good());
  std::vector<int> items;
  std::string line;
  while (std::getline(in, line)) {
    // Everything from '#' on is a comment. In a line without one, find gives npos and substr keeps
    // the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    std::string token;
    while (tokens >> token) {
      std::size_t dash = token.find('-');
      int from = std::stoi(token.substr(0, dash));
      int to = dash == std::string::npos ? from : std::stoi(token.substr(dash + 1));
      // A reversed range is reported as an error; the loop below would otherwise skip its items
      // silently.
      EXPECT_LE(from, to) << token;
      for (int item = from; item <= to; ++item) items.push_back(item);
    }
  }
  return items;
}

// Loads the shipped files through the directory member for each test. The program directory is set
// before loading, since the search and the completion of short sets use it at that moment.
class EnglishWords : public ::testing::Test {
 protected:
  void SetUp() override {
    words_.SetProgramDirectory("");
    words_.LoadWordFiles(kTallorexWordSets);
  }
  WordFile words_{std::string(TALLOREX_WORDS_DIR)};
};

TEST_F(EnglishWords, BothFilesLoadIntact) {
  for (const WordSet& set : kTallorexWordSets) {
    SCOPED_TRACE(set.baseName);
    // No "default.lan" ships, so English alone is the answer.
    EXPECT_EQ(words_.LoadWordFile(std::string(TALLOREX_WORDS_DIR), set.baseName, set.firstItem,
                                  set.count),
              WordFile::kEnglishOnly);
    std::string path = std::string(TALLOREX_WORDS_DIR) + "/" + std::string(set.baseName) + ".eng";
    Bytes bytes = test::ReadFile(path);
    ParsedWordFile parsed = ParseWordFile(bytes);
    // The number of records must equal the set's count: a shorter file would leave items missing,
    // and the loader would silently ignore surplus records.
    EXPECT_EQ(parsed.image.records.size(), static_cast<std::size_t>(set.count));
    EXPECT_TRUE(parsed.image.tail.empty());
    EXPECT_EQ(Encode(parsed.image), bytes);
  }
}

TEST_F(EnglishWords, EveryUsedItemHasAText) {
  std::vector<int> used = UsedItems();
  ASSERT_FALSE(used.empty());
  for (int item : used) {
    SCOPED_TRACE(item);
    EXPECT_TRUE(words_.HasItem(item));
    // HasItem is not enough: the compiler writes an empty record for a number the source leaves
    // out, and such an item counts as present.
    EXPECT_NE(words_.GetItem(item), "");
    EXPECT_NE(words_.GetItem(item), "*****");
    // The cast is needed where char is signed: 0xE9 would be -23 there and pass the comparison.
    for (char c : words_.GetItem(item))
      EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << words_.GetItem(item);
  }
}

// Ties fixed numbers to their texts. A text moved by one place in a word source leaves the file
// intact and its items filled, so the checks above would not notice it.
TEST_F(EnglishWords, KnownItemsReadAsAReportNeedsThem) {
  EXPECT_EQ(words_.GetItem(806), "Flow summary");
  EXPECT_EQ(words_.GetItem(807), "Daily balance");
  EXPECT_EQ(words_.GetItem(808), "Site");
  EXPECT_EQ(words_.GetItem(809), "Reference flow (l/s)");
  EXPECT_NE(words_.GetItem(812).find("(l/prop/h)"), std::string::npos);
  EXPECT_NE(words_.GetItem(814).find('%'), std::string::npos);
  for (int item : {822, 823, 824})
    EXPECT_NE(words_.GetItem(item).find("(m3/day)"), std::string::npos);
  EXPECT_EQ(words_.GetItem(817), "Number of sites");
  EXPECT_EQ(words_.GetItem(821), "Overall ratio: total difference / total reference flow");
  EXPECT_EQ(words_.GetItemTabbed(791), "Open report configuration...\tCtrl+O");
  EXPECT_EQ(words_.GetItemTabbed(790), "Save report configuration...\tCtrl+S");
  EXPECT_EQ(words_.GetItemTabbed(697), "Print...\tCtrl+P");
  EXPECT_EQ(words_.GetItem(536), "The user name was not found in the password file.");
}

// Guards the lengths that the receiving fields allow: a 30-byte field holds 29 characters and a
// NUL, and a tooltip must stay below 80 to leave room for its own.
TEST_F(EnglishWords, TextsFitTheFieldsTheyGoTo) {
  EXPECT_LE(words_.GetItem(55).size(), 19u);  // default site text
  EXPECT_LE(words_.GetItem(60).size(), 29u);  // channel names of 30-byte fields
  EXPECT_LE(words_.GetItem(61).size(), 29u);
  for (int tooltip : {14, 726, 727, 728, 730, 731, 732, 830, 831, 832})
    EXPECT_LT(words_.GetItem(tooltip).size(), 80u) << tooltip;  // the tooltip buffer
  for (int address : {625, 626}) EXPECT_NE(words_.GetItem(address).find('@'), std::string::npos);
}

}  // namespace
}  // namespace tallorex
