// A quick look at how much file data packing `items` will read, so that a
// caller can show progress as a share of a known total. It looks sizes up
// and lists folders as the packer will, reads no file, and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/packer.h"

namespace qvn {

// The sum of the sizes of the files under `items` that the archive format
// can hold, folders walked whole, links followed, each folder measured once
// within an item (never round a loop), as the packer packs it.
// A path that cannot be looked up or listed adds nothing, nor does one that
// the exclusions of `options` leave out. When the cancel flag of `options`
// is requested the walk stops and returns what it has.
std::uint64_t TotalFileBytes(const std::vector<std::string>& items, const PackOptions& options);

}  // namespace qvn
