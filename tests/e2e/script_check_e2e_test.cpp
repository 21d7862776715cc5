// --check and --make-script against the real show, through the real binaries: for each line
// of a script, what the check says beside what the show did with it (which picture was typed,
// which program ran), so that the two cannot drift apart.
//
// Every picture of these shows writes a mark of its own where the one before it stopped
// (restore the cursor, write, save it), and every music program does the same; the marks left
// on the screen at the end are what the show played, in its order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

std::string PictureMark(const std::string& tag) { return "<A:" + tag + ">"; }
std::string ProgramMark(const std::string& tag) { return "<P:" + tag + ">"; }

std::string PictureBytes(const std::string& tag) { return "\x1b[u" + PictureMark(tag) + "\x1b[s"; }
std::string ProgramText(const std::string& tag) {
  return "#!/bin/sh\nprintf '\\033[u%s\\033[s' '" + ProgramMark(tag) + "'\n";
}

// The marks on the screen, in the order they were written.
std::string MarksOn(const VtermScreen& screen) {
  std::string text;
  for (int row = 0; row < 24; ++row) text += screen.RowText(row);
  std::string marks;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const std::size_t end = text.find_first_of("<>", at + 1);
    const bool marked = text.compare(at, 3, "<A:") == 0 || text.compare(at, 3, "<P:") == 0;
    if (marked && end != std::string::npos && text[end] == '>') {
      marks += text.substr(at, end + 1 - at);
    }
  }
  return marks;
}

// The viewer started in `cwd` with `args`, played to its end; the marks it left.
std::string Played(const std::string& cwd, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}) {
  PtySession s(KORVELAN_BIN, ViewerIn(cwd, args, env));
  EXPECT_TRUE(s.WaitForText("Press ENTER", 10000)) << s.screen().RowText(24);
  s.Send("\r");
  EXPECT_TRUE(s.WaitForText("THAT ALL FOLKS", 20000)) << s.screen().RowText(24);
  const std::string marks = MarksOn(s.screen());
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  return marks;
}

