#include "pack_with_progress.h"

#include "pack/total_size.h"

namespace qvn {

PackReport PackWithProgress(const PackFunction& pack, const std::vector<std::string>& items,
                            const std::string& archive_path, const CancelFlag& cancel, JobProgress& progress,
                            bool keep_attributes) {
  PackOptions options;
  options.attributes = keep_attributes;
  options.cancel = &cancel;
  progress.SetTotal(TotalFileBytes(items, options));
  options.observer = &progress;
  return pack(items, archive_path, options);
}

}  // namespace qvn
