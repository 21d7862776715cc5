#include "command/cmd_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvelan {
namespace {

TEST(CmdLineTest, TheLineTakenApartAtSpaces) {
  struct Case {
    std::string line, verb, argument, rest;
  } cases[] = {
      {"", "", "", ""},
      {"type pic.ans", "TYPE", "pic.ans", "pic.ans"},
      {"  Echo  Hello  World ", "ECHO", "Hello", "Hello  World "},
      {"ECHO ECHO", "ECHO", "ECHO", "ECHO"},
      {"TYPE\tA", "TYPE\tA", "", ""},  // a TAB belongs to the word: host names may hold one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine command = ParseCommandLine(c.line);
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.argument, c.argument);
    EXPECT_EQ(command.rest, c.rest);
  }
}

TEST(CmdLineTest, ParametersAsTheProgramGetsThem) {
  EXPECT_EQ(SplitAtBlanks("  /C  TYPE   A.ANS "),
            (std::vector<std::string>{"/C", "TYPE", "A.ANS"}));
  EXPECT_TRUE(SplitAtBlanks("   ").empty());
  EXPECT_EQ(JoinedTail({"/C", "TYPE", "A.ANS"}), "/C TYPE A.ANS");
  EXPECT_EQ(JoinedTail({"", "x"}), " x") << "an empty argument still stands between spaces";
  EXPECT_EQ(RunOnceCommand("/cTYPE X"), std::optional<std::string_view>("TYPE X"));
  EXPECT_EQ(RunOnceCommand("TYPE X"), std::nullopt);
}

TEST(CmdLineTest, OnlyTheTypeOfOneNamedFileIsTakenForTheBuiltin) {
  struct Case {
    std::string parameters;
    std::optional<std::string> file;
  } cases[] = {
      {"/C TYPE PIC.ANS", "PIC.ANS"},
      {"/c type Pic.Ans", "Pic.Ans"},
      {"  /C   TYPE   PIC.ANS  ", "PIC.ANS"},
      {"/CTYPE X.ANS", "X.ANS"},
      {"/C TYPE C:\\ART\\CATS\\X.ANS", "C:\\ART\\CATS\\X.ANS"},
      {"/C TYPE ART\\X.ANS", "ART\\X.ANS"},
      {"/C TYPE \"X.ANS\"", "\"X.ANS\""},  // the interpreter knows no quotes either
      // Anything else goes to the interpreter.
      {"TYPE PIC.ANS", std::nullopt},         // no /C: commands from its input
      {"/C", std::nullopt},                   // nothing to run
      {"/C TYPE", std::nullopt},              // no file named
      {"/C TYPEX PIC.ANS", std::nullopt},     // another command
      {"/C ECHO PIC.ANS", std::nullopt},      //
      {"/C TYPE A.ANS B.ANS", std::nullopt},  // two files
      {"/C TYPE A.ANS /P", std::nullopt},     // a switch after the name
      {"/C TYPE /P A.ANS", std::nullopt},     // a switch before it
      {"/C TYPE /HOME/A.ANS", std::nullopt},  // a word starting with the switch character
      {"/C TYPE A.ANS >B", std::nullopt},     // redirection
      {"/C TYPE A.ANS>B", std::nullopt},      //
      {"/C TYPE <A.ANS", std::nullopt},       //
      {"/C TYPE A.ANS|MORE", std::nullopt},   // a pipe
      {"/C TYPE *.ANS", std::nullopt},        // wildcards
      {"/C TYPE PIC?.ANS", std::nullopt},     //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    EXPECT_EQ(TypeOfOneFile(c.parameters), c.file);
  }
}

}  // namespace
}  // namespace korvelan