// A run of a command-line tool: its standard output and exit code, -1 when it had not ended
// after `timeout_ms` (it is killed then).
class ToolRun {
 public:
  ToolRun(const std::string& cwd, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
#if !defined(__SANITIZE_ADDRESS__)
      // A check that reads without bound must fail here, not take the machine's memory.
      const rlimit limit{1ul << 31, 1ul << 31};
      ::setrlimit(RLIMIT_AS, &limit);
#endif
      ::dup2(out[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        if (eq == std::string::npos) {
          ::unsetenv(e.c_str());
        } else {
          ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
      }
      std::vector<char*> argv{const_cast<char*>(KORVELAN_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KORVELAN_BIN, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_fd_ = out[0];
  }
  ~ToolRun() {
    if (out_fd_ >= 0) ::close(out_fd_);
    if (pid_ > 0 && code_ == -2) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  int Finish(int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[65536];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{out_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        code_ = -1;
        return code_;
      }
      ::usleep(10000);
    }
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int code_ = -2;
  std::string output_;
};

// The check's verdict on line `number` of its report.
std::string VerdictOf(const std::string& report, std::size_t number) {
  const std::string head = "line " + std::to_string(number) + " \"";
  for (std::size_t at = report.find(head); at != std::string::npos;
       at = report.find(head, at + 1)) {
    if (at != 0 && report[at - 1] != '\n') continue;
    const std::size_t verdict = report.find("\": ", at + head.size());
    const std::size_t end = report.find('\n', at);
    if (verdict == std::string::npos || verdict > end) break;
    return report.substr(verdict + 3, end - verdict - 3);
  }
  return "(no verdict on line " + std::to_string(number) + ")";
}

// What a verdict says the show does with its line: the mark of the picture it types or of
// the program it runs, by the host file it names; nothing for every other verdict.
std::string ForetoldBy(const std::string& verdict, const std::map<std::string, std::string>& tags) {
  for (const auto& [said, mark] :
       {std::pair<std::string, std::string (*)(const std::string&)>{"picture found: ", PictureMark},
        {"music program found: ", ProgramMark}}) {
    if (verdict.rfind(said, 0) != 0) continue;
    const std::string path = verdict.substr(said.size());
    const auto tag = tags.find(path);
    return tag == tags.end() ? "(a file without a mark: " + path + ")" : mark(tag->second);
  }
  return "";
}

// The marks a whole report foretells, line by line.
std::string ForetoldMarks(const std::string& report,
                          const std::map<std::string, std::string>& tags) {
  std::string marks;
  for (std::size_t n = 1; report.find("line " + std::to_string(n) + " \"") != std::string::npos;
       ++n) {
    marks += ForetoldBy(VerdictOf(report, n), tags);
  }
  return marks;
}

// A host path as the check shows it: control characters as ^X.
std::string Shown(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 32) {
      out += '^';
      out += static_cast<char>(c + 64);
    } else {
      out += c;
    }
  }
  return out;
}

// Files made for a show, with the mark of each by its host path as the check shows it.
struct ShowFiles {
  TempDir dir;
  std::map<std::string, std::string> tags;  // host path -> tag
  void Picture(const std::string& relative, const std::string& tag) {
    tags[Shown(dir.Write(relative, PictureBytes(tag)))] = tag;
  }
  void Program(const std::string& relative, const std::string& tag) {
    tags[Shown(dir.Write(relative, ProgramText(tag), 0755))] = tag;
  }
};

TEST(ScriptCheckE2eTest, TheCheckSaysOfEachLineWhatTheShowDoesWithIt) {
  ShowFiles f;
  const std::string& d = f.dir.path();
  const std::string long_name = std::string(85, 'p') + ".ans";
  f.Picture("title.ans", "title");
  f.Picture(long_name, "long");
  f.Picture("MiXeD.AnS", "mixed");
  f.Picture("tab\tname.ans", "tab");
  f.Picture("sub/deep.ans", "deep");
  f.Picture("delayed.ans", "delayed");
  f.Picture("pic.mxe.ans", "picmxe");
  f.Picture("art.asc", "asc");
  f.Program("tune.mxe", "tune");
  f.Program("song.mxe.bak", "bak");
  f.Program("x.mxey", "mxey");
  ASSERT_EQ(::symlink("tune.mxe", (d + "/link.mxe").c_str()), 0);
  f.dir.MakeDir("dir.ans");

  struct Row {
    std::string line;
    std::string verdict;  // what the check says, <dir> for the show's directory
    std::string played;   // what the show did: the marks it left
  };
  const std::string passed_over =
      " for a music program, but runs only a regular file (not a link) whose own name ends in "
      "\".MXE\": the show passes over it";
  const Row rows[] = {
      {"title.ans first picture", "picture found: <dir>/title.ans", PictureMark("title")},
      {"tune.mxe", "music program found: <dir>/tune.mxe", ProgramMark("tune")},
      {long_name, "picture found: <dir>/" + long_name, PictureMark("long")},
      {"song.mxe.bak", "it holds \".MXE\", so the show takes <dir>/song.mxe.bak" + passed_over, ""},
      {"x.mxey", "it holds \".MXE\", so the show takes <dir>/x.mxey" + passed_over, ""},
      {"link.mxe", "it holds \".MXE\", so the show takes <dir>/link.mxe" + passed_over, ""},
      {"pic.mxe.ans", "it holds \".MXE\", so the show takes <dir>/pic.mxe.ans" + passed_over, ""},
      {"mixed.ans", "picture found: <dir>/MiXeD.AnS", PictureMark("mixed")},
      {"tab\tname.ans", "picture found: <dir>/tab^Iname.ans", PictureMark("tab")},
      {"sub\\deep.ans", "picture found: <dir>/sub/deep.ans", PictureMark("deep")},
      {"  title.ans", "not used: it starts with a blank, so its first word is empty", ""},
      {"lost.ans", "picture LOST.ANS missing (<dir>/LOST.ANS): not used", ""},
      {"dir.ans", "picture DIR.ANS is a directory (<dir>/dir.ans): not used", ""},
      {"art.asc the cat",
       "names the file <dir>/art.asc, but the line holds no \".ANS\" or \".MXE\", so the viewer "
       "does not use it",
       ""},
      {"delayed.ans",
       "DELAY line (it holds DELAY, so DELAYED.ANS is never shown as a file): ignored, no number "
       "after the first word and one blank; the pause stays 2000 ms",
       ""},
      {"delay 0", "DELAY line: ignored, 0 is outside 1-255; the pause stays 2000 ms", ""},
      {"title.ans again", "picture found: <dir>/title.ans", PictureMark("title")},
  };
  std::string script;
  std::string played;
  for (const Row& r : rows) {
    script += r.line + "\r\n";
    played += r.played;
  }
  f.dir.Write("show.txt", script);

  ToolRun check(d, {"--check", "show.txt"});
  EXPECT_EQ(check.Finish(), 0);
  const std::string report = check.output();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].line);
    std::string verdict = rows[i].verdict;
    for (std::size_t at = verdict.find("<dir>"); at != std::string::npos;
         at = verdict.find("<dir>")) {
      verdict.replace(at, 5, d);
    }
    EXPECT_EQ(VerdictOf(report, i + 1), verdict) << report;
    EXPECT_EQ(ForetoldBy(VerdictOf(report, i + 1), f.tags), rows[i].played);
  }
  EXPECT_NE(report.find("6 picture(s), 1 music program(s), 2 DELAY line(s): the show plays"),
            std::string::npos)
      << report;

