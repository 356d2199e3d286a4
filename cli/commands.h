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
  // Lists of more items ("-": standard input), packed after `items`, in this order.
  std::vector<std::string> item_lists;
  bool null_separated = false;     // the item lists end each name with a NUL, not a line end
  unsigned threads = 0;            // compressing threads; 0: one per processor
  int level = 6;                   // compression level, 0 to 9
  std::vector<std::string> exclusions;       // patterns of what to leave out
  std::vector<std::string> exclusion_lists;  // files of such patterns, one a line
  bool exclude_version_control = false;      // leave out .git, .svn, CVS and the like
  bool attributes = false;                   // keep times and permissions, links as links
};

// "-" as an archive means standard output for pack, standard input otherwise.
// Pack writes nothing when no item gives a record ("nothing to pack").
int RunPack(const PackRequest& request, const Verbosity& verbosity);
// What extract is asked to do.
struct ExtractRequest {
  std::string archive;               // "-": standard input
  std::string folder = ".";          // created with its missing parents first
  bool keep_old_files = false;       // an existing file is kept and reported, not replaced
  bool to_stdout = false;            // the files' data to standard output; nothing created
  bool no_attributes = false;        // extract as if the archive kept no times, permissions or links
  std::vector<std::string> members;  // stored names or patterns; none: everything
};

// A member that matched no record is a problem of its own ("not in the
// archive"), and the rest is still done.
int RunExtract(const ExtractRequest& request, const Verbosity& verbosity);
int RunList(const std::string& archive, const std::vector<std::string>& members, bool with_kinds_and_sizes);
int RunTest(const std::string& archive, const Verbosity& verbosity);

}  // namespace qvn::cli
