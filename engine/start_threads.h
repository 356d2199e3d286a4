// Starting a pool's threads, the one way every pool of the engine does it.
//
// A pool asks for as many threads as it could use and runs with those the
// system grants: a refused thread only makes the run slower, so starting
// stops at the first refusal and the pool goes on with the ones started.
// Only a pool left with no thread at all has failed, and it says so through
// its own failure path (an IoStatus it keeps, or an exception from a
// constructor that has no other way to tell). Nothing a thread runs may
// leave it by an exception: a thread's body catches what it can throw
// (std::bad_alloc, mostly) and turns it into an issue or a status.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace qvn {

// Starts up to `count` threads running `body` and appends them to
// `threads`, stopping at the first one the system refuses. Returns the
// system's reason when none started (with `count` > 0), an empty string otherwise.
template <class Body>
std::string StartThreads(std::size_t count, std::vector<std::thread>& threads, const Body& body) {
  std::string refusal;
  std::size_t started = 0;
  try {
    threads.reserve(threads.size() + count);
  } catch (const std::exception&) {
    // emplace_back below then fails the same way, or finds room for fewer.
  }
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads.emplace_back(body);
      ++started;
    } catch (const std::exception& error) {
      refusal = error.what();
      break;
    }
  }
  if (started > 0 || count == 0) return {};
  return refusal.empty() ? std::string("no thread could be started") : refusal;
}

}  // namespace qvn
