// Real archives for the tests, written by libarchive: entries of any name (the hostile ones
// included), links, encrypted and huge zero-filled entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvelan::testing {

struct MadeEntry {
  enum class Kind { kFile, kDirectory, kSymlink, kHardlink } kind = Kind::kFile;
  std::string name;
  std::string data;
  std::uint64_t zeros = 0;  // instead of `data`: this many zero bytes, written in pieces
  std::string target;       // of a link
};

struct ArchiveForm {
  std::string format = "zip";  // "zip", "7zip", "ustar", "pax"
  std::string filter;          // "", "gzip", "bzip2", "xz"
  std::string options;         // libarchive's writer options ("zip:compression=deflate")
  std::string passphrase;      // encrypts the entries (with "zip:encryption=...")
  bool utf8_names = false;     // written in a UTF-8 locale: names stored as UTF-8 (UTF-16 in a 7z)
};

inline MadeEntry FileEntry(std::string name, std::string data) {
  MadeEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}
inline MadeEntry ZerosEntry(std::string name, std::uint64_t zeros) {
  MadeEntry e;
  e.name = std::move(name);
  e.zeros = zeros;
  return e;
}
inline MadeEntry DirEntry(std::string name) {
  MadeEntry e;
  e.kind = MadeEntry::Kind::kDirectory;
  e.name = std::move(name);
  return e;
}
inline MadeEntry LinkEntry(MadeEntry::Kind kind, std::string name, std::string target) {
  MadeEntry e;
  e.kind = kind;
  e.name = std::move(name);
  e.target = std::move(target);
  return e;
}
inline ArchiveForm Form(std::string format, std::string filter = {}, std::string options = {},
                        std::string passphrase = {}) {
  ArchiveForm f;
  f.format = std::move(format);
  f.filter = std::move(filter);
  f.options = std::move(options);
  f.passphrase = std::move(passphrase);
  return f;
}

// Writes the archive; false (with the reason in `error`) when libarchive refuses.
bool MakeArchive(const std::string& path, const ArchiveForm& form,
                 const std::vector<MadeEntry>& entries, std::string* error = nullptr);

}  // namespace korvelan::testing
