#include "app/settings.h"

namespace korvelan {

Settings TheSettings;

std::string StartDirectoryPath() {
  return TheSettings.StartDirectoryPath.empty() ? TheSettings.StartDirectory.str()
                                                : TheSettings.StartDirectoryPath;
}

}  // namespace korvelan
