// Making a folder and the folders above it, for the front ends that take a
// destination folder from the user (qvn extract -C, the window's
// "Extract To...").
//
// What exists already is taken as the user named it, links followed: an
// extraction folder that is a link to a folder is allowed. What is made
// here is made inside its parent, open by then, and opened there without
// following a link, so that no process can swap a folder just made for a
// link and redirect what is extracted into it.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace qvn {

// Opens `folder`, first creating it and any missing folders above it, as
// mkdir -p does; a folder that exists already is fine. Fails with
// kNotAFolder when something other than a folder stands at one of the
// names, with kIsALink when a folder made here is found replaced by a link,
// and with the file system's own status when a look-up, a creation or an
// opening fails.
IoStatus OpenFolderWithParents(FileSystem& file_system, const std::string& folder, std::unique_ptr<Folder>& opened);

// OpenFolderWithParents, the folder closed again.
IoStatus CreateFolderWithParents(FileSystem& file_system, const std::string& folder);

}  // namespace qvn
