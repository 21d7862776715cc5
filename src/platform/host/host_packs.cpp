#include "platform/host/host_packs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "art/picture_bytes.h"
#include "base/safe_text.h"
#include "platform/dos_path.h"
#include "platform/host/archive_library.h"
#include "platform/host/unique_fd.h"
#include "platform/view_options.h"

namespace korvelan {
namespace {

// What the archive reader asks of the file at once: as much as the built-in types in a round,
// so that a stored picture reaches the console in as few steps as from a file.
constexpr std::size_t kReadBlock = 65536;
// The first block of a TAR archive; the end of a file in which the ZIP reader looks for the
// end of the central directory (its record of 22 bytes and a comment of up to 65,535), with
// room to spare.
constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kArchiveEndBytes = 66 * 1024;
// The compression ratio is judged only past this much output: below it, the whole entry may
// sit in the first block read.
constexpr std::uint64_t kRatioFrom = 1ull << 20;
// The least an entry is taken to have read of the archive: a small archive is read whole at
// once, before any of its data is asked for.
constexpr std::uint64_t kLeastConsumed = 10240;

// A folder walked with *at() calls, one step at a time: its own entries as the directory
// gives them, regular files (as the directory says they are) straight to the listing, the
// others asked about once the directory is read and closed, a subfolder walked there and
// then, depth first. A link to a folder is listed as a link, never entered. Past
// kMaxPackItems the walk goes on only to count what it passes over (CountPastLimit).
class FolderWalk final : public PackWalk {
 public:
  explicit FolderWalk(UniqueFd top) { folders_.push_back(Folder{std::move(top), {}, 0}); }

  bool ListMore(PackListing& listing, std::size_t steps) override {
    while (!folders_.empty()) {
      if (listing.uncounted) {  // counted as far as it is counted
        folders_.clear();
        return false;
      }
      if (steps == 0) return true;
      --steps;
      if (Folder& folder = folders_.back(); !folder.read) {
        ReadEntry(folder, listing);
      } else {
        LookAtOther(listing);
      }
    }
    return false;
  }

 private:
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  struct Folder {
    UniqueFd fd;
    std::string prefix;                     // its path from the pack's own folder
    int depth = 0;                          // folders below the pack's own
    std::unique_ptr<DIR, DirCloser> dir{};  // while its entries are read
    bool read = false;                      // its entries are all read
    std::vector<std::string> others{};      // its entries that are not regular files
    std::size_t next_other = 0;
  };

  static std::string PathOf(const Folder& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.prefix.size() + 1 + name.size());
    if (!folder.prefix.empty()) (path += folder.prefix) += '/';
    path += name;
    return path;
  }

  // One entry of the folder, or its end.
  static void ReadEntry(Folder& folder, PackListing& listing) {
    if (!folder.dir) {
      const int fd = ::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0);
      folder.dir.reset(fd < 0 ? nullptr : ::fdopendir(fd));
      if (!folder.dir) {
        if (fd >= 0) ::close(fd);
        folder.read = true;  // nothing of it is listed
        folder.others.clear();
        return;
      }
    }
    const dirent* entry = ::readdir(folder.dir.get());
    if (entry == nullptr) {
      folder.dir.reset();
      folder.read = true;
      return;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") return;
    if (entry->d_type != DT_REG) {
      folder.others.emplace_back(name);
      return;
    }
    if (listing.items.size() >= kMaxPackItems) {
      CountPastLimit(listing);
      return;
    }
    listing.items.emplace_back().path = PathOf(folder, name);
  }

