/*
 * Looks up the full path first, climbs towards the root only while names are missing, then creates
 * the missing folders from the top down as the recursion unwinds.
 */
#include "platform/folder_with_parents.h"

namespace qvn {

IoStatus OpenFolderWithParents(FileSystem& file_system, const std::string& folder, std::unique_ptr<Folder>& opened) {
  // "new/folder/" names "new/folder"; a root stays whole.
  std::string path = folder;
  while (path.size() > HostRootLength(path) && path.size() > 1 && IsHostSeparator(path.back())) path.pop_back();
  PathInfo info;
  IoStatus status = file_system.OpenFolder(path, opened, info);
  if (status.kind == IoErrorKind::kNotAFolder) return IoStatus::Error(IoErrorKind::kNotAFolder, "not a folder");
  // Success leaves here too, with `opened` filled by the look-up; only a missing name goes on to
  // be created.
  if (status.kind != IoErrorKind::kNotFound) return status;
  const std::string parent_path = HostParentFolder(path);
  // For "a/b" the parents run "a", then ".", which is its own parent; without this stop a missing
  // "." would recurse forever.
  if (parent_path == path) return status;
  std::unique_ptr<Folder> parent;
  if (status = OpenFolderWithParents(file_system, parent_path, parent); !status.ok()) return status;
  const std::string name = HostBaseName(path);
  status = parent->CreateFolder(name);
  // Another process may have made it since the look-up: fine, if it is a folder.
  if (!status.ok() && status.kind != IoErrorKind::kAlreadyExists) return status;
  // After kAlreadyExists this open decides whether the name is usable.
  return parent->OpenFolderNotFollowing(name, opened);
}

IoStatus CreateFolderWithParents(FileSystem& file_system, const std::string& folder) {
  std::unique_ptr<Folder> opened;
  return OpenFolderWithParents(file_system, folder, opened);
}

}  // namespace qvn
