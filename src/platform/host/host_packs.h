// Packs on the host: folders walked with *at() calls that never follow a link to a folder,
// and archives read with libarchive, only its ZIP, 7z, RAR, LHA and TAR readers (plain, gzip,
// bzip2, xz) enabled. An archive entry's own name is never used to make a file: a picture is
// taken out, when it is about to be shown, into the private folder under a name of the
// viewer's own, within the limits of art/pack_item.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "art/pack_item.h"
#include "platform/host/host_files.h"
#include "platform/host/private_folder.h"

struct archive;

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
  // The picture's host file in `host_path` and its DOS name in `dos_name`.
  TakeOutFault TakeOut(std::size_t pack, std::size_t item, std::string& host_path,
                       std::string& dos_name);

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
    std::string host_path;           // the picture, folder or archive
    std::vector<std::string> paths;  // each item's path, as listed
    std::vector<std::string> taken;  // the host file each item was taken out into
  };
  struct ReaderCloser {
    void operator()(archive* a) const;
  };
  using Reader = std::unique_ptr<archive, ReaderCloser>;

  static Reader OpenReader(const std::string& host_path);
  static bool MayBeArchiveFile(const std::string& host_path, std::uint64_t size);
  TakeOutFault TakeOutOfArchive(std::size_t pack, std::size_t item, std::string& host_path);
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
};

}  // namespace korvelan
