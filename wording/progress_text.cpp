/*
 * Words the progress of a running job from plain byte counts and seconds; no state is kept between
 * calls. A share is given only where the whole is known and not zero, and an item is shown by its
 * shortened last component.
 */
#include "progress_text.h"

#include <algorithm>

#include "amounts.h"
#include "platform/file_system.h"
#include "printable.h"
#include "shown_path.h"

namespace qvn {
namespace {

// The whole share `done` is of `total`, never over 100.
std::uint64_t Percent(std::uint64_t done, std::uint64_t total) { return done >= total ? 100 : done * 100 / total; }

// The name the item is stored under, its row's last component, as shown.
std::string ItemName(std::string_view row) {
  // Trailing separators go first, so that "docs/" is named "docs", but the root is never eaten
  // into. A row without a base name is shown itself.
  std::size_t end = row.size();
  while (end > HostRootLength(row) && IsHostSeparator(row[end - 1])) --end;
  const std::string base = HostBaseName(row.substr(0, end));
  return Printable(ShortenInMiddle(base.empty() ? row : std::string_view(base), kHintNameChars));
}

}  // namespace

std::string DescribePackProgress(std::string_view item_row, std::uint64_t done, std::uint64_t total,
                                 bool total_known) {
  std::string text = "Packing " + ItemName(item_row);
  if (!total_known) return text + ": " + HumanBytes(done) + " so far";
  // Percent would call an empty total 100 % done, so the name stands alone.
  if (total == 0) return text;
  return text + ": " + HumanBytes(done) + " of " + HumanBytes(total) + " (" + std::to_string(Percent(done, total)) +
         " %)";
}

std::string DescribeExtractProgress(std::uint64_t read, std::uint64_t size) {
  if (size == 0) return "Extracting";
  return "Extracting: " + std::to_string(Percent(read, size)) + " % of the archive read";
}

std::string DescribeReadProgress(std::uint64_t read, std::uint64_t size) {
  if (size == 0) return "Reading";
  return "Reading: " + std::to_string(Percent(read, size)) + " % of the archive read";
}

std::string DescribeTimeLeft(std::uint64_t seconds) {
  // Relies on TimeLeftInLine beginning with "about", whose first letter is replaced in place.
  std::string text = TimeLeftInLine(seconds);
  text[0] = 'A';
  return text;
}

std::string TimeLeftInLine(std::uint64_t seconds) {
  std::string text = "about ";
  // Rounded up to a multiple of 5: 12 s gives 15, 0 s is raised to 5, and 51 to 54 s give 55. From
  // 55 s on minutes are rounded up too, so 61 s is 2 min and 3541 s already "1 h".
  if (seconds < 55) {
    text += std::to_string(std::max<std::uint64_t>(5, (seconds + 4) / 5 * 5));
    text += " s";
  } else if (const std::uint64_t minutes = (seconds + 59) / 60; minutes < 60) {
    text += std::to_string(minutes);
    text += " min";
  } else {
    text += std::to_string(minutes / 60);
    text += " h";
    if (minutes % 60 != 0) {
      text += ' ';
      text += std::to_string(minutes % 60);
      text += " min";
    }
  }
  text += " left";
  return text;
}

}  // namespace qvn