  // The next entry of the last folder that is not a regular file as its directory says, or
  // the end of that folder.
  void LookAtOther(PackListing& listing) {
    Folder& folder = folders_.back();
    if (folder.next_other == folder.others.size()) {
      folders_.pop_back();
      return;
    }
    const std::string& name = folder.others[folder.next_other++];
    PackItem item;
    item.path = PathOf(folder, name);
    const int dir_fd = folder.fd.get();
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return;            // gone meanwhile
      item.type = PackItemType::kUnreadable;  // in a folder that may be read but not entered
    } else if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      const bool file = ::fstatat(dir_fd, name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode);
      item.type = file ? PackItemType::kFile : PackItemType::kLink;
    } else if (S_ISDIR(st.st_mode)) {
      if (folder.depth + 1 > kMaxPackDepth) {
        item.type = PackItemType::kDirectory;  // too deep: the show says so
      } else {
        UniqueFd sub(
            ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int depth = folder.depth + 1;
        // `folder` is not used past this point: the new one may move it.
        if (sub.valid()) {
          folders_.push_back(Folder{std::move(sub), std::move(item.path), depth});
          return;
        }
        if (errno == ENOENT) return;
        item.type = PackItemType::kUnreadable;  // listed, so that the show can say so
      }
    } else if (S_ISREG(st.st_mode)) {
      item.type = PackItemType::kFile;
    } else {
      item.type = PackItemType::kOther;
    }
    if (listing.items.size() < kMaxPackItems) {
      listing.items.push_back(std::move(item));
    } else {
      CountPastLimit(listing);
    }
  }

  std::vector<Folder> folders_;  // the one being listed last, the folders it is in before it
};

PackItemType TypeOfEntry(const ArchiveLibrary& lib, archive_entry* entry) {
  if (lib.archive_entry_hardlink(entry) != nullptr) return PackItemType::kLink;
  switch (lib.archive_entry_filetype(entry)) {
    case AE_IFREG: return PackItemType::kFile;
    case AE_IFDIR: return PackItemType::kDirectory;
    case AE_IFLNK: return PackItemType::kLink;
    default: return PackItemType::kOther;
  }
}

bool SameDosName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// The TAR reader takes a first block of zeros (the end of an empty archive) or one whose
// checksum field holds the sum of its bytes, the field counted as blanks, summed as unsigned
// or as signed bytes. The field is octal after blanks, with an optional minus, or, with its
// first bit set, a base-256 number that the reader reads as an int: its last four bytes.
bool TarMayTake(std::span<const std::uint8_t> block) {
  constexpr std::size_t kField = 148, kFieldSize = 8;
  if (block.size() < kTarBlock) return false;
  if (block[0] == 0) return true;
  const std::size_t end = kField + kFieldSize;
  std::int64_t value = 0;
  if ((block[kField] & 0x80) != 0) {
    std::uint32_t low = 0;
    for (std::size_t i = end - 4; i < end; ++i) low = (low << 8) | block[i];
    value = static_cast<std::int32_t>(low);
  } else {
    std::size_t i = kField;
    while (i < end && (block[i] == ' ' || block[i] == '\t')) ++i;
    const bool minus = i < end && block[i] == '-';
    if (minus) ++i;
    for (; i < end && block[i] >= '0' && block[i] <= '7'; ++i) value = value * 8 + (block[i] - '0');
    if (minus) value = -value;
  }
  std::int64_t unsigned_sum = kFieldSize * ' ', signed_sum = kFieldSize * ' ';
  for (std::size_t j = 0; j < kTarBlock; ++j) {
    if (j >= kField && j < end) continue;
    unsigned_sum += block[j];
    signed_sum += static_cast<std::int8_t>(block[j]);
  }
  return value == unsigned_sum || value == signed_sum;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view start) {
  return bytes.size() >= start.size() && std::memcmp(bytes.data(), start.data(), start.size()) == 0;
}

// All of `fd` from `offset` into `bytes`; false when the file ended or failed first.
bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = RetryOnEintr([&] {
      return ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    });
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// A reader is made only once the library is loaded.
void HostPacks::ReaderCloser::operator()(archive* a) const { Libarchive()->archive_read_free(a); }

HostPacks::HostPacks(HostFiles& files, std::string private_parent)
    : files_(files), folder_(std::move(private_parent)) {}

HostPacks::~HostPacks() = default;

HostPacks::Reader HostPacks::OpenReader(const std::string& host_path) {
  const ArchiveLibrary* lib = Libarchive();
  if (lib == nullptr) return nullptr;
  Reader a(lib->archive_read_new());
  if (!a) return nullptr;
  // Only the readers a pack comes in: never the all-formats, raw, mtree, cpio, ISO or ar
  // readers, some of which take a text file for an archive.
  lib->archive_read_support_filter_gzip(a.get());
  lib->archive_read_support_filter_bzip2(a.get());
  lib->archive_read_support_filter_xz(a.get());
  lib->archive_read_support_format_zip(a.get());
  lib->archive_read_support_format_7zip(a.get());
  lib->archive_read_support_format_rar(a.get());
  lib->archive_read_support_format_rar5(a.get());
  lib->archive_read_support_format_lha(a.get());
  lib->archive_read_support_format_tar(a.get());
  if (lib->archive_read_open_filename(a.get(), host_path.c_str(), kReadBlock) != ARCHIVE_OK) {
    return nullptr;
  }
  return a;
}

