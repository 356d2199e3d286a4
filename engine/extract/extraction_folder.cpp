#include "extract/extraction_folder.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qvn {
namespace {

// Calls `visit` with each component of `relative`, in order: the names
// between separators, leaving out empty ones and ".".
template <class Visit>
void ForEachComponent(const std::string& relative, const Visit& visit) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && !IsHostSeparator(relative[i])) continue;
    if (i > begin && relative.compare(begin, i - begin, ".") != 0) {
      visit(std::string_view(relative).substr(begin, i - begin));
    }
    begin = i + 1;
  }
}

// The components of a relative host path; empty ones and "." name nothing.
std::vector<std::string> ComponentsOf(const std::string& relative) {
  std::vector<std::string> components;
  ForEachComponent(relative, [&](std::string_view component) { components.emplace_back(component); });
  return components;
}

// The first `count` components joined by `separator`.
std::string JoinPrefix(const std::vector<std::string>& components, std::size_t count, char separator) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined.push_back(separator);
    joined += components[i];
  }
  return joined;
}

// A refusal of `kind` for what the engine found in the way.
Refusal Blocked(IssueKind kind, Obstacle obstacle) {
  return {kind, {}, IoErrorKind::kNone, false, obstacle};
}

Refusal LinkAt(const std::vector<std::string>& components, std::size_t count) {
  return {IssueKind::kLinkInTheWay, JoinPrefix(components, count, HostSeparator())};
}

// Whether a component would climb out of the folder that holds it. The name
// test refuses such names first; this is the last place that sees them.
bool ClimbsOut(const std::vector<std::string>& components) {
  return std::find(components.begin(), components.end(), "..") != components.end();
}

}  // namespace

std::optional<IssueKind> StoppingKind(const Refusal& refusal) {
  if (refusal.cause == IoErrorKind::kNoSpace) return IssueKind::kStoppedNoSpace;
  if (refusal.cause == IoErrorKind::kAccessDenied && refusal.in_extraction_folder) {
    return IssueKind::kStoppedFolderRefuses;
  }
  return std::nullopt;
}

std::string ComparableName(const std::string& relative) {
  // The components joined by '/', built in one pass with no vector of them.
  std::string name;
  name.reserve(relative.size());
  ForEachComponent(relative, [&](std::string_view component) {
    if (!name.empty()) name.push_back('/');
    for (const char c : component) name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  });
  return name;
}

ExtractionFolder::ExtractionFolder(std::unique_ptr<Folder> root) : root_(std::move(root)) {}

std::optional<Refusal> ExtractionFolder::OpenPrefix(const std::vector<std::string>& components, std::size_t count,
                                                    IssueKind failure, std::shared_ptr<Folder>& folder) {
  // Start from the deepest folder already open on the way.
  std::size_t opened = count;
  folder = root_;
  for (; opened > 0; --opened) {
    auto it = open_.find(JoinPrefix(components, opened, '/'));
    if (it != open_.end()) {
      folder = it->second;
      break;
    }
  }
  for (; opened < count; ++opened) {
    std::unique_ptr<Folder> child;
    const IoStatus status = folder->OpenFolderNotFollowing(components[opened], child);
    if (status.kind == IoErrorKind::kIsALink) return LinkAt(components, opened + 1);
    if (!status.ok()) return Refusal{failure, status.reason};
    // Dropping the cache drops no folder that one kept needs: an open
    // Folder reaches its names through itself, whatever is above it.
    if (open_.size() >= kCachedFolders) open_.clear();
    folder = std::move(child);
    open_[JoinPrefix(components, opened + 1, '/')] = folder;
  }
  return std::nullopt;
}

std::optional<Refusal> ExtractionFolder::CreateFolder(const std::string& relative) {
  const std::vector<std::string> components = ComponentsOf(relative);
  if (components.empty()) return std::nullopt;  // the extraction folder itself
  if (ClimbsOut(components)) return Blocked(IssueKind::kCannotCreateFolder, Obstacle::kClimbsOut);
  std::shared_ptr<Folder> parent;
  if (auto refusal = OpenPrefix(components, components.size() - 1, IssueKind::kCannotCreateFolder, parent)) {
    return refusal;
  }
  const std::string& name = components.back();
  const IoStatus status = parent->CreateFolder(name);
  if (status.ok()) return std::nullopt;
  if (status.kind != IoErrorKind::kAlreadyExists) {
    return Refusal{IssueKind::kCannotCreateFolder, status.reason, status.kind, components.size() == 1};
  }
  PathInfo info;
  if (IoStatus look = parent->LookUpNotFollowing(name, info); !look.ok()) {
    return Refusal{IssueKind::kCannotCreateFolder, look.reason};
  }
  switch (info.kind) {
    case EntryKind::kFolder: return std::nullopt;
    case EntryKind::kLink: return LinkAt(components, components.size());
    default: return Blocked(IssueKind::kCannotCreateFolder, Obstacle::kFileThere);
  }
}

