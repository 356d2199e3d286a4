#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "exit_status.h"
#include "pack/total_size.h"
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

std::string TimeLeft(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::max(0.0, seconds) + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(whole / 60), static_cast<unsigned>(whole % 60));
  }
  return text;
}

PackTotalWalk::PackTotalWalk(std::vector<std::string> items, const PackOptions& options, ProgressLine& progress)
    : options_(options) {
  options_.observer = nullptr;
  options_.cancel = &stop_;
  try {
    thread_ = std::thread([this, items = std::move(items), &progress] {
      const std::uint64_t total = TotalFileBytes(items, options_);
      if (!stop_.requested()) progress.SetTotal(total);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the line goes without a total.
  }
}

PackTotalWalk::~PackTotalWalk() {
  stop_.Request();
  if (thread_.joinable()) thread_.join();
}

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
  const auto rate = static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(bytes_) / seconds : 0);
  // The share of the work done, 0 to 1, when the work is known.
  double done = -1;
  std::string line = std::string(verb_) + " " + HumanBytes(bytes_);
  if (total_known_.load(std::memory_order_acquire)) {
    // Files that grew while packed can take the bytes past the total.
    const std::uint64_t total = std::max(total_.load(std::memory_order_relaxed), bytes_);
    done = total > 0 ? static_cast<double>(bytes_) / static_cast<double>(total) : 1;
    line += " of " + HumanBytes(total) + " (" + std::to_string(static_cast<int>(done * 100)) + "%)";
  } else if (archive_size_ > 0) {
    done = std::min(1.0, static_cast<double>(archive_read_) / static_cast<double>(archive_size_));
    line += ", " + std::to_string(static_cast<int>(done * 100)) + "% of the archive read";
  }
  line += ", " + HumanBytes(rate) + "/s";
  if (done > 0) line += ", " + TimeLeft(seconds * (1 - done) / done) + " left";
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