bool HostPacks::IsArchive(const std::string& host_path) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    return false;
  }
  return MayBeArchiveFile(host_path, static_cast<std::uint64_t>(st.st_size)) &&
         ReadersTake(host_path);
}

bool HostPacks::MayBeArchive(std::span<const std::uint8_t> head,
                             std::span<const std::uint8_t> tail) {
  // The signatures at the start: the gzip, bzip2 and xz filters; the ZIP, 7z and RAR (4 and 5)
  // formats; an executable's (MZ, ELF) that a self-extracting 7z, RAR or LHA archive begins
  // with, searched on by those readers.
  static constexpr std::string_view kStarts[] = {
      "\x1f\x8b", "BZh", "\xfd\x37zXZ", "PK", "7z\xbc\xaf\x27\x1c", "Rar!", "MZ", "\x7f\x45LF"};
  for (const std::string_view start : kStarts) {
    if (StartsWith(head, start)) return true;
  }
  // An LHA header: its method ("-lh5-", "-lzs-") from the third byte.
  if (head.size() >= 4 && head[2] == '-' && head[3] == 'l') return true;
  if (TarMayTake(head)) return true;
  // The ZIP reader of a file it can seek in looks for the end of the central directory (the
  // plain or the 64-bit record) near the end, behind whatever precedes the archive.
  for (const std::string_view end :
       {std::string_view("PK\x05\x06"), std::string_view("PK\x06\x06")}) {
    if (std::search(tail.begin(), tail.end(), end.begin(), end.end()) != tail.end()) return true;
  }
  return false;
}

bool HostPacks::MayBeArchiveFile(const std::string& host_path, std::uint64_t size) {
  UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;  // the archive reader could not open it either
  // A file that shrinks meanwhile is left to the reader. A small one (a script) is read once.
  std::vector<std::uint8_t> tail(std::min<std::uint64_t>(size, kArchiveEndBytes));
  if (!ReadAt(fd.get(), size - tail.size(), tail)) return true;
  if (tail.size() == size) {
    return MayBeArchive(std::span(tail).first(std::min(tail.size(), kTarBlock)), tail);
  }
  std::vector<std::uint8_t> head(kTarBlock);
  if (!ReadAt(fd.get(), 0, head)) return true;
  return MayBeArchive(head, tail);
}

bool HostPacks::ReadersTake(const std::string& host_path) {
  const Utf8NamesScope utf8;
  Reader a = OpenReader(host_path);
  if (!a) return false;
  const ArchiveLibrary& lib = *Libarchive();
  archive_entry* entry = nullptr;
  const int r = lib.archive_read_next_header(a.get(), &entry);
  if (r == ARCHIVE_OK || r == ARCHIVE_WARN) return true;
  // The TAR reader takes a block of zeros for the end of an empty archive: a file that starts
  // with one (a disk image, a picture of NULs) is no pack.
  if (r == ARCHIVE_EOF) {
    return (lib.archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_TAR;
  }
  return lib.archive_format(a.get()) != 0;  // recognised, then found damaged
}

NamedThing HostPacks::WhatIsNamed(std::string_view dos_path) {
  std::string host;
  bool exists = false;
  struct stat st {};
  if (dos_path.empty() || files_.paths().Resolve(dos_path, host, exists, st) != DosError::kNone ||
      !exists) {
    return NamedThing::kNothing;
  }
  if (S_ISDIR(st.st_mode)) return NamedThing::kDirectory;
  if (!S_ISREG(st.st_mode)) return NamedThing::kNothing;
  return IsArchive(host) ? NamedThing::kArchive : NamedThing::kFile;
}

DosError HostPacks::FindPack(std::string_view dos_path, Pack& p, std::string& host,
                             struct stat& st) const {
  const DosError e = files_.paths().ResolveExisting(dos_path, host, st);
  if (e != DosError::kNone) return e;
  p.host_path = host;
  // Whole, so that the pack's pictures can be named from anywhere, and the user told of it.
  if (!host.starts_with('/')) {
    std::array<char, 4096> cwd{};
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
      p.host_path =
          std::string(cwd.data()) + "/" + (host.starts_with("./") ? host.substr(2) : host);
    }
  }
  return DosError::kNone;
}

