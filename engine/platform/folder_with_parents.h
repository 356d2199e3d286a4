// Making a folder and the folders above it, for the front ends that take a
// destination folder from the user (qvn extract -C, the window's
// "Extract To...").
#pragma once

#include <string>

#include "platform/file_system.h"

namespace qvn {

// Creates `folder` and any missing folders above it, as mkdir -p does; a
// folder that exists already is fine. Fails with kNotAFolder when something
// other than a folder stands at one of the names, and with the file
// system's own status when a look-up or a creation fails.
IoStatus CreateFolderWithParents(FileSystem& file_system, const std::string& folder);

}  // namespace qvn