  EXPECT_EQ(Played(d, {"show.txt", "1"}), played);
}

// Where the script lies and where the viewer starts: the check reads the file the show reads
// and looks its entries up where the show does.
TEST(ScriptCheckE2eTest, TheCheckFindsAndReadsTheScriptTheShowPlays) {
  struct Scene {
    std::string name;
    std::string cwd;
    std::vector<std::string> args;  // the script's name
    std::vector<std::string> env;
    std::string reads;   // the host file the check must say it reads
    std::string marks;   // what the show plays
    std::string report;  // a line the report holds besides
  };
  std::vector<Scene> scenes;
  std::vector<std::unique_ptr<ShowFiles>> keep;
  std::map<std::string, std::string> tags;
  const auto show = [&]() -> ShowFiles& {
    return *keep.emplace_back(std::make_unique<ShowFiles>());
  };

  {  // A directory whose DOS form is longer than 67 characters; a decoy where the viewer
     // starts and one in the directory that the first 67 characters name.
    ShowFiles& f = show();
    const std::string& d = f.dir.path();
    std::string deep = d + "/";
    while (deep.size() < 100) deep += "long-directory-name-";
    f.Picture(deep.substr(d.size() + 1) + "/pic.ans", "deep");
    f.dir.Write(deep.substr(d.size() + 1) + "/show.txt", "pic.ans\r\n");
    std::string prefix = deep.substr(0, 65);  // "C:" and 65 host characters
    while (prefix.back() == '/') prefix.pop_back();
    ASSERT_FALSE(fs::exists(prefix)) << prefix;
    f.Picture(prefix.substr(d.size() + 1) + "/pic.ans", "prefix");
    f.Picture("pic.ans", "decoy");
    scenes.push_back({"a directory past 67 characters",
                      d,
                      {deep + "/show.txt"},
                      {},
                      deep + "/show.txt",
                      PictureMark("deep"),
                      ""});
  }
  {  // A script found along PATH.
    ShowFiles& f = show();
    const std::string& d = f.dir.path();
    f.Picture("on-path/pic.ans", "onpath");
    f.dir.Write("on-path/onpath.txt", "pic.ans\r\n");
    f.Picture("elsewhere/pic.ans", "decoy");
    scenes.push_back({"a script along PATH",
                      d + "/elsewhere",
                      {"onpath.txt"},
                      {Env("PATH", d + "/on-path:/usr/bin:/bin")},
                      d + "/on-path/onpath.txt",
                      PictureMark("onpath"),
                      "  not where its name says; found by searching the current directory, PATH "
                      "and the drive\n"});
  }
  {  // A name past 79 characters whose first 79 name the script.
    ShowFiles& f = show();
    const std::string& d = f.dir.path();
    const std::string cut = std::string(75, 's') + ".txt";
    f.dir.Write(cut, "pic.ans\r\n");
    f.Picture("pic.ans", "cut");
    scenes.push_back({"a name past 79 characters",
                      d,
                      {cut + "-and-more"},
                      {},
                      d + "/" + cut,
                      PictureMark("cut"),
                      ""});
  }
  {  // A start directory whose host name holds a backslash, beside the directories that its
     // DOS form names.
    ShowFiles& f = show();
    const std::string start = f.dir.MakeDir("a\\b");
    f.dir.Write("a\\b/show.txt", "real.ans\r\n");
    f.dir.Write("a/b/show.txt", "decoy.ans\r\n");
    f.Picture("a\\b/real.ans", "real");
    f.Picture("a\\b/decoy.ans", "decoy");
    scenes.push_back({"a start directory holding a backslash",
                      start,
                      {"show.txt"},
                      {},
                      start + "/show.txt",
                      PictureMark("real"),
                      "  entries are looked up in " + start + "\n"});
  }
  {  // A current directory whose DOS form is longer than 255 characters, and a script with
     // one LF that ends no line.
    ShowFiles& f = show();
    const std::string& d = f.dir.path();
    std::string deep = d;
    while (deep.size() < 300) deep += "/a-directory-of-forty-characters-----";
    fs::create_directories(deep);
    f.dir.Write(deep.substr(d.size() + 1) + "/show.txt", "pic.ans\r\nremark\nmore\r\n");
    f.Picture(deep.substr(d.size() + 1) + "/pic.ans", "deep");
    scenes.push_back({"a current directory past 255 characters",
                      deep,
                      {"show.txt"},
                      {},
                      deep + "/show.txt",
                      PictureMark("deep"),
                      "warning: 1 line ends are LF without CR."});
  }
  for (const auto& f : keep) tags.insert(f->tags.begin(), f->tags.end());

  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), scene.args.begin(), scene.args.end());
    ToolRun check(scene.cwd, args, scene.env);
    EXPECT_EQ(check.Finish(), 0);
    const std::string& report = check.output();
    EXPECT_NE(report.find("\n  reads " + scene.reads + "\n"), std::string::npos) << report;
    if (!scene.report.empty()) {
      EXPECT_NE(report.find(scene.report), std::string::npos) << report;
    }
    EXPECT_EQ(ForetoldMarks(report, tags), scene.marks) << report;
    std::vector<std::string> play = scene.args;
    play.push_back("1");
    EXPECT_EQ(Played(scene.cwd, play, scene.env), scene.marks);
  }
  while (!keep.empty()) keep.pop_back();  // each temporary directory gives back the one before
}

