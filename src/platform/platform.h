// The one door between the viewer and its host: DOS, the BIOS and the console kit as the
// viewer's code calls them. Every operation is DOS-shaped, reports a DosError and never
// throws; nothing here holds a POSIX type. The host implementation (platform/host/) and the
// test double (tests/support/) differ only at the edges: clock, keys, children, speaker and
// memory. The screen, console kit, console driver and key buffer are the same objects in both.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "art/pack_item.h"
#include "base/short_string.h"
#include "platform/dos_console.h"
#include "platform/dos_error.h"
#include "platform/key_buffer.h"
#include "platform/view_options.h"
#include "vga/console_kit.h"
#include "vga/screen.h"

namespace korvelan {

// One entry of a directory search, and the caller-owned record that lets searches nest.
struct FoundEntry {
  LongString name;  // in capitals, as DOS reports names
  std::uint8_t attributes = 0;
};
struct DirSearch {
  std::shared_ptr<void> handle;  // the host's open search; read as FindNext asks
  FoundEntry found;              // the entry the last FindFirst/FindNext gave
};

// A real-mode address; the runner's memory arithmetic works on their linear form.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  constexpr std::uint32_t Linear() const {
    return static_cast<std::uint32_t>(segment) * 16u + offset;
  }
  bool operator==(const FarPtr&) const = default;
};

// The viewer's DOS memory block and heap, so that the runner's algorithm runs as written.
// By default it is a DOS with room to spare; tests set refusals and sizes.
struct MemoryModel {
  std::uint16_t psp_segment = 0x0800;
  std::uint16_t block_paragraphs = 0x9800;  // from the PSP up to A000h
  FarPtr heap_top{0x3000, 0};
  FarPtr heap_end{0xA000, 0};
  bool refuse_shrink = false;
  bool refuse_grow = false;
};

// A slide script opened as a DOS text file: CR ends a line, CR LF is one line end, a bare LF
// is an ordinary character, Ctrl+Z ends the file, the first 255 characters of a line count.
class TextFile {
 public:
  // A script that is not a regular file (a device, a FIFO) may never end: its reading stops
  // after this many bytes, and the lines read so far stand.
  static constexpr std::uint64_t kStreamLimit = 64ull << 20;

  virtual ~TextFile() = default;
  virtual bool Eof() = 0;
  virtual void ReadLine(LongString& line) = 0;

  // What the reading passed over, for a report of how a script reads.
  struct Tally {
    std::uint64_t line_length = 0;      // the last line ReadLine gave, with what it skipped
    std::uint64_t bare_line_feeds = 0;  // LF bytes so far without a CR before them
    bool regular_file = true;           // else a device or a FIFO, read as it comes
    bool stopped_at_limit = false;      // such a file had more than kStreamLimit bytes
    bool byte_order_mark = false;       // a UTF-8 byte-order mark at the start, skipped
  };
  virtual Tally tally() const = 0;
  // Once Eof holds: reads on to the end of the bytes (at most to the limit) and gives how
  // many there were from the Ctrl+Z that ended the file on, that Ctrl+Z included.
  virtual std::uint64_t SkipRest() = 0;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Text video memory, the console kit over it, and the console output path with its ANSI
  // driver, which lasts from one child program to the next.
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  ConsoleKit& console() { return console_; }
  DosConsole& dos_console() { return dos_console_; }
  KeyBuffer& key_buffer() { return keys_; }

  // --- Program ---
  virtual std::vector<std::string> Arguments() = 0;  // in DOS form (see dos_path.h)
  // Ends the program with an exit code; never returns.
  [[noreturn]] void Exit(int code) {
    EndProgram(code);
    std::abort();  // EndProgram does not come back
  }
  // The routine the platform calls when the keyboard goes away for good (the terminal hung
  // up): the program installs its common exit here, as a DOS program hooks its break vector.
  void SetHangupHandler(void (*handler)()) { hangup_handler_ = handler; }