std::size_t HostPacks::AddPack(Pack p, const PackListing& listing) {
  packs_.push_back(std::move(p));
  TakeItems(packs_.back(), listing);
  return packs_.size() - 1;
}

void HostPacks::TakeItems(Pack& p, const PackListing& listing) {
  p.paths.clear();
  p.paths.reserve(listing.items.size());
  for (const PackItem& item : listing.items) p.paths.push_back(item.path);
  p.taken.assign(p.paths.size(), std::string());
  p.counted.assign(p.paths.size(), false);
}

DosError HostPacks::StartFolder(std::string_view dos_path, std::unique_ptr<PackWalk>& walk,
                                std::size_t& pack) {
  std::string host;
  struct stat st {};
  Pack p;
  const DosError e = FindPack(dos_path, p, host, st);
  if (e != DosError::kNone) return e;
  if (!S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
  return StartFolderAt(std::move(p), host, walk, pack);
}

DosError HostPacks::StartFolderAt(Pack p, const std::string& host, std::unique_ptr<PackWalk>& walk,
                                  std::size_t& pack) {
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return DosError::kPathNotFound;
  p.kind = Pack::Kind::kFolder;
  walk = std::make_unique<FolderWalk>(std::move(fd));
  // Its number now, so that the packs keep the order they were named in; its items later.
  pack = AddPack(std::move(p), PackListing{});
  return DosError::kNone;
}

void HostPacks::FinishFolder(std::size_t pack, const PackListing& listing) {
  if (pack < packs_.size()) TakeItems(packs_[pack], listing);
}

DosError HostPacks::List(std::string_view dos_path, PackListing& listing, std::size_t& pack) {
  listing = PackListing{};
  std::string host;
  struct stat st {};
  Pack p;
  DosError e = FindPack(dos_path, p, host, st);
  if (e != DosError::kNone) return e;
  if (S_ISDIR(st.st_mode)) {
    std::unique_ptr<PackWalk> walk;
    e = StartFolderAt(std::move(p), host, walk, pack);
    if (e != DosError::kNone) return e;
    walk->ListMore(listing, std::numeric_limits<std::size_t>::max());
    FinishFolder(pack, listing);
    return DosError::kNone;
  }
  if (IsArchive(host)) {
    p.kind = Pack::Kind::kArchive;
    const Utf8NamesScope utf8;
    Reader a = OpenReader(host);
    if (!a) return DosError::kFileNotFound;
    const ArchiveLibrary& lib = *Libarchive();
    archive_entry* entry = nullptr;
    int r = ARCHIVE_OK;
    while ((r = lib.archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
      if (listing.items.size() >= kMaxPackItems) {
        // A folder entry holds nothing to pass over.
        if (TypeOfEntry(lib, entry) != PackItemType::kDirectory && !CountPastLimit(listing)) break;
        continue;
      }
      PackItem item;
      const char* name = lib.archive_entry_pathname(entry);
      item.path = name != nullptr ? name : "";
      item.type = TypeOfEntry(lib, entry);
      item.encrypted = lib.archive_entry_is_encrypted(entry) != 0;
      listing.items.push_back(std::move(item));
    }
    if (r != ARCHIVE_EOF && !listing.more) listing.damaged = p.damaged = true;
  } else if (S_ISREG(st.st_mode)) {
    p.kind = Pack::Kind::kPicture;
    const std::size_t slash = host.rfind('/');
    listing.items.push_back({host.substr(slash + 1), PackItemType::kFile, false});
  } else {
    return DosError::kFileNotFound;
  }
  pack = AddPack(std::move(p), listing);
  return DosError::kNone;
}

std::string HostPacks::DosNameOf(const std::string& host_path) const {
  const std::string& root = files_.paths().root();
  if (root == "/") return HostToDos(host_path, false);
  if (!host_path.starts_with(root + "/")) return {};
  return HostToDos(std::string_view(host_path).substr(root.size()), false);
}

// The interpreter's TYPE takes one word: a name with a blank, a tab, a backslash (which DOS
// reads as a separator) or a control byte cannot be given to it as it is.
bool HostPacks::Typeable(const std::string& host_path) const {
  return !DosNameOf(host_path).empty() &&
         std::none_of(host_path.begin(), host_path.end(), [](char c) {
           return c == ' ' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

TakeOutFault HostPacks::CopyIntoFolder(const std::string& source, std::string& host_path) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return TakeOutFault::kGone;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPictureBytes) return TakeOutFault::kTooLarge;
  if (bytes_taken_ + static_cast<std::uint64_t>(st.st_size) > kMaxPackBytes) {
    return TakeOutFault::kAllUsed;
  }
  UniqueFd out(folder_.CreateFile(host_path));
  if (!out.valid()) return TakeOutFault::kNoFolder;
  std::array<char, 65536> buf{};
  std::uint64_t written = 0;
  for (;;) {
    const ssize_t n = RetryOnEintr([&] { return ::read(in.get(), buf.data(), buf.size()); });
    if (n == 0) break;
    written += n > 0 ? static_cast<std::uint64_t>(n) : 0;
    if (n < 0 || written > kMaxPictureBytes ||
        !WriteAll(out.get(), {buf.data(), static_cast<std::size_t>(n)})) {
      folder_.Remove(host_path);
      return n < 0                        ? TakeOutFault::kGone
             : written > kMaxPictureBytes ? TakeOutFault::kTooLarge
                                          : TakeOutFault::kNoFolder;
    }
  }
  bytes_taken_ += written;
  return TakeOutFault::kNone;
}

TakeOutFault HostPacks::SeekEntry(std::size_t pack, std::size_t item, archive_entry*& entry) {
  const Utf8NamesScope utf8;  // the headers read on are named as the listing named them
  if (!reader_ || reader_pack_ != pack || next_header_ > item) {
    reader_ = OpenReader(packs_[pack].host_path);
    ++reader_generation_;
    reader_pack_ = pack;
    next_header_ = 0;
    if (!reader_) return TakeOutFault::kGone;
  }
  const ArchiveLibrary& lib = *Libarchive();
  archive* a = reader_.get();
  entry = nullptr;
  while (next_header_ <= item) {
    const int r = lib.archive_read_next_header(a, &entry);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      reader_.reset();
      return TakeOutFault::kDamaged;
    }
    ++next_header_;
  }
  if (TypeOfEntry(lib, entry) != PackItemType::kFile) return TakeOutFault::kGone;
  if (lib.archive_entry_is_encrypted(entry)) return TakeOutFault::kDamaged;
  if (lib.archive_entry_size_is_set(entry) &&
      static_cast<std::uint64_t>(lib.archive_entry_size(entry)) > kMaxPictureBytes) {
    return TakeOutFault::kTooLarge;
  }
  return TakeOutFault::kNone;
}

TakeOutFault HostPacks::ReadEntry(const Prepared& entry, std::span<std::uint8_t> out,
                                  std::uint64_t& written, std::size_t& got) {
  got = 0;
  if (!reader_ || reader_generation_ != entry.generation) return TakeOutFault::kGone;
  archive* a = reader_.get();
  const la_ssize_t n = Libarchive()->archive_read_data(a, out.data(), out.size());
  if (n == 0) return TakeOutFault::kNone;
  if (n < 0) return TakeOutFault::kDamaged;
  written += static_cast<std::uint64_t>(n);
  const std::int64_t raw = Libarchive()->archive_filter_bytes(a, -1) - entry.raw_start;
  const std::uint64_t consumed =
      std::max<std::uint64_t>(raw > 0 ? static_cast<std::uint64_t>(raw) : 0, kLeastConsumed);
  const bool counted = packs_[entry.pack].counted[entry.item];
  if (written > kMaxPictureBytes) return TakeOutFault::kTooLarge;
  if (!counted && bytes_taken_ + written > kMaxPackBytes) return TakeOutFault::kAllUsed;
  if (written > kRatioFrom && written / consumed > kMaxCompressionRatio) {
    return TakeOutFault::kRatio;
  }
  got = static_cast<std::size_t>(n);
  return TakeOutFault::kNone;
}

void HostPacks::EntryDone(const Prepared& entry, std::uint64_t written, bool at_end,
                          TakeOutFault fault) {
  if (reader_generation_ != entry.generation) return;  // the reader has moved on since
  Pack& p = packs_[entry.pack];
  if (fault == TakeOutFault::kDamaged) p.unreadable.insert(entry.item);
  // The rest of a stopped entry is not read through: the next picture opens the archive
  // again. An entry left early is read through only when little of it is left.
  const bool little_left = entry.size_known && entry.size <= written + kRatioFrom;
  if (fault != TakeOutFault::kNone || (!at_end && !little_left)) {
    reader_.reset();
    return;
  }
  if (at_end && !p.counted[entry.item]) {
    p.counted[entry.item] = true;
    bytes_taken_ += written;
  }
}

TakeOutFault HostPacks::TakeOutOfArchive(std::size_t pack, std::size_t item,
                                         std::string& host_path) {
  archive_entry* entry = nullptr;
  const TakeOutFault sought = SeekEntry(pack, item, entry);
  if (sought != TakeOutFault::kNone) return sought;
  UniqueFd out(folder_.CreateFile(host_path));
  if (!out.valid()) return TakeOutFault::kNoFolder;
  Prepared at;
  at.pack = pack;
  at.item = item;
  at.raw_start = Libarchive()->archive_filter_bytes(reader_.get(), -1);
  at.generation = reader_generation_;
  std::array<std::uint8_t, 65536> buf{};
  std::uint64_t written = 0;
  TakeOutFault fault = TakeOutFault::kNone;
  for (;;) {
    std::size_t got = 0;
    fault = ReadEntry(at, buf, written, got);
    if (fault != TakeOutFault::kNone || got == 0) break;
    if (!WriteAll(out.get(), {reinterpret_cast<const char*>(buf.data()), got})) {
      fault = TakeOutFault::kNoFolder;
      break;
    }
  }
  EntryDone(at, written, true, fault);
  if (fault != TakeOutFault::kNone) {
    folder_.Remove(host_path);
    return fault;
  }
  return TakeOutFault::kNone;
}

// A picture typed in place: the reader is left in the entry's data, with its first bytes read
// (for the choices made before a picture is typed; a small picture is then read whole, so
// that damage is found before any of it is shown).
TakeOutFault HostPacks::PrepareInPlace(std::size_t pack, std::size_t item,
                                       const std::string& dos_name) {
  DropPrepared();
  archive_entry* entry = nullptr;
  const TakeOutFault sought = SeekEntry(pack, item, entry);
  if (sought != TakeOutFault::kNone) return sought;
  auto at = std::make_unique<Prepared>();
  at->pack = pack;
  at->item = item;
  at->dos_name = dos_name;
  at->raw_start = Libarchive()->archive_filter_bytes(reader_.get(), -1);
  at->generation = reader_generation_;
  at->size_known = Libarchive()->archive_entry_size_is_set(entry) != 0;
  at->size =
      at->size_known ? static_cast<std::uint64_t>(Libarchive()->archive_entry_size(entry)) : 0;
  at->head.resize(kPictureLookBytes);
  std::uint64_t written = 0;
  std::size_t have = 0;
  while (have < at->head.size()) {
    std::size_t got = 0;
    const TakeOutFault fault = ReadEntry(*at, std::span(at->head).subspan(have), written, got);
    if (fault != TakeOutFault::kNone) {
      EntryDone(*at, written, false, fault);
      return fault;
    }
    if (got == 0) {
      at->whole = true;
      break;
    }
    have += got;
  }
  at->head.resize(have);
  if (at->whole) EntryDone(*at, written, true, TakeOutFault::kNone);
  prepared_ = std::move(at);
  return TakeOutFault::kNone;
}

void HostPacks::DropPrepared() {
  if (!prepared_) return;
  if (!prepared_->whole) EntryDone(*prepared_, prepared_->head.size(), false, TakeOutFault::kNone);
  prepared_.reset();
}

// What the built-in types of a picture in place: the bytes read ahead, then the rest of the
// entry as it is read, within the limits of a picture taken out.
class HostPacks::EntrySource final : public TypeSource {
 public:
  EntrySource(HostPacks& packs, std::unique_ptr<Prepared> entry)
      : packs_(packs),
        entry_(std::move(entry)),
        written_(entry_->head.size()),
        done_(entry_->whole) {}  // a whole entry was done with when it was read ahead
  ~EntrySource() override {
    if (!done_) packs_.EntryDone(*entry_, written_, false, TakeOutFault::kNone);
  }
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;

  std::size_t Read(std::span<std::uint8_t> out) override {
    if (given_ < entry_->head.size()) {
      const std::size_t n = std::min(out.size(), entry_->head.size() - given_);
      std::copy_n(entry_->head.begin() + static_cast<std::ptrdiff_t>(given_), n, out.begin());
      given_ += n;
      return n;
    }
    // As much as is asked, as a file gives it: the archive hands its data a block at a time.
    std::size_t have = 0;
    while (!done_ && have < out.size()) {
      std::size_t got = 0;
      const TakeOutFault fault = packs_.ReadEntry(*entry_, out.subspan(have), written_, got);
      if (fault != TakeOutFault::kNone || got == 0) {
        done_ = true;
        packs_.EntryDone(*entry_, written_, true, fault);
      }
      have += got;
    }
    return have;
  }

 private:
  HostPacks& packs_;
  std::unique_ptr<Prepared> entry_;
  std::uint64_t written_;  // of the entry's data, read from the archive
  std::size_t given_ = 0;  // of the head, given out
  bool done_;
};

std::unique_ptr<TypeSource> HostPacks::TypeInPlace(std::string_view dos_name) {
  if (!prepared_ || !SameDosName(prepared_->dos_name, dos_name)) return nullptr;
  return std::make_unique<EntrySource>(*this, std::move(prepared_));
}

const std::vector<std::uint8_t>* HostPacks::HeadInPlace(std::string_view dos_name) const {
  if (!prepared_ || !SameDosName(prepared_->dos_name, dos_name)) return nullptr;
  return &prepared_->head;
}

void HostPacks::PassedOverUnreadable(std::size_t pack, std::size_t item) {
  if (pack < packs_.size()) packs_[pack].unreadable.insert(item);
}

bool HostPacks::Opens(std::size_t pack, std::size_t item) const {
  if (pack >= packs_.size() || item >= packs_[pack].paths.size()) return false;
  const Pack& p = packs_[pack];
  if (p.kind == Pack::Kind::kArchive) return true;
  const std::string path =
      p.kind == Pack::Kind::kFolder ? p.host_path + "/" + p.paths[item] : p.host_path;
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)).valid();
}

