// Packs on the host: folders walked with *at() calls that never follow a link to a folder,
// and archives read with libarchive, only its ZIP, 7z, RAR, LHA and TAR readers (plain, gzip,
// bzip2, xz) enabled. An archive entry's own name is never used to make a file: a picture is
// taken out, when it is about to be shown, into the private folder under a name of the
// viewer's own, within the limits of art/pack_item.h. Where the viewer's own TYPE types it,
// a picture is fed from the archive itself instead, within the same limits, and nothing is
// written anywhere.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "art/pack_item.h"
#include "platform/host/builtin_type.h"
#include "platform/host/host_files.h"
#include "platform/host/private_folder.h"

struct archive;
struct archive_entry;

namespace korvelan {

class HostPacks {
 public:
  // `private_parent`: where the private folder is made (empty: the system's temporary folder).
  explicit HostPacks(HostFiles& files, std::string private_parent = {});
  ~HostPacks();
  HostPacks(const HostPacks&) = delete;
  HostPacks& operator=(const HostPacks&) = delete;

  NamedThing WhatIsNamed(std::string_view dos_path);
  DosError List(std::string_view dos_path, PackListing& listing, std::size_t& pack);
  // The same for a folder, in steps: `walk` lists it (from any one thread at a time), and
  // its pictures can be taken out once FinishFolder has the listing.
  DosError StartFolder(std::string_view dos_path, std::unique_ptr<PackWalk>& walk,
                       std::size_t& pack);
  void FinishFolder(std::size_t pack, const PackListing& listing);
  // The picture's host file in `host_path` and its DOS name in `dos_name`. A picture that is
  // typed in place gets no file: `host_path` is empty, `dos_name` a name that only
  // TypeInPlace knows (the entry's number below the archive, where no file can be).
  TakeOutFault TakeOut(std::size_t pack, std::size_t item, std::string& host_path,
                       std::string& dos_name);

  // Whether a picture of an archive is to be typed from the archive itself (asked each time
  // one is taken out); unset, every picture is taken out into the private folder.
  void SetTypeInPlace(std::function<bool()> wanted) { in_place_wanted_ = std::move(wanted); }
  // The source of the picture that TakeOut prepared under `dos_name`, to be read once; null
  // for any other name.
  std::unique_ptr<TypeSource> TypeInPlace(std::string_view dos_name);
  // The first bytes of that picture (up to kPictureLookBytes); null for any other name.
  const std::vector<std::uint8_t>* HeadInPlace(std::string_view dos_name) const;

  // The show passed over an entry it could not read (encrypted, or damaged).
  void PassedOverUnreadable(std::size_t pack, std::size_t item);
  // Whether the item's file opens for reading (an archive's entry: true; it is read later).
  bool Opens(std::size_t pack, std::size_t item) const;
  // For the user once the show is over: each archive with entries that could not be read,
  // and each folder with items the user may not read, and how many; one line each, the
  // pack's name escaped.
  std::vector<std::string> UnreadableNotices() const;

  // The item's path as the pack lists it ("/" between its components; for a picture named
  // alone, its file name); empty for an item that is not there.
  std::string PathInPack(std::size_t pack, std::size_t item) const;

  // True when a host file is a regular file that an enabled archive reader recognises.
  // libarchive is loaded and asked only about a file that MayBeArchive passes.
  static bool IsArchive(const std::string& host_path);
  // False when no enabled archive reader could take a file that begins with `head` (its first
  // 512 bytes, or all of a shorter file) and ends with `tail` (its last 66 KiB, or all of
  // it): the checks each reader makes first, widened where working them out exactly is not
  // worth it. True says only that the readers must be asked.
  static bool MayBeArchive(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);
  // What the enabled readers say of a file, asked without MayBeArchive.
  static bool ReadersTake(const std::string& host_path);

 private:
  struct Pack {
    enum class Kind : std::uint8_t { kPicture, kFolder, kArchive } kind;
    std::string host_path;             // the picture, folder or archive
    std::vector<std::string> paths;    // each item's path, as listed
    std::vector<std::string> taken;    // the host file each item was taken out into
    std::vector<bool> counted;         // the item's bytes count toward kMaxPackBytes already
    std::set<std::size_t> unreadable;  // items passed over as encrypted, damaged or unreadable
    bool damaged = false;              // the listing stopped at damaged data
  };
  // A picture about to be typed from its archive: the reader stands in its data, past `head`.
  struct Prepared {
    std::size_t pack = 0, item = 0;
    std::string dos_name;
    std::vector<std::uint8_t> head;
    bool whole = false;          // head holds all of the entry's data
    std::int64_t raw_start = 0;  // the archive's bytes read when the entry's data began
    std::uint64_t size = 0;      // the entry's size, where the archive says it
    bool size_known = false;
    std::uint64_t generation = 0;  // of the reader it stands in
  };
  class EntrySource;
  struct ReaderCloser {
    void operator()(archive* a) const;
  };
  using Reader = std::unique_ptr<archive, ReaderCloser>;

  // The pack that `dos_path` names, with its whole host path; its kind is left to the caller.
  DosError FindPack(std::string_view dos_path, Pack& p, std::string& host, struct stat& st) const;
  std::size_t AddPack(Pack p, const PackListing& listing);
  static void TakeItems(Pack& p, const PackListing& listing);  // the paths of its items
  DosError StartFolderAt(Pack p, const std::string& host, std::unique_ptr<PackWalk>& walk,
                         std::size_t& pack);
  static Reader OpenReader(const std::string& host_path);
  static bool MayBeArchiveFile(const std::string& host_path, std::uint64_t size);
  TakeOutFault TakeOutOfArchive(std::size_t pack, std::size_t item, std::string& host_path);
  // Moves the reader to the start of the item's data; the entry's header in `entry`.
  TakeOutFault SeekEntry(std::size_t pack, std::size_t item, archive_entry*& entry);
  TakeOutFault PrepareInPlace(std::size_t pack, std::size_t item, const std::string& dos_name);
  // Reads on in the entry the reader stands in, `written` bytes of it read so far; a fault
  // stops it (and leaves the reader to be opened again).
  TakeOutFault ReadEntry(const Prepared& entry, std::span<std::uint8_t> out, std::uint64_t& written,
                         std::size_t& got);
  void DropPrepared();
  void EntryDone(const Prepared& entry, std::uint64_t written, bool at_end, TakeOutFault fault);
  TakeOutFault CopyIntoFolder(const std::string& source, std::string& host_path);
  std::string DosNameOf(const std::string& host_path) const;
  bool Typeable(const std::string& host_path) const;

  HostFiles& files_;
  PrivateFolder folder_;
  std::vector<Pack> packs_;
  std::uint64_t bytes_taken_ = 0;
  // The archive read last, kept open at `next_header_` so that a show that goes forward
  // reads a stream archive once.
  Reader reader_;
  std::size_t reader_pack_ = 0;
  std::size_t next_header_ = 0;
  std::function<bool()> in_place_wanted_;
  std::unique_ptr<Prepared> prepared_;
  std::uint64_t reader_generation_ = 0;  // one more each time reader_ is opened
};

}  // namespace korvelan
