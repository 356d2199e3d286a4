// ProgressLine: "packed 1.2 GiB of 3.4 GiB (35%), 85.3 MiB/s, 0:27 left" or
// "extracted 1.2 GiB, 35% of the archive read, 85.3 MiB/s, 0:27 left" on
// standard error, redrawn in place, only when standard error is a terminal
// and the job has run longer than a moment; never into a pipe or a file.
// It also prints the names of the entries (-v) and the job's problems as
// they happen, the line cleared first, so that names and problems come in
// the job's order and none waits for the end of a long run.
//
// Packing learns its total from PackTotalWalk (pack_total_walk.h), which
// looks the sizes up on a thread of its own while the packing has already
// begun: until the walk ends the line shows the bytes packed alone. The
// time left is the windows' estimate (time_left.h), in the same words.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "job.h"
#include "time_left.h"

namespace qvn::cli {

class ProgressLine final : public JobObserver {
 public:
  using Display = std::function<std::string(const std::string&)>;
  using IssuePrinter = std::function<void(const PathIssue&)>;
  // `verb` is "packed" or "extracted". When `names_to` is set, each entry's
  // path is printed there, as `display` shows it.
  ProgressLine(const char* verb, bool enabled, std::FILE* names_to, Display display = {});
  ~ProgressLine() override;

  // While extracting: the archive file's size, so that the line shows the
  // share of it read; 0 when not known.
  void SetArchiveSize(std::uint64_t archive_size) { archive_size_ = archive_size; }
  // While packing: the file data the whole job will store, so that the line
  // shows the share of it done. May be called from any thread.
  void SetTotal(std::uint64_t total) {
    total_.store(total, std::memory_order_relaxed);
    total_known_.store(true, std::memory_order_release);
  }

  // Each issue of the job is handed to `print` as it happens.
  void PrintIssuesWith(IssuePrinter print) { print_issue_ = std::move(print); }

  void OnEntry(const std::string& path, bool is_folder) override;
  void OnIssue(const PathIssue& issue) override;
  void OnData(std::uint64_t bytes) override;
  void OnArchiveRead(std::uint64_t bytes) override;
  // Clears the line, so that messages after it start at the left edge.
  void Clear();

 private:
  // Redraws the line when it is enabled, past its quiet start and not drawn a moment ago.
  void Draw();

  const char* verb_;
  bool enabled_;
  std::FILE* names_to_;
  Display display_;
  IssuePrinter print_issue_;
  bool drawn_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t archive_read_ = 0;
  std::uint64_t archive_size_ = 0;
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> total_known_{false};
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  TimeLeftEstimate time_left_;
};

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();
// Whether standard output is a terminal.
bool StandardOutputIsTerminal();
// Whether standard input is a terminal.
bool StandardInputIsTerminal();

}  // namespace qvn::cli
