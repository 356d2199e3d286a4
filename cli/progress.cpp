/*
 * Keeps one status line on standard error and stops other output from running into it. The job's
 * callbacks add to the byte counters and call Draw, which decides by the clock whether to print.
 * drawn_ records that a line stands there, so that Clear erases it before a name or an issue is
 * printed, and on destruction.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "exit_status.h"
#include "progress_text.h"
#include "platform/file_system.h"
#include "amounts.h"
#include "report.h"

#ifdef _WIN32
#include <io.h>
#define QVN_ISATTY _isatty
#define QVN_FILENO _fileno
#else
#include <unistd.h>
#define QVN_ISATTY isatty
#define QVN_FILENO fileno
#endif

namespace qvn::cli {
namespace {
constexpr auto kQuietStart = std::chrono::milliseconds(700);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
}  // namespace

bool StandardErrorIsTerminal() { return QVN_ISATTY(QVN_FILENO(stderr)) != 0; }
bool StandardOutputIsTerminal() { return QVN_ISATTY(QVN_FILENO(stdout)) != 0; }
bool StandardInputIsTerminal() { return QVN_ISATTY(QVN_FILENO(stdin)) != 0; }

ProgressLine::ProgressLine(const char* verb, bool enabled, std::FILE* names_to, Display display)
    : verb_(verb),
      enabled_(enabled),
      names_to_(names_to),
      display_(std::move(display)),
      start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::OnEntry(const std::string& path, bool is_folder) {
  if (names_to_ != nullptr) {
    Clear();
    const std::string shown = Printable(display_ ? display_(path) : path);
    std::fprintf(names_to_, "%s%s\n", shown.c_str(), is_folder ? std::string(1, HostSeparator()).c_str() : "");
  }
  // After Clear the line comes back only once the redraw interval has passed, so a fast run of
  // names is not broken up by redraws.
  Draw();
}

void ProgressLine::OnIssue(const PathIssue& issue) {
  if (!print_issue_) return;
  Clear();
  // The names printed so far come first, where both go to one file.
  if (names_to_ != nullptr) std::fflush(names_to_);
  print_issue_(issue);
}

void ProgressLine::OnData(std::uint64_t bytes) {
  bytes_ += bytes;
  Draw();
}

void ProgressLine::OnArchiveRead(std::uint64_t bytes) {
  archive_read_ += bytes;
  Draw();
}

void ProgressLine::Draw() {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuietStart || now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // An average over the whole run, quiet start included, not the speed of the moment.
  const auto rate = static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(bytes_) / seconds : 0);
  // How far the work has come, in bytes of a known whole: the data of a
  // pack, or the archive file of an extraction.
  std::uint64_t done = 0, whole = 0;
  std::string line = std::string(verb_) + " " + HumanBytes(bytes_);
  // Pairs with the release store in SetTotal: once the flag is seen, the relaxed load of total_
  // below gives the value stored before it.
  if (total_known_.load(std::memory_order_acquire)) {
    // Files that grew while packed can take the bytes past the total.
    done = bytes_;
    // With a total of 100 and 120 bytes packed, whole becomes 120 and the line says 100%, not
    // 120%.
    whole = std::max(total_.load(std::memory_order_relaxed), bytes_);
    // A job with no data has a whole of 0 and shows 100% instead of dividing by zero.
    const int percent = whole > 0 ? static_cast<int>(static_cast<double>(done) / static_cast<double>(whole) * 100) : 100;
    line += " of " + HumanBytes(whole) + " (" + std::to_string(percent) + "%)";
  } else if (archive_size_ > 0) {
    done = std::min(archive_read_, archive_size_);
    whole = archive_size_;
    line += ", " + std::to_string(static_cast<int>(static_cast<double>(done) / static_cast<double>(whole) * 100)) +
            "% of the archive read";
  }
  line += ", " + HumanBytes(rate) + "/s";
  if (const auto left = time_left_.Sample(done, whole, now)) line += ", " + TimeLeftInLine(*left);
  // The carriage return goes to the left edge and the escape sequence erases the rest, so a
  // shorter line leaves no tail of a longer one.
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace qvn::cli
