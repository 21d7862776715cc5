// TYPE done inside the viewer. When the command to be run is the viewer's own interpreter
// typing one file, starting a process and a pseudo-terminal for it costs far more than the
// picture: the viewer reads the file itself and gives the bytes that the interpreter would
// have written, its messages included, for the console driver to take at the line's pace.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_paths.h"
#include "platform/host/unique_fd.h"

namespace korvelan {

// The interpreter that stands beside the viewer (the one COMSPEC names by default).
class OwnInterpreter {
 public:
  static constexpr char kFileName[] = "korvelan-cmd";
  // The environment variable that, set to anything but "" or "0", leaves every command to
  // the interpreter.
  static constexpr char kOffVariable[] = "KORVELAN_NO_BUILTIN";

  // The interpreter beside `viewer` (the viewer's own host path); none when it is not there.
  explicit OwnInterpreter(const std::string& viewer);
  // Whether `program` (a host path and its status) is that interpreter, as a file that could
  // be run: a regular file with a permission to execute it.
  bool Is(const std::string& program, const struct stat& status) const;

 private:
  std::optional<std::pair<dev_t, ino_t>> identity_;
};

// Whether the environment leaves the built-in on.
bool BuiltinWanted(const char* off_value);

// Where the built-in reads what it types from, when it is not a host file the name resolves to:
// a picture of a pack fed straight from its archive.
class TypeSource {
 public:
  virtual ~TypeSource() = default;
  // Up to out.size() bytes into `out`; 0 at the end (also where the rest may not be read).
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
};

// The source a DOS name stands for, when it stands for one; null for every other name.
using TypeSourceLookup = std::function<std::unique_ptr<TypeSource>(std::string_view dos_name)>;

// One TYPE, from the command's parameters to the last byte. The bytes are handed out as the
// console takes them; the file is read ahead, so that the built-in ends with its last byte.
class BuiltinType {
 public:
  // Takes on `parameters` when the interpreter would read them as TYPE of one file and that
  // file is missing, a directory or a regular file; false leaves the command to the
  // interpreter (anything else, or a device or FIFO that may keep a reader waiting).
  // A name that `in_place` knows is typed from its source, before any file is looked for.
  bool Start(std::string_view parameters, HostPaths& paths,
             const TypeSourceLookup& in_place = nullptr);
  // Until the last byte has been taken or it was stopped.
  bool active() const { return at_ < end_; }
  // What the interpreter writes next, at most `most` bytes; empty once all has been taken.
  std::span<const std::uint8_t> Pending(std::size_t most) const;
  // `n` bytes of Pending() went to the console.
  void Took(std::size_t n);
  // A break: nothing more is given.
  void Stop();

 private:
  void Say(std::string_view text);
  void ReadAhead();

  UniqueFd file_;
  std::unique_ptr<TypeSource> source_;  // instead of file_
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0, end_ = 0;  // what buffer_ holds still to be taken
};

}  // namespace korvelan
