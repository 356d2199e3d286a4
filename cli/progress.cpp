#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "exit_status.h"
#include "platform/file_system.h"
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
  Draw();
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
  std::string share;
  if (archive_size_ > 0) {
    share = ", " + std::to_string(std::min<std::uint64_t>(100, archive_read_ * 100 / archive_size_)) +
            "% of the archive read";
  }
  std::fprintf(stderr, "\r\033[K%s %s%s, %s/s", verb_, HumanBytes(bytes_).c_str(), share.c_str(),
               HumanBytes(rate).c_str());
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
