// The show's common way out, taken by ESC during the show, the end prompt and a hangup.
#pragma once

namespace korvelan {

// Back to the drive and directory the viewer started in, then exit code 0.
[[noreturn]] void ExitProgram();

}  // namespace korvelan
