#include "app/export_show.h"

#include <string>
#include <string_view>

#include "app/player.h"
#include "app/playlist.h"
#include "platform/platform.h"
#include "runner/runner.h"
#include "text/strutil.h"

namespace korvelan {

ShowLoad ExportShow(ExportTally& tally) {
  Platform& dos = Dos();
  dos.console().SetTextAttr(7);
  dos.console().ClearWindow();
  RememberStartDirectory();
  const ShowLoad load = LoadShow();
  if (load != ShowLoad::kLoaded) return load;
  // Once through the list, as a show without /C plays it.
  for (SlideEntry* entry = ThePlaylist.Head; entry != nullptr; entry = entry->Next) {
    CurrentEntry = entry;
    if (entry->Pack >= 0) {  // a pack's picture: taken out, then typed as any picture
      std::string file;
      if (dos.TakeOutPicture(static_cast<std::size_t>(entry->Pack), entry->Item, file) !=
          TakeOutFault::kNone) {
        ++tally.missing;
        continue;
      }
      ++tally.pictures;
      dos.PictureStarts(file);
      RunProgram("TYPE " + file, true, nullptr);
      dos.PauseAfterPicture(TheSettings.SlideDelayMs);
      continue;
    }
    const std::string_view text = entry->Text.view();
    if (text.find("DELAY") != std::string_view::npos) {
      ApplyDelayLine(text);
      continue;
    }
    const std::string_view name = entry->Name();
    if (!FileExists(name)) {
      ++tally.missing;
      continue;
    }
    if (name.find(".MXE") != std::string_view::npos) {
      ++tally.programs_not_run;
      continue;
    }
    ++tally.pictures;
    dos.PictureStarts(name);
    std::string command("TYPE ");
    command += name;
    RunProgram(command, true, nullptr);
    dos.PauseAfterPicture(TheSettings.SlideDelayMs);
  }
  CurrentEntry = nullptr;
  return ShowLoad::kLoaded;
}

}  // namespace korvelan
