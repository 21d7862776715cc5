// The slide show's state as the program starts with it: default settings, an empty playlist
// with no current entry, and no limit on the entries' heap but the machine's.
#include "app/player.h"
#include "app/playlist.h"
#include "app/settings.h"
#include "support/clean_program.h"

namespace korvelan::testing {
namespace {

const ProgramStateReset kAppReset([] {
  TheSettings = Settings{};
  ClearPlaylist(ThePlaylist);
  CurrentEntry = nullptr;
  SetEntryHeapLimit(0);
});

}  // namespace
}  // namespace korvelan::testing
