#include "archive_jobs.h"

#include <memory>

#include "pack/total_size.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "shell_services.h"

namespace qvn::shell {
namespace {

// The archive being extracted, counting the bytes read as the job's progress.
class CountedArchive final : public ReadableFile {
 public:
  CountedArchive(ReadableFile& file, JobProgress& progress) : file_(file), progress_(progress) {}
  IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    IoStatus status = file_.Read(buffer, count);
    progress_.AddDone(count);
    return status;
  }
  // The extractor never writes over the archive it reads: it must know it.
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  ReadableFile& file_;
  JobProgress& progress_;
};

}  // namespace

BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path) {
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items](
             const CancelFlag& cancel, JobProgress& progress) {
    PackOptions options;
    options.cancel = &cancel;
    progress.SetTotal(TotalFileBytes(items, options));
    options.observer = &progress;
    return DescribePackProblems(pack(items, archive, options), archive);
  };
}

BackgroundJob::Work ExtractJob(std::string archive_path) {
  return [archive = std::move(archive_path), extract = Services().extract_archive_from](
             const CancelFlag& cancel, JobProgress& progress) {
    const std::string folder = HostParentFolder(archive);
    ExtractReport report;
    std::unique_ptr<ReadableFile> file;
    PathInfo info;
    if (IoStatus status = HostFileSystem().OpenForReading(archive, file, info); !status.ok()) {
      report.open_failure = status;
    } else {
      progress.SetTotal(info.size);
      CountedArchive counted(*file, progress);
      ExtractOptions options;
      options.cancel = &cancel;
      report = extract(counted, folder, options);
    }
    return DescribeExtractProblems(report, archive, folder);
  };
}

}  // namespace qvn::shell
