// The show played once for its pictures, without a terminal: no title bar, prompts or keys,
// DELAY lines read but not waited, music programs counted but not run. Each picture is typed
// as in the show; the platform hears when it starts and when it is drawn (PictureStarts,
// PauseAfterPicture), which is where its images are made.
#pragma once

#include <cstdint>

#include "app/startup.h"

namespace korvelan {

struct ExportTally {
  std::int32_t pictures = 0;          // picture entries typed
  std::int32_t programs_not_run = 0;  // .MXE entries passed over
  std::int32_t missing = 0;           // entries naming no file
};

// On the installed platform, from its command line.
ShowLoad ExportShow(ExportTally& tally);

}  // namespace korvelan