// True once the viewer in process `pid` holds `path` open (not the process it was forked
// from, before its exec closed what that held).
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  const std::string proc = "/proc/" + std::to_string(pid);
  if (fs::read_symlink(proc + "/exe", ec) != fs::canonical(KORVELAN_BIN, ec)) return false;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(e.path(), ec) == path) return true;
  }
  return false;
}

// A device or a FIFO is read as the show reads it, at most 64 MB and without waiting for a
// writer that is not there; the check then says it cannot vouch for it.
TEST(ScriptCheckE2eTest, AScriptThatIsNoRegularFileIsReadAsTheShowReadsItThenRefused) {
  TempDir dir;
  dir.Write("pic.ans", PictureBytes("fifo"));
  const std::string lonely = dir.path() + "/lonely.txt";  // no writer at all
  const std::string fed = dir.path() + "/fed.txt";        // a writer that writes, then goes
  ASSERT_EQ(::mkfifo(lonely.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(fed.c_str(), 0644), 0);
  const std::string refused =
      " is not a regular file: what the show reads from it is what comes when it reads, so the "
      "check cannot vouch for it; give the show a regular file\n";
  const std::string as_it_comes =
      "  not a regular file: read as it comes, at most 64 MB (67108864 bytes), as the viewer "
      "reads it\n";
  {
    ToolRun check(dir.path(), {"--check", "/dev/zero"});
    EXPECT_EQ(check.Finish(), 1);
    const std::string& report = check.output();
    EXPECT_NE(report.find(as_it_comes), std::string::npos) << report;
    EXPECT_NE(report.find("line 1: only the first 255 of its 67108864 characters are read"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("note: the reading stopped after 64 MB (67108864 bytes)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("error: /dev/zero" + refused), std::string::npos) << report;
  }
  {
    ToolRun check(dir.path(), {"--check", "lonely.txt"});
    EXPECT_EQ(check.Finish(), 1);
    const std::string& report = check.output();
    EXPECT_NE(report.find(as_it_comes + "  entries are looked up in " + dir.path() +
                          "\n  the script is empty\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("error: lonely.txt" + refused), std::string::npos) << report;
  }
  {
    const int writer = ::open(fed.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "pic.ans\r\n", 9), 9);
    ToolRun check(dir.path(), {"--check", "fed.txt"});
    bool held = false;
    for (int i = 0; i < 1000 && !(held = HoldsOpen(check.pid(), fed)); ++i) ::usleep(5000);
    EXPECT_TRUE(held) << "the check opens the FIFO";
    ::close(writer);
    EXPECT_EQ(check.Finish(), 1);
    const std::string& report = check.output();
    EXPECT_NE(report.find("line 1 \"PIC.ANS\": picture found: " + dir.path() + "/pic.ans\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("error: fed.txt" + refused), std::string::npos) << report;
  }
}

// The script written for a directory, read back by the show: it plays exactly the files the
// script lists, each once, and names in remarks the ones it leaves out.
TEST(ScriptCheckE2eTest, AMadeScriptPlaysExactlyTheFilesItLists) {
  ShowFiles f;
  const std::string& d = f.dir.path();
  const std::string long_name = std::string(85, 'q') + ".ans";
  f.Picture("art/b10.ans", "b10");
  f.Picture("art/b9.ans", "b9");
  f.Picture("art/" + long_name, "long");
  f.Picture("art/Twin.ans", "twin");
  f.Picture("art/twin.ANS", "twin");
  f.Picture("art/back\\slash.ans", "backslash");
  f.Picture("art/back/slash.ans", "decoy");
  f.Picture("art/.hidden.ans", "hidden");
  f.Picture("art/my pic.ans", "blank");
  f.Picture("art/delayed.ans", "delayed");
  f.Picture("art/pic.ans.mxe", "mxe");
  f.Picture("art/cat.asc", "asc");

  ToolRun make(d, {"--make-script", "art"});
  ASSERT_EQ(make.Finish(), 0);
  std::string upper_long = long_name;
  for (char& c : upper_long) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(make.output(),
            "B9.ANS\r\n"
            "B10.ANS\r\n" +
                upper_long +
                "\r\n"
                "TWIN.ANS\r\n"
                "REM one line for files whose names differ only in case, as the viewer opens "
                "one file by a name: TWIN?ANS (2 files)\r\n"
                "REM left out, hidden (the name starts with a dot): .HIDDEN?ANS\r\n"
                "REM left out, the viewer shows only ANSI pictures by name: CAT.ASC\r\n"
                "REM left out, the name holds a backslash, which the viewer reads as a "
                "directory: BACK\\SLASH?ANS\r\n"
                "REM left out, the name holds a blank, and a line's first word is the file: MY "
                "PIC?ANS\r\n"
                "REM left out, the name would make the line a music program: PIC?ANS?MXE\r\n"
                "REM left out, the name would make the line a pause line: D?LAYED?ANS\r\n");
  f.dir.Write("art/show.txt", make.output());

  ToolRun check(d, {"--check", "art/show.txt"});
  EXPECT_EQ(check.Finish(), 0);
  EXPECT_EQ(check.output().find("warning"), std::string::npos) << check.output();
  const std::string listed =
      PictureMark("b9") + PictureMark("b10") + PictureMark("long") + PictureMark("twin");
  EXPECT_EQ(ForetoldMarks(check.output(), f.tags), listed) << check.output();
  EXPECT_EQ(Played(d, {"art/show.txt", "1"}), listed);
}

}  // namespace
}  // namespace korvelan::testing
