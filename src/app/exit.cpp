#include "app/exit.h"

#include <string>

#include "app/packs.h"
#include "app/settings.h"
#include "platform/dos_path.h"
#include "platform/platform.h"

namespace korvelan {

void ExitProgram() {
  StopPackListing();  // no listing outlives the show
  Platform& dos = Dos();
  const std::string start = StartDirectoryPath();
  const DrivePart part = SplitDrive(start);
  if (part.drive != '\0') dos.ChangeDrive(part.drive);
  dos.ChangeDirectory(start);
  dos.IoResult();
  dos.Exit(0);
}

}  // namespace korvelan
