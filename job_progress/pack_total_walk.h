// The total of a pack, walked beside the pack itself: qvn's progress line
// and both windows learn how much file data a pack will store this way.
//
// The walk (pack/total_size.h) runs on a thread of its own while the
// packing has already begun, so no byte waits for a walk of the whole tree
// first; until it ends the progress shows the bytes packed alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "job.h"
#include "pack/packer.h"

namespace qvn {

class PackTotalWalk {
 public:
  // Starts the walk of `items`, with the file system and exclusions of
  // `options`, and hands the total to `set_total` on the walk's thread
  // once it is known (never when stopped first). Where no thread can be
  // had there is no walk, and no total.
  PackTotalWalk(std::vector<std::string> items, const PackOptions& options,
                std::function<void(std::uint64_t total)> set_total);
  // Stops the walk and waits for its thread.
  ~PackTotalWalk();
  PackTotalWalk(const PackTotalWalk&) = delete;
  PackTotalWalk& operator=(const PackTotalWalk&) = delete;

 private:
  CancelFlag stop_;
  PackOptions options_;
  std::thread thread_;
};

}  // namespace qvn
