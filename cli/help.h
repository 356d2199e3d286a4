// The help pages and usage lines of qvn, drawn from the parser's own
// commands and options so that a new option shows up without a second list.
//
// A page is plain text of at most 80 columns: a usage line, the command's
// description, its arguments and options with their value names (no type or
// "required" tags), then the command's footer (an example; for qvn itself,
// the exit statuses).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qvn::cli {

class HelpFormatter final : public CLI::FormatterBase {
 public:
  // The page of `command`, shown as `shown_name` ("qvn pack").
  std::string make_help(const CLI::App* command, std::string shown_name, CLI::AppFormatMode mode) const override;
};

// "-C, --directory DIR": the names of `option` and the name of its value.
std::string OptionName(const CLI::Option& option);

// "usage: qvn pack [OPTION]... ARCHIVE ITEM..." for `command`.
std::string UsageLine(const CLI::App& command);

// The candidate nearest to `typed` when it is close enough to be a slip
// of the fingers (a letter left out, added, changed or two swapped); empty
// when none is.
std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates);

}  // namespace qvn::cli