std::vector<std::string> HostPacks::UnreadableNotices() const {
  std::vector<std::string> out;
  for (const Pack& p : packs_) {
    if (p.kind == Pack::Kind::kFolder && !p.unreadable.empty()) {
      const std::size_t n = p.unreadable.size();
      out.push_back(SafeText(p.host_path) + ": " + std::to_string(n) +
                    (n == 1 ? " item" : " items") + " passed over, that the user may not read");
      continue;
    }
    if (p.kind != Pack::Kind::kArchive || (p.unreadable.empty() && !p.damaged)) continue;
    std::string line = SafeText(p.host_path) + ": ";
    const std::size_t n = p.unreadable.size();
    if (n > 0) {
      line += std::to_string(n) + (n == 1 ? " entry" : " entries") +
              " passed over, encrypted or damaged";
    }
    if (p.damaged) {
      line += std::string(n > 0 ? "; " : "") +
              "the archive is damaged; what follows the damage "
              "was passed over";
    }
    out.push_back(std::move(line));
  }
  return out;
}

TakeOutFault HostPacks::TakeOut(std::size_t pack, std::size_t item, std::string& host_path,
                                std::string& dos_name) {
  if (pack >= packs_.size() || item >= packs_[pack].paths.size()) return TakeOutFault::kGone;
  Pack& p = packs_[pack];
  host_path.clear();
  if (prepared_ && prepared_->pack == pack && prepared_->item == item) {
    dos_name = prepared_->dos_name;
    return TakeOutFault::kNone;
  }
  DropPrepared();
  if (!p.taken[item].empty()) {
    host_path = p.taken[item];
  } else {
    std::string source = p.host_path;
    if (p.kind == Pack::Kind::kFolder) source += "/" + p.paths[item];
    TakeOutFault fault = TakeOutFault::kNone;
    if (p.kind == Pack::Kind::kArchive) {
      // In place, the picture's name is its number below the archive: no file has that name,
      // so that only the built-in can take it. The name must be one the interpreter's TYPE
      // takes as it stands.
      const std::string in_place =
          DosNameOf(p.host_path) + "\\" + PrivateFolder::FileName(item + 1);
      if (in_place_wanted_ && Typeable(p.host_path) && in_place_wanted_()) {
        fault = PrepareInPlace(pack, item, in_place);
        if (fault == TakeOutFault::kNone) {
          dos_name = in_place;
          return fault;
        }
      } else {
        fault = TakeOutOfArchive(pack, item, host_path);
      }
      if (fault == TakeOutFault::kDamaged) p.unreadable.insert(item);
    } else {
      struct stat st {};
      if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TakeOutFault::kGone;
      if (Typeable(source)) {
        host_path = source;
      } else {
        fault = CopyIntoFolder(source, host_path);
      }
    }
    if (fault != TakeOutFault::kNone) return fault;
    p.taken[item] = host_path;
  }
  dos_name = DosNameOf(host_path);
  return dos_name.empty() ? TakeOutFault::kNoFolder : TakeOutFault::kNone;
}

