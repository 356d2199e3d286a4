// What a pack or an extract job tells its caller while it runs, and how a
// caller stops it.
//
// Both jobs take the same JobOptions: the file system to use, one observer
// for their events and one cancel flag. The command-line tool's progress
// line and the window's worker thread are two users of this one pair. The
// observer is called on the job's own thread; the cancel flag may be set
// from any thread, and the job looks at it at block and record boundaries,
// so it stops within one block's worth of work.
//
// A job's threads follow one policy (start_threads.h): each pool, the
// packer's readers and compressors and the extractor's writers, starts as
// many threads as it asks for or as the system grants, and runs with those;
// only a pool that gets none fails the job, the packer with the archive's
// write failure and the extractor by throwing std::system_error. Nothing
// leaves a pool's thread by an exception: memory that runs out there
// becomes an issue on the file it was for, or the job's failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "report.h"

namespace qvn {

// Set once, from any thread, to ask a running job to stop.
class CancelFlag {
 public:
  void Request() { requested_.store(true, std::memory_order_relaxed); }
  bool requested() const { return requested_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_{false};
};

// A job's events; every method does nothing unless overridden.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  // Packing: item `index` (zero-based) of the item list is about to be packed.
  virtual void OnPackItem(std::uint32_t index) { (void)index; }
  // A record is about to be written or extracted for `path`: a host path
  // when packing, relative to the extraction folder when extracting.
  virtual void OnEntry(const std::string& path, bool is_folder) { (void)path, (void)is_folder; }
  // `bytes` more bytes of file data have been stored or extracted.
  virtual void OnData(std::uint64_t bytes) { (void)bytes; }
  // `issue` has just happened; the job's report counts it and keeps only
  // the first few (report.h), so a caller that shows every one shows it
  // here. Issues come in the order of the report: walk order when packing,
  // stream order when extracting, whatever the number of threads.
  virtual void OnIssue(const PathIssue& issue) { (void)issue; }
  // Reading an archive: `bytes` more bytes of the archive file itself have
  // been read, the measure of how far a read has come.
  virtual void OnArchiveRead(std::uint64_t bytes) { (void)bytes; }
};

struct JobOptions {
  FileSystem* file_system = nullptr;  // the host's when null
  JobObserver* observer = nullptr;    // none when null
  const CancelFlag* cancel = nullptr;  // never cancelled when null
  // Threads that inflate an archive being read (0: as many as help; 1: the
  // reading thread alone); the bytes read are the same whatever the number.
  unsigned inflating_threads = 0;
};

// The file system a job with `options` works on.
inline FileSystem& FileSystemOf(const JobOptions& options) {
  return options.file_system != nullptr ? *options.file_system : HostFileSystem();
}

// Whether the caller has asked the job with `options` to stop.
inline bool CancelRequested(const JobOptions& options) {
  return options.cancel != nullptr && options.cancel->requested();
}

}  // namespace qvn
