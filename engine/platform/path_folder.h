// PathFolder: a Folder reached through its path, for the calls of a file
// system that it does not make relative to an open folder (Win32's that
// follow links, for the packer's walk; all of the tests' in-memory one,
// which so does not keep a folder in place once it is renamed).
//
// The calls that follow links are the file system's own, on the joined
// path; the calls that must not follow links stay each side's, since how a
// link is told apart from what it names is host knowledge.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace qvn {

class PathFolder : public Folder {
 public:
  // `file_system` must outlive the folder.
  PathFolder(FileSystem& file_system, std::string path) : file_system_(file_system), path_(std::move(path)) {}

  IoStatus LookUp(const std::string& name, PathInfo& info) override {
    return file_system_.LookUp(PathOf(name), info);
  }
  IoStatus OpenFolder(const std::string& name, std::unique_ptr<Folder>& folder, PathInfo& info) override {
    return file_system_.OpenFolder(PathOf(name), folder, info);
  }
  IoStatus OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>& file, PathInfo& info) override {
    return file_system_.OpenForReading(PathOf(name), file, info);
  }

 protected:
  // The host path of `name` in this folder.
  std::string PathOf(const std::string& name) const { return JoinHostPath(path_, name); }
  const std::string& path() const { return path_; }

 private:
  FileSystem& file_system_;
  const std::string path_;
};

}  // namespace qvn