std::string HostPacks::PathInPack(std::size_t pack, std::size_t item) const {
  if (pack >= packs_.size() || item >= packs_[pack].paths.size()) return {};
  return packs_[pack].paths[item];
}

HostFilePlatform::HostFilePlatform(std::string root, std::string private_parent)
    : files_(std::move(root)),
      packs_(std::make_unique<HostPacks>(files_, std::move(private_parent))) {}

HostFilePlatform::~HostFilePlatform() = default;

NamedThing HostFilePlatform::WhatIsNamed(std::string_view path) {
  return packs_->WhatIsNamed(path);
}

DosError HostFilePlatform::ListPack(std::string_view path, PackListing& listing,
                                    std::size_t& pack) {
  return Leave(packs_->List(path, listing, pack));
}

DosError HostFilePlatform::StartFolderListing(std::string_view path,
                                              std::unique_ptr<PackWalk>& walk, std::size_t& pack) {
  return Leave(packs_->StartFolder(path, walk, pack));
}

void HostFilePlatform::FinishFolderListing(std::size_t pack, const PackListing& listing) {
  packs_->FinishFolder(pack, listing);
}

bool HostFilePlatform::StartQuietThread(std::jthread& thread,
                                        std::function<void(std::stop_token)> work) {
  sigset_t all, before;
  ::sigfillset(&all);
  if (::pthread_sigmask(SIG_BLOCK, &all, &before) != 0) return false;
  bool started = true;
  try {
    thread = std::jthread(std::move(work));  // with the mask of the thread that makes it
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void HostFilePlatform::PassedOverUnreadable(std::size_t pack, std::size_t item) {
  packs_->PassedOverUnreadable(pack, item);
}

bool HostFilePlatform::PackItemOpens(std::size_t pack, std::size_t item) {
  return packs_->Opens(pack, item);
}

TakeOutFault HostFilePlatform::TakeOutPicture(std::size_t pack, std::size_t item,
                                              std::string& dos_name) {
  std::string host_path;
  const TakeOutFault fault = packs_->TakeOut(pack, item, host_path, dos_name);
  if (fault != TakeOutFault::kNone) return fault;
  // Text art with LF line ends is drawn as with --lf, unless --lf or --no-lf says otherwise.
  std::vector<std::uint8_t> start(kPictureLookBytes);
  std::size_t got = 0;
  if (host_path.empty()) {  // typed in place: its first bytes have been read
    const std::vector<std::uint8_t>* head = packs_->HeadInPlace(dos_name);
    if (head != nullptr) start = *head;
    got = start.size();
  }
  UniqueFd fd(host_path.empty() ? -1
                                : ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  while (fd.valid() && got < start.size()) {
    const ssize_t n =
        RetryOnEintr([&] { return ::read(fd.get(), start.data() + got, start.size() - got); });
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  start.resize(got);
  const ViewOptions& options = TheViewOptions;
  dos_console_.set_lf_new_line(PackPictureLfNewLine(
      start, options.lf_chosen ? std::optional<bool>(options.lf_new_line) : std::nullopt));
  return TakeOutFault::kNone;
}

}  // namespace korvelan
