// ProgressLine: "packed 1.2 GiB, 85.3 MiB/s" on standard error, redrawn in
// place, only when standard error is a terminal and the job has run longer
// than a moment; never into a pipe or a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "job.h"

namespace qvn::cli {

class ProgressLine final : public JobObserver {
 public:
  using Display = std::function<std::string(const std::string&)>;
  // `verb` is "packed" or "extracted". When `names_to` is set, each entry's
  // path is printed there, as `display` shows it.
  ProgressLine(const char* verb, bool enabled, std::FILE* names_to, Display display = {});
  ~ProgressLine() override;

  // While extracting: the archive file's size, so that the line shows the
  // share of it read; 0 when not known.
  void SetArchiveSize(std::uint64_t archive_size) { archive_size_ = archive_size; }

  void OnEntry(const std::string& path, bool is_folder) override;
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
  bool drawn_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t archive_read_ = 0;
  std::uint64_t archive_size_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();
// Whether standard output is a terminal.
bool StandardOutputIsTerminal();
// Whether standard input is a terminal.
bool StandardInputIsTerminal();

}  // namespace qvn::cli
