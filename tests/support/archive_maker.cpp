#include "support/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <memory>
#include <optional>

namespace korvelan::testing {

namespace {

// The thread's locale is C.UTF-8 while it lives, as for a program run in a UTF-8 locale.
class Utf8Thread {
 public:
  Utf8Thread() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (utf8_ != static_cast<locale_t>(0)) before_ = ::uselocale(utf8_);
  }
  ~Utf8Thread() {
    if (utf8_ == static_cast<locale_t>(0)) return;
    ::uselocale(before_);
    ::freelocale(utf8_);
  }
  Utf8Thread(const Utf8Thread&) = delete;
  Utf8Thread& operator=(const Utf8Thread&) = delete;

 private:
  locale_t utf8_;
  locale_t before_ = static_cast<locale_t>(0);
};

}  // namespace

bool MakeArchive(const std::string& path, const ArchiveForm& form,
                 const std::vector<MadeEntry>& entries, std::string* error) {
  std::optional<Utf8Thread> utf8;
  if (form.utf8_names) utf8.emplace();
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
  auto fail = [&]() {
    if (error != nullptr)
      *error = archive_error_string(a.get()) ? archive_error_string(a.get()) : "?";
    return false;
  };
  if (archive_write_set_format_by_name(a.get(), form.format.c_str()) != ARCHIVE_OK) return fail();
  if (!form.filter.empty() &&
      archive_write_add_filter_by_name(a.get(), form.filter.c_str()) != ARCHIVE_OK) {
    return fail();
  }
  if (!form.options.empty() &&
      archive_write_set_options(a.get(), form.options.c_str()) < ARCHIVE_OK) {
    return fail();
  }
  if (!form.passphrase.empty() &&
      archive_write_set_passphrase(a.get(), form.passphrase.c_str()) != ARCHIVE_OK) {
    return fail();
  }
  if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) return fail();
  const std::string zeros(1 << 20, '\0');
  for (const MadeEntry& e : entries) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), 0644);
    switch (e.kind) {
      case MadeEntry::Kind::kFile:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(),
                               static_cast<la_int64_t>(e.zeros != 0 ? e.zeros : e.data.size()));
        break;
      case MadeEntry::Kind::kDirectory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case MadeEntry::Kind::kSymlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.target.c_str());
        break;
      case MadeEntry::Kind::kHardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.target.c_str());
        archive_entry_set_size(entry.get(), 0);
        break;
    }
    if (archive_write_header(a.get(), entry.get()) < ARCHIVE_OK) return fail();
    if (e.kind != MadeEntry::Kind::kFile) continue;
    if (e.zeros != 0) {
      for (std::uint64_t left = e.zeros; left > 0;) {
        const std::size_t piece =
            left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
        if (archive_write_data(a.get(), zeros.data(), piece) < 0) return fail();
        left -= piece;
      }
    } else if (!e.data.empty() && archive_write_data(a.get(), e.data.data(), e.data.size()) < 0) {
      return fail();
    }
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) return fail();
  return true;
}

}  // namespace korvelan::testing
