// A stand-in for the engine's pack and extract jobs that both windows'
// tests use to hold a job mid-run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extract/extractor.h"
#include "job.h"
#include "pack/packer.h"
#include "platform/file_system.h"

namespace qvn::test {

// Stands in for the engine: reports a little progress, then blocks until
// the test lets it go or the job is cancelled, and answers as the engine
// would. Runs on the window's worker thread.
class BlockingEngine {
 public:
  // Puts the stand-in in place of the engine's jobs in a window's
  // `services` (either window's: their job fields share names and types).
  template <class WindowServices>
  void Install(WindowServices& services) {
    services.pack_items = [this](const std::vector<std::string>& items, const std::string&,
                                   const PackOptions& options) {
      options.observer->OnPackItem(0);
      options.observer->OnData(pack_bytes);
      PackReport report;
      report.cancelled = Block(*options.cancel);
      report.written = !report.cancelled;
      packed_items = items;
      return report;
    };
    services.extract_archive_from = [this](ReadableFile& archive, const std::string& folder,
                                             std::unique_ptr<Folder>, const ExtractOptions& options) {
      std::vector<std::uint8_t> buffer(extract_reads);
      std::size_t count = 0;
      archive.Read(buffer, count);
      // As the engine's reader does, for every read of the archive file.
      if (options.observer) options.observer->OnArchiveRead(count);
      ExtractReport report;
      report.opened = true;
      report.files = 312;
      if (Block(*options.cancel)) report.read.kind = ReadOutcome::Kind::kCancelled;
      extract_folder = folder;
      return report;
    };
  }

  // Waits until the stand-in blocks; false if it never does.
  bool WaitUntilBlocked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return blocked_; });
  }

  // Blocks as the stand-in's jobs do, for a test's own stand-in: until
  // released or cancelled; returns whether cancelled.
  bool BlockFor(const CancelFlag& cancel) { return Block(cancel); }

  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::uint64_t pack_bytes = 0;
  std::size_t extract_reads = 0;
  // What the last job was given, written on the worker before it returns.
  std::vector<std::string> packed_items;
  std::string extract_folder;

 private:
  // Blocks until released or cancelled; returns whether cancelled.
  bool Block(const CancelFlag& cancel) {
    std::unique_lock lock(mutex_);
    blocked_ = true;
    changed_.notify_all();
    while (!released_ && !cancel.requested()) changed_.wait_for(lock, std::chrono::milliseconds(5));
    blocked_ = false;
    return !released_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ = false;
  bool released_ = false;
};

}  // namespace qvn::test
