/*
 * Reads the input in 64 KiB chunks and splits it byte by byte, gathering names in a local vector
 * that is moved into the caller's only after the whole input was read.
 */
#include "name_lists.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qvn::cli {

IoStatus ReadNameList(const std::string& path, char separator, std::vector<std::string>& names) {
  std::unique_ptr<ReadableFile> file;
  if (path == "-") {
    file = StandardInputFile();
  } else {
    PathInfo info;
    if (IoStatus status = HostFileSystem().OpenForReading(path, file, info); !status.ok()) return status;
  }
  std::vector<std::string> read;
  std::string name;
  std::array<std::uint8_t, 64 * 1024> buffer;
  const auto end_name = [&] {
#ifdef _WIN32
    if (separator == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
#endif
    if (!name.empty()) read.push_back(std::move(name));
    // A moved-from string has an unspecified value, so it is cleared before the next name.
    name.clear();
  };
  for (;;) {
    std::size_t count = 0;
    if (IoStatus status = file->Read(buffer, count); !status.ok()) return status;
    if (count == 0) break;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = static_cast<char>(buffer[i]);
      if (c == separator) {
        end_name();
      } else {
        name.push_back(c);
      }
    }
  }
  // The last name may have no separator after it; otherwise the name is empty here and nothing is
  // added.
  end_name();
  names.insert(names.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return IoStatus::Ok();
}

}  // namespace qvn::cli
