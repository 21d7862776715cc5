// The viewer's private folder: where pictures are taken out of a pack to be typed. Mode 0700,
// under a name of the viewer's prefix, locked (flock) for as long as the viewer lives, and
// removed on every way out: the normal exit, and a fatal signal (RemoveNow is safe in a
// signal handler). A folder left by a viewer that was killed outright is removed by a later
// one, only when its lock can be taken.
#pragma once

#include <cstddef>
#include <string>

namespace korvelan {

class PrivateFolder {
 public:
  // `parent`: the host folder to make it in (empty: $TMPDIR when it names a folder, else /tmp).
  explicit PrivateFolder(std::string parent = {});
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes the folder on first use (removing stale ones first); false when it cannot be made.
  bool Ready();
  // A new file in the folder, created for writing (mode 0600); -1 when it fails. `name` gets
  // its own name ("0001.ANS"), `host_path` its whole path.
  int CreateFile(std::string& host_path);
  // Removes a file made by CreateFile (one that could not be finished).
  void Remove(const std::string& host_path);
  const std::string& path() const { return path_; }

  // Removes the folder of the living viewer and every file made in it. Only unlink, rmdir and
  // plain memory: a signal handler calls it.
  static void RemoveNow();

  // The prefix of the folders' names.
  static constexpr char kPrefix[] = "korvelan-pack-";
  // Removes each folder in `parent` of the prefix, owned by this user, of mode 0700, whose lock
  // can be taken (its viewer is gone), with the files in it of the viewer's own names.
  static std::size_t RemoveStale(const std::string& parent);
  // A file's name in the folder: "0001.ANS" for the first.
  static std::string FileName(std::size_t number);

 private:
  std::string parent_;
  std::string path_;
};

}  // namespace korvelan
