// What the front ends say: the one rule by which a name or any text that
// came from a user or an archive is made safe to show.
//
// A name can hold anything but NUL. Shown raw, its control characters move
// the cursor, rewrite or hide the line they are on, set the window title or
// the clipboard (the C0 and C1 controls, DEL), and the bidirectional
// controls reorder what follows them so that "txt.exe" reads as "exe.txt".
// Others show as nothing, so that two different names look alike: the
// zero width space, the soft hyphen, the byte order mark, the direction
// marks, the tag characters (U+E0000 to U+E007F). The line and paragraph
// separators (U+2028, U+2029) break the line in a window. Printable keeps
// valid UTF-8 as it is and writes each byte of such a character, and each
// byte that is not valid UTF-8, as \xHH.
//
// The form reads back to the exact bytes: "\xHH" is the byte HH, "\\" is
// one backslash, and any other backslash is itself. A backslash is written
// doubled only where it would otherwise start one of those two forms, that
// is before an "x" or before another backslash (an escape included), so
// that the separators of a Windows path stay single.
#pragma once

#include <string>
#include <string_view>

namespace qvn {

// `text` as it may be shown on a terminal or in a window: the characters
// that control the display escaped as \xHH, backslashes doubled where they
// would read as an escape. Never fails (beyond memory).
std::string Printable(std::string_view text);

}  // namespace qvn
