// Text and paths for the Win32 wide ("W") calls; Windows builds only.
//
// Inside the Windows build every host path and every message is UTF-8, and
// the system's wide calls take UTF-16: these functions are the one place
// where one becomes the other, for the engine and the programs alike. They
// use the generalized UTF-8 that also carries an unpaired surrogate (WTF-8),
// because NTFS names may hold one: a name that comes out of a listing goes
// back into a look-up unchanged. A byte that does not belong to a UTF-8
// sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace qvn {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// What GetFullPathNameW makes of `path`: absolute against the current
// folder, in the system's legacy rules (which drop trailing dots and spaces
// and name devices); `path` itself when that fails.
std::wstring FullPathName(const std::wstring& path);

// `host_path` as the wide file calls take it without the MAX_PATH limit:
// the extended form (\\?\C:\..., \\?\UNC\server\share\...), made absolute
// against the current folder, separators as backslashes, "." and ".."
// resolved by name; every other component is then taken literally, trailing
// dots and spaces included. A path already in the extended or device form
// (\\?\..., \\.\...) is kept as given, and one whose last component the
// system takes for a DOS device name (NUL, CON, before Windows 11 COM1.txt)
// names that device (\\.\NUL), as the 8-bit calls had it.
std::wstring ExtendedWidePath(std::string_view host_path);

}  // namespace qvn
