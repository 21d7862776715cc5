// The lines the viewer draws itself: the title bar on row 1, the status line and the
// any-key prompt on row 25. None moves the cursor, scrolls, or clears past its own width.
#pragma once

#include <string_view>

namespace korvelan {

void AnyKeyPrompt(std::string_view message, bool withBeep);
void StatusLine(std::string_view message);
void DrawTitleBar(std::string_view name);

inline constexpr std::string_view kStartPrompt =
    "Press ~ENTER~ To Begin Slides ..... Press ~SPACEBAR~ to Pause ANSI Slides ..";
// The arrows are the PC characters 19h, 1Ah (down, right) and 18h, 1Bh (up, left).
inline constexpr std::string_view kPausePrompt =
    "~Spacebar~ - Auto   ~\x19\x1a~ - Forward ~\x18\x1b~ - Backward";
inline constexpr std::string_view kNotFoundMessage = " ~ERROR~ : Can Not Find The File - ";
inline constexpr std::string_view kNoEntriesMessage = " ~ERROR~ : Can Not Find Any \".ANS\" Files";
inline constexpr std::string_view kEndMessage = "THAT ALL FOLKS";

}  // namespace korvelan
