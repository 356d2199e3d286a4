// Which words of a command line look like options but were taken as
// arguments (an archive's or an item's name).
//
// The parser takes a word that begins with a digit after the dash ("-9")
// as an argument unless an option has that digit as its name, and takes
// every word after "--" as an argument. qvn keeps only the second rule, so
// that no mistyped option ever becomes the name of a file it writes.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qvn::cli {

// The first argument the parser gave `command` that begins with '-' (and is
// more than "-" alone, standard input or output) and stands before the end
// of its options; empty when there is none. `words` are the command line's
// words after the command's name, as parsed.
std::string StrayOptionWord(const CLI::App& command, const std::vector<std::string>& words);

// The first word before the end of the options that clusters two or more
// of `command`'s digit options ("-10", "-9v1"), empty when there is none.
// The parser would take the last digit alone, so "-10" would store the
// data uncompressed: such a word is a typo for a level that does not exist.
std::string ClusteredDigitsWord(const CLI::App& command, const std::vector<std::string>& words);

}  // namespace qvn::cli
