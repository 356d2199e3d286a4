#include "platform/folder_with_parents.h"

namespace qvn {

IoStatus CreateFolderWithParents(FileSystem& file_system, const std::string& folder) {
  PathInfo info;
  IoStatus status = file_system.LookUp(folder, info);
  if (status.ok()) {
    return info.kind == EntryKind::kFolder ? IoStatus::Ok() : IoStatus::Error(IoErrorKind::kNotAFolder, "not a folder");
  }
  if (status.kind != IoErrorKind::kNotFound) return status;
  if (const std::string parent = HostParentFolder(folder); parent != folder) {
    if (status = CreateFolderWithParents(file_system, parent); !status.ok()) return status;
  }
  status = file_system.CreateFolder(folder);
  // Another process may have made it between the look-up and here.
  return status.kind == IoErrorKind::kAlreadyExists ? IoStatus::Ok() : status;
}

}  // namespace qvn
