// Where extracted records land, reached without ever following a link.
//
// The extraction folder is opened once (a link to it is followed: the user
// chose it). Every record's path is then walked one component at a time
// from that open folder, each component opened with links refused, so no
// path is resolved twice and nothing below the extraction folder can lead
// elsewhere: a record that meets a link on its way, or at its own name, is
// refused with the link's path. Files are only ever created new and
// exclusively: an existing file is removed first, so a hard link's other
// names keep their content, and the file the archive is read from is never
// removed or written.
//
// Open folders are kept in a small cache by path, so the records of one
// folder walk their path once; handles are shared, so a file being written
// keeps its folder open after the cache lets it go. A folder needs none of
// those above it to stay open: renaming any of them, the extraction folder
// included, moves what follows along with it and never redirects it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "report.h"

namespace qvn {

// Why a record was not placed: the issue to report, less its path.
struct Refusal {
  IssueKind kind;
  std::string detail;  // the system's reason, unless `obstacle` says why
  // When a creation itself failed: the system's kind of failure, and
  // whether it was made in the extraction folder itself; kNone otherwise.
  IoErrorKind cause = IoErrorKind::kNone;
  bool in_extraction_folder = false;
  Obstacle obstacle = Obstacle::kNone;
};

// The issue that stops an extraction at a record refused as `refusal` says,
// when every later record would be refused the same way: the file system
// is full, or the extraction folder refuses to create anything in it.
std::optional<IssueKind> StoppingKind(const Refusal& refusal);

// How an existing file at a file record's name is treated.
struct ReplaceRules {
  FileIdentity archive;        // the file being read; never replaced
  bool keep_existing = false;  // keep any existing file instead of replacing it
  // Unless keep_existing: whether to replace the existing file at a record's
  // path (relative); every file is replaced when unset.
  std::function<bool(const std::string& relative)> replace;
};

class ExtractionFolder {
 public:
  explicit ExtractionFolder(std::unique_ptr<Folder> root);

  // Creates folder `relative` (a host path relative to the extraction
  // folder); one that is there already counts as created.
  std::optional<Refusal> CreateFolder(const std::string& relative);

  // Opens the folder that is to hold file `relative` and gives the file's
  // own name in it.
  std::optional<Refusal> FolderOfFile(const std::string& relative, std::shared_ptr<Folder>& folder,
                                      std::string& name);

  // Opens folder `relative`, made or found by CreateFolder, as the way to
  // it stands now (links refused on the way and at it).
  std::optional<Refusal> OpenMadeFolder(const std::string& relative, std::shared_ptr<Folder>& folder);

  // Whether `folder` is the extraction folder itself.
  bool IsExtractionFolder(const Folder* folder) const { return folder == root_.get(); }

 private:
  // Opens the folder made of the first `count` components of `components`.
  std::optional<Refusal> OpenPrefix(const std::vector<std::string>& components, std::size_t count,
                                    IssueKind failure, std::shared_ptr<Folder>& folder);

  static constexpr std::size_t kCachedFolders = 64;
  std::shared_ptr<Folder> root_;
  std::map<std::string, std::shared_ptr<Folder>> open_;  // by components joined with '/'
  // The folder FolderOfFile found last, and the path before the file's name
  // it was found for, as written.
  std::shared_ptr<Folder> last_parent_;
  std::string last_parent_path_;
};

// `relative` as two records' names are compared: its components joined by
// '/', ASCII letters in lower case, since some file systems ignore case.
std::string ComparableName(const std::string& relative);

// Creates file `name` (extracted as `relative`) in `folder` as a new file,
// replacing an existing file as `rules` allow. A refusal's cause is set
// when a creation failed; in_extraction_folder is left to the caller.
std::optional<Refusal> CreateExtractedFile(Folder& folder, const std::string& name, const std::string& relative,
                                           const ReplaceRules& rules, std::unique_ptr<WritableFile>& file);

// Creates the symbolic link `name` (extracted as `relative`) to `target` in
// `folder`. What stands at `name` already is replaced as `rules` allow when
// it is a file or a link (removing a link never touches what it leads to);
// a folder is never replaced.
std::optional<Refusal> CreateExtractedLink(Folder& folder, const std::string& name, const std::string& relative,
                                           const std::string& target, bool to_folder, const ReplaceRules& rules);

}  // namespace qvn
