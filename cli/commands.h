// The four commands of qvn. Each runs one job over the engine, prints what
// went wrong as "qvn: PATH: reason" lines, and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace qvn::cli {

struct Verbosity {
  bool quiet = false;    // nothing but errors
  bool verbose = false;  // name each entry
};

// What pack is asked to do.
struct PackRequest {
  std::string archive;             // "-": standard output
  std::vector<std::string> items;  // as typed, in this order
  unsigned threads = 0;            // compressing threads; 0: one per processor
  int level = 6;                   // compression level, 0 to 9
};

// "-" as an archive means standard output for pack, standard input otherwise.
int RunPack(const PackRequest& request, const Verbosity& verbosity);
// `folder` and its missing parents are created first.
// With `keep_old_files` an existing file is kept and reported, not replaced.
int RunExtract(const std::string& archive, const std::string& folder, bool keep_old_files,
               const Verbosity& verbosity);
int RunList(const std::string& archive, bool with_kinds_and_sizes);
int RunTest(const std::string& archive, const Verbosity& verbosity);

}  // namespace qvn::cli