  // --- BIOS keyboard, idle, timer and speaker ---
  virtual bool KeyAvailable() = 0;           // int 16h fn 1: the key stays
  virtual std::uint16_t ReadKeyWord() = 0;   // int 16h fn 0: waits, idle while waiting
  virtual std::uint8_t KeyboardFlags() = 0;  // the flag byte at 0040:0017
  virtual void IdleInterrupt() = 0;          // int 28h: waits for something to happen
  virtual void Delay(std::uint16_t ms) = 0;  // keys never shorten it
  virtual void ToneOn(std::uint16_t hertz) = 0;
  virtual void ToneOff() = 0;

  // --- DOS file services ---
  // Every operation also leaves its code for IoResult, which reads and clears it.
  virtual DosError GetAttributes(std::string_view path, std::uint8_t& attributes) = 0;
  virtual DosError FindFirst(std::string_view pattern, std::uint8_t mask, DirSearch& search) = 0;
  virtual DosError FindNext(DirSearch& search) = 0;
  virtual DosError OpenFile(std::string_view path, std::uint8_t access_mode) = 0;  // and close
  virtual DosError OpenTextFile(std::string_view path, std::unique_ptr<TextFile>& file) = 0;
  virtual DosError ChangeDirectory(std::string_view path) = 0;
  virtual DosError ChangeDrive(char letter) = 0;
  virtual LongString CurrentDirectory() = 0;  // "C:\HOME\ME\ART"
  // The same, never cut: a host directory may be deeper than any DOS path. What names a
  // real file or directory on its way to being opened, searched or changed into is built
  // from this, while the DOS form above is what is shown.
  virtual std::string WholeCurrentDirectory() { return CurrentDirectory().str(); }
  // True when `path` names a program the show ships to be run: a regular file, not reached
  // through a symbolic link as its own last component, whose own name ends in ".MXE".
  virtual bool IsShippedProgram(std::string_view path) = 0;
  // --- Packs: pictures, folders and archives named on the command line ---
  // What `path` names as it stands, relative to the current directory; never searched for.
  virtual NamedThing WhatIsNamed(std::string_view /*path*/) { return NamedThing::kNothing; }
  // Lists the folder or archive that `path` names (a picture lists itself) as pack `pack`.
  // An error when it cannot be read.
  virtual DosError ListPack(std::string_view /*path*/, PackListing& /*listing*/,
                            std::size_t& /*pack*/) {
    return DosError::kFileNotFound;
  }
  // The same for a folder, listed by `walk` as it is asked to, from any one thread at a
  // time; its pictures can be taken out once FinishFolderListing has the listing it made.
  // An error when the folder cannot be read, as from ListPack.
  virtual DosError StartFolderListing(std::string_view /*path*/,
                                      std::unique_ptr<PackWalk>& /*walk*/, std::size_t& /*pack*/) {
    return DosError::kFileNotFound;
  }
  virtual void FinishFolderListing(std::size_t /*pack*/, const PackListing& /*listing*/) {}
  // Starts `work` on a thread of its own, which takes no signal: they stay with the thread
  // that handles them. False when no thread could be made (the work is then not started).
  virtual bool StartQuietThread(std::jthread& thread, std::function<void(std::stop_token)> work) {
    try {
      thread = std::jthread(std::move(work));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // The file to type for item `item` of pack `pack`, as a DOS name the interpreter's TYPE
  // takes: the file itself where its name allows, else a copy in a private folder under a
  // name of the viewer's own, or, where the viewer's own TYPE types it, a name of the
  // viewer's own for the entry read from its archive as it is typed. Also sets the
  // console's line ends for the picture.
  virtual TakeOutFault TakeOutPicture(std::size_t /*pack*/, std::size_t /*item*/,
                                      std::string& /*dos_name*/) {
    return TakeOutFault::kGone;
  }
  // The show passes over item `item` of pack `pack` as encrypted (or, in a folder, as one the
  // user may not read): it is counted with the entries found damaged, for the user to hear
  // of when the show is over.
  virtual void PassedOverUnreadable(std::size_t /*pack*/, std::size_t /*item*/) {}
  // False when the file of item `item` of a folder (or of a picture named alone) cannot be
  // opened for reading now; an archive's entry is read only when it is shown: true.
  virtual bool PackItemOpens(std::size_t /*pack*/, std::size_t /*item*/) { return true; }

  DosError IoResult() {
    const DosError e = io_error_;
    io_error_ = DosError::kNone;
    return e;
  }

  // --- Run-time support built on the services above ---
  LongString ExpandPath(std::string_view path);
  LongString SearchPathList(std::string_view name, std::string_view list);
  LongString EnvValue(std::string_view name);  // the run-time's GetEnv
  // PATH as a ";"-separated list of DOS paths, at most 255 characters.
  virtual LongString PathValue() { return EnvValue("PATH"); }
  // The same three never cut, for names of real files (see WholeCurrentDirectory).
  std::string WholeExpandPath(std::string_view path);
  std::string WholeSearchPathList(std::string_view name, std::string_view list);
  virtual std::string WholePathValue() { return PathValue().str(); }

  // --- Program segment prefix, memory, vectors, disk transfer address, execution ---
  std::vector<std::uint8_t>& environment_block() { return env_block_; }
  MemoryModel& memory() { return memory_; }
  bool ResizeProgramBlockTo(std::uint16_t paragraphs);  // DOS function 4Ah
  DirSearch* GetDta() { return dta_; }                  // DOS function 2Fh
  void SetDta(DirSearch* dta) { dta_ = dta; }           // DOS function 1Ah
  virtual void SwapVectors() { vectors_swapped_ = !vectors_swapped_; }
  bool vectors_swapped() const { return vectors_swapped_; }
  // Load and execute: the program path (79 characters used) with the parameter text (126);
  // a path that names a real file is passed whole.
  // Sets the DOS error variable that the runner reads.
  virtual void Execute(std::string_view program, std::string_view parameters) = 0;
  DosError dos_error() const { return dos_error_; }

  // --- Where the show stands, for the port's options (view_options.h) ---
  // The player tells the platform what the console alone cannot show: which picture starts,
  // how long the whole pause after it is (the kit's delays come in pieces of at most
  // 65,535 ms), when pause mode begins and ends, and each key read in pause mode. They are
  // told and never asked: here, and without options, they do nothing.
  virtual void PictureStarts(std::string_view /*name*/) {}
  virtual void PauseAfterPicture(std::uint32_t /*total_ms*/) {}
  virtual void PauseModeChanged(bool /*on*/) {}
  virtual void PauseModeKey(std::uint8_t /*key_code*/) {}

 protected:
  void SetIoError(DosError e) { io_error_ = e; }
  void SetDosError(DosError e) { dos_error_ = e; }
  virtual void EndProgram(int code) = 0;
  void Hangup();

  Screen screen_;
  ConsoleKit console_{screen_};
  // The options of the run are set before the platform is made (see TheViewOptions).
  DosConsole dos_console_{console_, TheViewOptions.lf_new_line,
                          TheViewOptions.music != MusicMode::kOff, TheViewOptions.modern};
  KeyBuffer keys_;
  std::vector<std::uint8_t> env_block_;
  MemoryModel memory_;
  DirSearch* dta_ = nullptr;
  bool vectors_swapped_ = false;
  DosError io_error_ = DosError::kNone;
  DosError dos_error_ = DosError::kNone;
  void (*hangup_handler_)() = nullptr;
};

// The program-wide platform, as there is one DOS. Installed by main() and by the tests.
Platform& Dos();
void InstallPlatform(Platform* platform);

}  // namespace korvelan
