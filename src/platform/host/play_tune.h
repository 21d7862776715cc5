// korvelan --play-tune TUNE: one music string played and done, through the interpreter and
// the sound of music inside pictures. On a Linux virtual console it sounds the speaker; on
// any other terminal (and on the pseudo-terminal a show gives a .MXE program) it feeds a
// sound player, or with --music-wav writes the tune into a WAV file.
#pragma once

#include <string>

namespace korvelan {

// Plays `tune` to its end, or until SIGINT, SIGTERM or SIGHUP; all sound stops either way.
// Returns the exit code: 0 when the whole tune played, 1 when part of it could not be read
// or there was no way to sound it (`message` says why).
int PlayTune(const std::string& tune, const std::string& wav_path, std::string& message);

}  // namespace korvelan
