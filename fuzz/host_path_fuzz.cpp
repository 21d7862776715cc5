// Any DOS path through the host file services, over a small tree made at start (drive C: is
// the tree's root): the answer is the same twice and for the path in capitals; a file that
// resolves lies inside the tree; a missing one is truly missing, in a directory inside the
// tree; a name holding a NUL byte names no file; attributes are there exactly for what
// resolves. The first byte of the input picks the working directory (bit 0: the root or
// "Sub"); the rest is the path.
#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "in_directory.h"
#include "platform/dos_path.h"
#include "platform/host/host_files.h"
#include "support/fake_platform.h"

namespace {

using korvelan::DosError;
using korvelan::HostFiles;
using korvelan::testing::TempDir;

// No two entries of one directory differ only in case unless they are of one kind, so that
// the path in capitals must give the same answer as the path as written.
void BuildTree(TempDir& tree) {
  tree.Write("a.ans", "x");
  tree.Write("CASE", "x");
  tree.Write("case", "x");
  tree.Write("MiXeD.TxT", "x");
  tree.Write(std::string(255, 'l'), "x");  // the longest name the host allows
  tree.Write("Sub/inner.txt", "x");
  tree.Write("Sub/Deep/x", "x");
  tree.MakeDir("x.mxe");
  tree.Write("dots..", "x");
  std::filesystem::create_directory_symlink("Sub", tree.path() + "/link");
  std::filesystem::create_symlink("nowhere", tree.path() + "/dangling");
}

struct Answer {
  DosError error = DosError::kNone;
  std::string host;
  bool exists = false;
  bool operator==(const Answer&) const = default;
};

Answer ResolveIn(HostFiles& files, std::string_view path) {
  Answer a;
  a.error = files.paths().Resolve(path, a.host, a.exists);
  return a;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) std::abort();
  return buf;
}

bool Inside(const std::string& path, const std::string& root) {
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = korvelan::AsciiUpper(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir* tree = [] {
    korvelan::fuzzing::FuzzerDirectory();
    static TempDir t;  // enters the tree; removed when the fuzzer exits
    BuildTree(t);
    korvelan::fuzzing::ReturnToFuzzerDirectory();
    return &t;
  }();
  static const std::string real_root = RealPath(tree->path());
  static HostFiles* files = new HostFiles(tree->path());
  if (size == 0) return 0;

  const korvelan::fuzzing::InDirectory in_tree(tree->path() + ((data[0] & 1) ? "/Sub" : ""));
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);

  const Answer answer = ResolveIn(*files, path);
  switch (answer.error) {
    case DosError::kNone:
    case DosError::kFileNotFound:
    case DosError::kPathNotFound:
    case DosError::kInvalidDrive: break;
    default: std::abort();
  }
  if (!(ResolveIn(*files, path) == answer)) std::abort();

  if (path.find('\0') != std::string_view::npos && answer.exists) std::abort();

  if (answer.error == DosError::kNone) {
    struct stat st {};
    if (answer.exists) {
      if (!Inside(RealPath(answer.host), real_root)) std::abort();
    } else {
      if (::stat(answer.host.c_str(), &st) == 0) std::abort();
      const std::size_t slash = answer.host.find_last_of('/');
      if (slash == std::string::npos) std::abort();
      const std::string parent = slash == 0 ? "/" : answer.host.substr(0, slash);
      if (!Inside(RealPath(parent), real_root)) std::abort();
    }
  }

  const Answer in_capitals = ResolveIn(*files, Upper(path));
  if (in_capitals.error != answer.error || in_capitals.exists != answer.exists) std::abort();

  std::uint8_t attributes = 0;
  const DosError attributes_error = files->GetAttributes(path, attributes);
  if ((attributes_error == DosError::kNone) != (answer.error == DosError::kNone && answer.exists))
    std::abort();
  return 0;
}
