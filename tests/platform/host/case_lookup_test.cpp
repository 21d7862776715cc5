// Names found without regard to case: the first lookup in a directory, the ones after it,
// and the host spelling that the viewer hands its command interpreter.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host/exec_texts.h"
#include "platform/host/host_paths.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

std::string NameOf(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }

// The host name a DOS path resolves to, "-" when it names nothing there.
std::string Found(HostPaths& files, const std::string& dos_path) {
  std::string host;
  bool exists = false;
  if (files.Resolve(dos_path, host, exists) != DosError::kNone || !exists) return "-";
  return NameOf(host);
}

// The directory's first name that spells `upper` with letters in either case, in its order.
std::string FirstSpelling(const std::string& dir, const std::string& upper) {
  DIR* d = ::opendir(dir.c_str());
  std::string first = "-";
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    std::string name = e->d_name;
    for (char& c : name) c = AsciiUpper(c);
    if (name == upper) {
      first = e->d_name;
      break;
    }
  }
  if (d) ::closedir(d);
  return first;
}

// Every lookup of a sequence, in one HostPaths, whatever went before it: the first without
// regard to case reads the directory only up to its name, the same name again takes what it
// found, another name reads the whole directory.
TEST(CaseLookupTest, EveryLookupOfASequenceFindsItsFile) {
  struct Row {
    std::string what;
    std::vector<std::pair<std::string, std::string>> lookups;  // DOS name, host name found
  } rows[] = {
      {"one name, then again",
       {{"MIXED.ANS", "Mixed.Ans"}, {"MIXED.ANS", "Mixed.Ans"}, {"mIxEd.AnS", "Mixed.Ans"}}},
      {"one name, then others",
       {{"MIXED.ANS", "Mixed.Ans"}, {"OTHER.ANS", "oTher.ans"}, {"MIXED.ANS", "Mixed.Ans"}}},
      {"a missing name first",
       {{"GONE.ANS", "-"}, {"GONE.ANS", "-"}, {"MIXED.ANS", "Mixed.Ans"}, {"GONE.ANS", "-"}}},
      {"exact and small letters are never looked up without case",
       {{"lower.ans", "lower.ans"},
        {"LOWER.ANS", "lower.ans"},
        {"Mixed.Ans", "Mixed.Ans"},
        {"OTHER.ANS", "oTher.ans"}}},
      {"a name in a subdirectory",
       {{"ART\\DEEP.ANS", "Deep.ANS"}, {"art\\MIXED.ANS", "-"}, {"MIXED.ANS", "Mixed.Ans"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    testing::TempDir dir;
    dir.Write("Mixed.Ans", "m");
    dir.Write("oTher.ans", "o");
    dir.Write("lower.ans", "l");
    dir.Write("Art/Deep.ANS", "d");
    for (int i = 0; i < 50; ++i) dir.Write("filler" + std::to_string(i) + ".ans", "");
    HostPaths files(dir.path());
    for (const auto& [dos_name, host_name] : r.lookups) {
      SCOPED_TRACE(dos_name);
      EXPECT_EQ(Found(files, dos_name), host_name);
    }
  }
}

// Changes to the directory between lookups are seen, whichever way the name was found.
TEST(CaseLookupTest, AChangedDirectoryIsReadAgain) {
  testing::TempDir dir;
  dir.Write("Mixed.Ans", "m");
  dir.Write("Other.Ans", "o");
  HostPaths files(dir.path());
  EXPECT_EQ(Found(files, "NEW.ANS"), "-");  // the first lookup: a scan that found nothing
  dir.Write("New.Ans", "n");
  EXPECT_EQ(Found(files, "NEW.ANS"), "New.Ans");
  EXPECT_EQ(Found(files, "MIXED.ANS"), "Mixed.Ans");  // a second name: the whole directory
  ASSERT_EQ(::rename("Mixed.Ans", "Renamed.Ans"), 0);
  EXPECT_EQ(Found(files, "MIXED.ANS"), "-");
  EXPECT_EQ(Found(files, "RENAMED.ANS"), "Renamed.Ans");
  EXPECT_EQ(Found(files, "OTHER.ANS"), "Other.Ans");
}

// With two spellings of one name in a directory, a scan that stops early and a whole index
// take the same one: the first in the directory's order.
TEST(CaseLookupTest, ScanAndIndexTakeTheSameSpelling) {
  testing::TempDir dir;
  for (const char* name : {"dUp.ans", "Dup.ans", "dup.Ans", "DUp.aNs"}) dir.Write(name, name);
  dir.Write("Other.Ans", "o");
  HostPaths scanning(dir.path());
  const std::string by_scan = Found(scanning, "DUP.ANS");
  HostPaths indexing(dir.path());
  EXPECT_EQ(Found(indexing, "OTHER.ANS"), "Other.Ans");
  const std::string by_index = Found(indexing, "DUP.ANS");
  EXPECT_EQ(by_scan, FirstSpelling(dir.path(), "DUP.ANS"));
  EXPECT_EQ(by_index, by_scan);
}

// A hint names one file; it stands for the names that differ from it only in case, in its
// own directory, while it is there, and never before an exact or small-letter match.
TEST(CaseLookupTest, TheSpellingHintStandsOnlyForItsOwnFile) {
  struct Row {
    std::string hint, lookup, found;
  } rows[] = {
      {"./dUp.ans", "DUP.ANS", "dUp.ans"},
      {"./Dup.ans", "DUP.ANS", "Dup.ans"},
      {"./DUp.aNs", "dup.AnS", "DUp.aNs"},
      {"./Dup.ans", "Dup.ans", "Dup.ans"},      // an exact match
      {"./Dup.ans", "OTHER.ANS", "other.ans"},  // the small letters
      {"./Gone.ans", "GONE.ANS", "-"},          // not there: nothing
      {"./Dup.ans", "ART", "Art"},              // another name
      {"./other.ans", "OTHERS.ANS", "-"},       // not only a difference of case
      {"./Art/Dup.ans", "DUP.ANS", "?"},        // another directory: the hint is not used
      {"Dup.ans", "DUP.ANS", "?"},              // no directory: no hint
      {"./", "DUP.ANS", "?"},
  };
  testing::TempDir dir;
  for (const char* name : {"dUp.ans", "Dup.ans", "dup.ANS", "DUp.aNs", "other.ans"}) {
    dir.Write(name, name);
  }
  dir.Write("Art/Dup.ans", "a");
  HostPaths plain(dir.path());
  const std::string unhinted = Found(plain, "DUP.ANS");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hint + " " + r.lookup);
    HostPaths files(dir.path());
    files.SetSpellingHint(r.hint);
    EXPECT_EQ(Found(files, r.lookup), r.found == "?" ? unhinted : r.found);
  }
}

// The entry a child gets, read back by a fresh lookup as the child's own: it finds the same
// file as the viewer did.
TEST(CaseLookupTest, TheViewerHandsOnTheSpellingItFound) {
  struct Row {
    std::string parameters, entry;  // "" when no hint is needed
  } rows[] = {
      {"/C TYPE MIXED.ANS", "./Mixed.Ans"},
      {"/C TYPE mixed.ans ", "./Mixed.Ans"},
      {"/C TYPE ART\\DEEP.ANS", "./Art/Deep.ANS"},
      {"/C TYPE C:\\MIXED.ANS", "/Mixed.Ans"},  // below the drive's root
      {"/C TYPE Mixed.Ans", ""},                // the exact spelling
      {"/C TYPE LOWER.ANS", ""},                // the small letters are tried first
      {"/C TYPE MISSING.ANS", ""},
      {"/C TYPE ART", "./Art"},  // a directory's spelling too
      {"/C TYPE .", ""},
      {"/C TYPE ", ""},
      {"", ""},
  };
  testing::TempDir dir;
  dir.Write("Mixed.Ans", "m");
  dir.Write("lower.ans", "l");
  dir.Write("Art/Deep.ANS", "d");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.parameters);
    HostPaths viewer(dir.path());
    const std::string entry = SpellingHintEntry(viewer, r.parameters);
    if (r.entry.empty()) {
      EXPECT_EQ(entry, "");
      continue;
    }
    const std::string prefix = std::string(HostPaths::kSpellingVariable) + "=";
    ASSERT_EQ(entry.substr(0, prefix.size()), prefix);
    const std::string host = entry.substr(prefix.size());
    const bool absolute = r.entry.front() == '/';
    EXPECT_EQ(host, absolute ? dir.path() + r.entry : r.entry);
    HostPaths child(dir.path());
    child.SetSpellingHint(host);
    std::string found;
    bool exists = false;
    const std::string word = r.parameters.substr(r.parameters.find("TYPE ") + 5);
    ASSERT_EQ(child.Resolve(word.substr(0, word.find(' ')), found, exists), DosError::kNone);
    EXPECT_TRUE(exists);
    EXPECT_EQ(found, host);
  }
}

}  // namespace
}  // namespace korvelan
