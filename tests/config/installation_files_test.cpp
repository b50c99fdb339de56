// Tests of what a folder holds of an installation: configuration and word files found ignoring
// case, damaged word files told apart, nothing created.
#include "core/config/installation_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/config/config_file_builder.h"
#include "core/config/word_file_writer.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;

// Three short records are enough for a file that counts as undamaged. The function returns void
// because ASSERT_EQ leaves it with a plain return; the calling test goes on after a failure.
void WriteWords(const std::string& path) {
  WordFileImage image;
  for (const char* text : {"one", "two", "three"}) image.records.push_back({"", text});
  ASSERT_EQ(WriteWordFile(path, image), 0);
}

// Drops the folder, which differs on each run, and keeps the capitals of the name as it was found.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& p : paths) names.push_back(std::filesystem::path(p).filename().string());
  return names;
}

TEST(InstallationFiles, WhatAFolderHoldsDecidesWhetherItIsAnInstallation) {
  struct Case {
    const char* name;
    // Fills a fresh folder, so no case sees the files of another.
    std::function<void(const TempDir&)> make;
    bool installation;
    bool empty;
    std::vector<std::string> words;
    std::vector<std::string> damaged;
    bool configuration;
  };
  // A configuration or a single word file makes an installation. A damaged word file still counts:
  // it stands in both lists, so "rprtword.eng" and the cut "tlrxword.eng" give two word files, one
  // of them damaged. A folder that carries a word file's name counts for nothing, yet the place is
  // then not empty.
  const std::vector<Case> cases = {
      {"empty folder", [](const TempDir&) {}, false, true, {}, {}, false},
      {"other files only",
       [](const TempDir& d) {
         test::WriteTextFile(d / "notes.txt", "x");
         std::filesystem::create_directory(d / "DATA");
       },
       false, false, {}, {}, false},
      {"configuration only",
       [](const TempDir& d) { ConfigFileBuilder().Write(d.path()); }, true, false, {}, {}, true},
      {"configuration named in capitals",
       [](const TempDir& d) {
         ConfigFileBuilder().Write(d.path());
         // Renamed after writing, because the builder writes the name in small letters.
         std::filesystem::rename(d / "zentar.cfg", d / "ZENTAR.CFG");
       },
       true, false, {}, {}, true},
      {"a word file only", [](const TempDir& d) { WriteWords(d / "GnrlWord.ENG"); }, true, false,
       {"GnrlWord.ENG"}, {}, false},
      {"cut-short word file",
       [](const TempDir& d) {
         WriteWords(d / "rprtword.eng");
         WriteWords(d / "tlrxword.eng");
         test::Truncate(d / "tlrxword.eng", 310);
       },
       true, false, {"rprtword.eng", "tlrxword.eng"}, {"tlrxword.eng"}, false},
      {"word file with a failed header check",
       [](const TempDir& d) {
         WriteWords(d / "gnrlword.eng");
         test::FlipByte(d / "gnrlword.eng", 40);
       },
       true, false, {"gnrlword.eng"}, {"gnrlword.eng"}, false},
      {"a folder of the word file's name is no word file",
       [](const TempDir& d) { std::filesystem::create_directory(d / "rprtword.eng"); }, false,
       false, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    // Counts the entries before the lookup, to show below that looking neither creates nor removes
    // one.
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    const InstallationFiles files = FindInstallationFiles(dir.path());
    EXPECT_TRUE(files.folderExists);
    EXPECT_EQ(files.IsInstallation(), c.installation);
    EXPECT_EQ(files.folderEmpty, c.empty);
    EXPECT_EQ(!files.configuration.empty(), c.configuration);
    // The vectors are compared in order, so the order in which word files are reported is checked
    // as well.
    EXPECT_EQ(Names(files.wordFiles), c.words);
    EXPECT_EQ(Names(files.damagedWordFiles), c.damaged);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
  }
}

TEST(InstallationFiles, MissingFolderIsNoInstallation) {
  TempDir dir;
  const InstallationFiles files = FindInstallationFiles(dir / "gone");
  EXPECT_FALSE(files.folderExists);
  // A missing folder is not reported as empty, so a caller can tell "nothing there" from "nothing
  // in it". The lookup must not create it either.
  EXPECT_FALSE(files.folderEmpty);
  EXPECT_FALSE(files.IsInstallation());
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

}  // namespace
}  // namespace tallorex