std::optional<Refusal> ExtractionFolder::FolderOfFile(const std::string& relative, std::shared_ptr<Folder>& folder,
                                                      std::string& name) {
  // Most files follow another of the same folder, written the same way: the
  // folder found for that one, as the cache would give it (a plain last
  // component adds nothing to the tests below that the folder passed).
  std::size_t separator = relative.size();
  while (separator > 0 && !IsHostSeparator(relative[separator - 1])) --separator;
  const std::string_view base = std::string_view(relative).substr(separator);
  if (last_parent_ && separator > 0 && !base.empty() && base != "." && base != ".." &&
      std::string_view(relative).substr(0, separator - 1) == last_parent_path_) {
    folder = last_parent_;
    name = base;
    return std::nullopt;
  }
  const std::vector<std::string> components = ComponentsOf(relative);
  // "a/", "a/." or "." would name a folder, never a file.
  const bool names_a_folder = components.empty() || IsHostSeparator(relative.back()) ||
                              HostBaseName(relative) == ".";
  if (names_a_folder) return Blocked(IssueKind::kCannotCreateFile, Obstacle::kNamesAFolder);
  if (ClimbsOut(components)) return Blocked(IssueKind::kCannotCreateFile, Obstacle::kClimbsOut);
  name = components.back();
  std::optional<Refusal> refusal = OpenPrefix(components, components.size() - 1, IssueKind::kCannotCreateFile, folder);
  last_parent_.reset();
  if (!refusal && separator > 0) {
    last_parent_ = folder;
    last_parent_path_.assign(relative, 0, separator - 1);
  }
  return refusal;
}

std::optional<Refusal> ExtractionFolder::OpenMadeFolder(const std::string& relative, std::shared_ptr<Folder>& folder) {
  const std::vector<std::string> components = ComponentsOf(relative);
  if (ClimbsOut(components)) return Blocked(IssueKind::kCannotCreateFolder, Obstacle::kClimbsOut);
  return OpenPrefix(components, components.size(), IssueKind::kCannotCreateFolder, folder);
}

std::optional<Refusal> CreateExtractedLink(Folder& folder, const std::string& name, const std::string& relative,
                                           const std::string& target, bool to_folder, const ReplaceRules& rules) {
  IoStatus status = folder.CreateLink(name, target, to_folder);
  if (status.ok()) return std::nullopt;
  if (status.kind != IoErrorKind::kAlreadyExists) {
    return Refusal{IssueKind::kCannotCreateLink, status.reason, status.kind};
  }
  PathInfo info;
  if (IoStatus look = folder.LookUpNotFollowing(name, info); !look.ok()) {
    return Refusal{IssueKind::kCannotCreateLink, look.reason};
  }
  switch (info.kind) {
    case EntryKind::kFolder: return Blocked(IssueKind::kCannotCreateLink, Obstacle::kFolderThere);
    case EntryKind::kFile:
    case EntryKind::kLink: break;
    default: return Blocked(IssueKind::kCannotCreateLink, Obstacle::kOtherThere);
  }
  if (info.identity.SameAs(rules.archive)) return Refusal{IssueKind::kIsTheArchiveRead, {}};
  if (rules.keep_existing || (rules.replace && !rules.replace(relative))) return Refusal{IssueKind::kExistsKept, {}};
  if (status = folder.RemoveFile(name); !status.ok()) return Refusal{IssueKind::kCannotCreateLink, status.reason};
  if (status = folder.CreateLink(name, target, to_folder); !status.ok()) {
    return Refusal{IssueKind::kCannotCreateLink, status.reason, status.kind};
  }
  return std::nullopt;
}

std::optional<Refusal> CreateExtractedFile(Folder& folder, const std::string& name, const std::string& relative,
                                           const ReplaceRules& rules, std::unique_ptr<WritableFile>& file) {
  IoStatus status = folder.CreateNewFile(name, file);
  if (status.ok()) return std::nullopt;
  if (status.kind != IoErrorKind::kAlreadyExists) {
    return Refusal{IssueKind::kCannotCreateFile, status.reason, status.kind};
  }
  PathInfo info;
  if (IoStatus look = folder.LookUpNotFollowing(name, info); !look.ok()) {
    return Refusal{IssueKind::kCannotCreateFile, look.reason};
  }
  switch (info.kind) {
    case EntryKind::kLink: return Refusal{IssueKind::kLinkInTheWay, relative};
    case EntryKind::kFolder: return Blocked(IssueKind::kCannotCreateFile, Obstacle::kFolderThere);
    case EntryKind::kFile: break;
    default: return Blocked(IssueKind::kCannotCreateFile, Obstacle::kOtherThere);
  }
  if (info.identity.SameAs(rules.archive)) return Refusal{IssueKind::kIsTheArchiveRead, {}};
  if (rules.keep_existing || (rules.replace && !rules.replace(relative))) return Refusal{IssueKind::kExistsKept, {}};
  if (status = folder.RemoveFile(name); !status.ok()) return Refusal{IssueKind::kCannotCreateFile, status.reason};
  if (status = folder.CreateNewFile(name, file); !status.ok()) {
    return Refusal{IssueKind::kCannotCreateFile, status.reason, status.kind};
  }
  return std::nullopt;
}

}  // namespace qvn
