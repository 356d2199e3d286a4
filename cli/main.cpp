// qvn: pack, extract, list and test .qvn archives from a terminal.
//
// Argument parsing is CLI11's, its help pages help.cpp's; each command is
// one function in commands.cpp, which owns the messages and the exit status.
// Usage errors are worded here: the parser's own texts name its internals
// ("subcommand", "Extras") rather than what the user typed. A word that
// begins with '-' is an option or a usage error, never a name, unless it
// comes after "--" (option_words.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "help.h"
#include "host_command_line.h"
#include "interruption.h"
#include "option_words.h"
#include "qvn_version.h"
#include "platform/file_system.h"
#include "platform/system_message.h"
#include "report.h"

namespace {

using qvn::cli::kExitNothingDone;

constexpr unsigned kMostThreads = 256;

constexpr const char* kFooter =
    "ARCHIVE '-' is standard output for pack, standard input for the others.\n"
    "'qvn COMMAND --help' tells more about a command.\n"
    "\n"
    "exit status:\n"
    "  0  everything was done\n"
    "  1  done, but something was left out, refused or damaged\n"
    "  2  nothing was done: bad usage, the archive cannot be opened or created,\n"
    "     or it is not an archive";

constexpr const char* kMemberHelp =
    "only this stored name, or what this pattern matches ('*', '?', '[...]'; '*' matches '/' too); a "
    "folder brings its whole tree";

// Gives `command` -q and -v, -v described by `verbose_help`.
void AddVerbosity(CLI::App& command, qvn::cli::Verbosity& verbosity, const char* verbose_help) {
  command.add_flag("-q,--quiet", verbosity.quiet, "print nothing but errors");
  command.add_flag("-v,--verbose", verbosity.verbose, verbose_help);
}

// Prints a usage problem, the usage line of `command` and where to learn
// more; returns the status of bad usage.
int UsageProblem(const CLI::App& command, const std::string& problem) {
  qvn::cli::PrintProblem(problem);
  const std::string help = command.get_parent() ? "qvn " + command.get_name() + " --help" : "qvn --help";
  std::fprintf(stderr, "%s\nTry '%s' for more.\n", qvn::cli::UsageLine(command).c_str(), help.c_str());
  return kExitNothingDone;
}

// `problem`, then "; did you mean NEAREST?" when there is a nearest name.
std::string WithSuggestion(std::string problem, const std::string& nearest) {
  return nearest.empty() ? problem : problem + "; did you mean " + nearest + "?";
}

// The long option names of `command` ("--verbose"), for suggestions: short
// ones are a letter apart from each other and would suggest nonsense.
std::vector<std::string> LongOptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& word : option->get_lnames()) names.push_back("--" + word);
  }
  return names;
}

// What is wrong with the words the parser could not place, or empty when
// there are none; "--", which ends the options, is among them and is none.
std::string DescribeExtras(const CLI::App& command, const std::vector<std::string>& extras) {
  const auto problem = std::find_if(extras.begin(), extras.end(), [](const std::string& word) { return word != "--"; });
  if (problem == extras.end()) return {};
  const std::string& first = *problem;
  if (first.size() > 1 && first[0] == '-') {
    const std::string typed = first.substr(0, first.find('='));
    return WithSuggestion("unknown option '" + typed + "' for " + command.get_name(),
                          qvn::cli::NearestName(typed, LongOptionNames(command)));
  }
  return "unexpected argument '" + first + "'";
}

// The problem with a command line on which no command was found.
std::string DescribeMissingCommand(const CLI::App& app, int argc, char** argv) {
  if (argc < 2) return "a command is required";
  const std::string first = argv[1];
  if (first.size() > 1 && first[0] == '-') {
    return WithSuggestion("unknown option '" + first + "'", qvn::cli::NearestName(first, LongOptionNames(app)));
  }
  std::vector<std::string> commands;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(command->get_name());
  }
  return WithSuggestion("unknown command '" + first + "'", qvn::cli::NearestName(first, commands));
}

// The parser's complaint about `command`'s arguments in our words where it
// has its own ("--directory: 1 required DIR missing").
std::string DescribeParseError(const CLI::App& command, const CLI::ParseError& error) {
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && text.ends_with(" missing")) {
    const std::string name = text.substr(0, text.find(':'));
    if (const CLI::Option* option = command.get_option_no_throw(name)) {
      return "option " + qvn::cli::OptionName(*option) + ": the value is missing";
    }
  }
  return qvn::AsClause(text);
}

// The words of the command line after the name of `command`, the one
// command it holds.
std::vector<std::string> WordsAfter(const CLI::App& command, int argc, char** argv) {
  // The first word that is the name is the command (--name-code-page's value is no command's name).
  int at = 1;
  while (at < argc && argv[at] != command.get_name()) ++at;
  return std::vector<std::string>(argv + std::min(at + 1, argc), argv + argc);
}

// Reads the -T value; false when it is not a whole number from 1 to kMostThreads.
bool ParseThreadCount(const std::string& text, unsigned& threads) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, threads);
  return error == std::errc() && stop == end && threads >= 1 && threads <= kMostThreads;
}

// Parses the command line and runs the command it names; returns the exit status.
int Run(int argc, char** argv) {
  using namespace qvn::cli;
  CLI::App app{"qvn packs files and folders into .qvn archives and unpacks them.", "qvn"};
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "show this help");
  app.set_version_flag("--version", "qvn " QVN_VERSION, "show the version");
  app.footer(kFooter);
  app.require_subcommand(1);
  std::string name_code_page;
  app.add_option("--name-code-page", name_code_page,
                 "read stored names that are not UTF-8 in code page CP (as iconv names it: CP1251, CP932; "
                 "default: CP1252, what Windows writes in Western Europe)")
      ->type_name("CP");

  Verbosity verbosity;
  std::string archive;
  PackRequest packing;

  CLI::App* pack = app.add_subcommand("pack", "pack the files and folders, in this order, into ARCHIVE");
  pack->add_option("ARCHIVE", packing.archive,
                   "the archive to write, '-' for standard output; an existing one is replaced once the "
                   "new one is complete")
      ->required();
  // ITEM is required unless --files-from gives the items.
  pack->add_option("ITEM", packing.items, "a file or folder to pack");
  std::string threads_text;
  pack->add_option("-T,--threads", threads_text,
                   "compress with N threads, from 1 to " + std::to_string(kMostThreads) +
                       " (default: one per processor, at most 32)")
      ->type_name("N");
  std::vector<int> levels;
  pack->add_flag("-0{0},-1{1},-2{2},-3{3},-4{4},-5{5},-6{6},-7{7},-8{8},-9{9},--fast{1},--best{9}", levels,
                 "compression level: -0 stores the data as it is, -1 (--fast) compresses fastest, -9 (--best) "
                 "smallest (default: -6)");
  pack->add_option("--files-from", packing.item_lists,
                   "pack the items named in FILE, one a line, after those given; '-' reads them from standard "
                   "input")
      ->type_name("FILE")
      ->allow_extra_args(false);
  pack->add_flag("--null", packing.null_separated,
                 "the names in --files-from end with a NUL byte, not a line end (as find -print0 writes them)");
  pack->add_option("--exclude", packing.exclusions,
                   "leave out every entry whose name, or the end of its stored name, PATTERN matches: '.git', "
                   "'*.o', 'proj/build'; a folder left out is not walked")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  pack->add_option("--exclude-from", packing.exclusion_lists, "leave out what the patterns in FILE match, one a line")
      ->type_name("FILE")
      ->allow_extra_args(false);
  pack->add_flag("--exclude-vcs", packing.exclude_version_control,
                 "leave out the folders and files of version control (.git, .hg, .svn, CVS and the like)");
  pack->add_flag("-a,--attributes", packing.attributes,
                 "keep each item's modification time and permission bits, and store symbolic links as links "
                 "(not followed); readers without this get the files and folders without them");
  AddVerbosity(*pack, verbosity, "name each item as it is packed");
  pack->footer("example:\n  qvn pack backup.qvn docs/ notes.txt");

  ExtractRequest extracting;
  CLI::App* extract = app.add_subcommand("extract", "extract ARCHIVE into the current folder, or into -C DIR");
  extract->add_option("ARCHIVE", extracting.archive, "the archive to read, '-' for standard input")->required();
  extract->add_option("MEMBER", extracting.members, kMemberHelp);
  extract->add_option("-C,--directory", extracting.folder, "extract into DIR, creating it and its parents if missing")
      ->type_name("DIR");
  extract->add_flag("-k,--keep-old-files", extracting.keep_old_files, "keep existing files instead of replacing them");
  extract->add_flag("-O,--to-stdout", extracting.to_stdout,
                    "write the data of the files, one after another, to standard output; create nothing");
  extract->add_flag("--no-attributes", extracting.no_attributes,
                    "leave out the times, permission bits and links an archive keeps: links come out as small "
                    "files holding their targets");
  AddVerbosity(*extract, verbosity, "name each item as it is extracted");
  extract->footer("example:\n  qvn extract backup.qvn -C restore/today docs/img '*.txt'");

  bool with_kinds_and_sizes = false;
  CLI::App* list = app.add_subcommand("list", "print the stored names, one a line, in stream order");
  list->add_option("ARCHIVE", archive, "the archive to read, '-' for standard input")->required();
  std::vector<std::string> listed_members;
  list->add_option("MEMBER", listed_members, kMemberHelp);
  list->add_flag("-v,--verbose", with_kinds_and_sizes, "show each record's kind (d or f) and size, and, where the archive keeps them, its permission bits, "
                 "date and link target");
  list->footer("example:\n  qvn list -v backup.qvn");

  CLI::App* test = app.add_subcommand("test", "read the whole archive and check it, writing nothing");
  test->add_option("ARCHIVE", archive, "the archive to check, '-' for standard input")->required();
  AddVerbosity(*test, verbosity, "list each record as it is checked");
  test->footer("example:\n  qvn test backup.qvn");

  for (CLI::App* command : {pack, extract, list, test}) command->allow_extras();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    if (app.get_subcommands().empty()) return UsageProblem(app, DescribeMissingCommand(app, argc, argv));
    const CLI::App& failed = *app.get_subcommands().front();
    const std::string extras = DescribeExtras(failed, failed.remaining());
    return UsageProblem(failed, extras.empty() ? DescribeParseError(failed, error) : extras);
  }
  const CLI::App* chosen = app.get_subcommands().front();
  const std::vector<std::string> words = WordsAfter(*chosen, argc, argv);
  // A word taken for an argument although it is an unknown option comes
  // first: it may have pushed a real argument among the extras.
  if (const std::string stray = StrayOptionWord(*chosen, words); !stray.empty()) {
    return UsageProblem(*chosen, DescribeExtras(*chosen, {stray}));
  }
  if (const std::string extras = DescribeExtras(*chosen, chosen->remaining()); !extras.empty()) {
    return UsageProblem(*chosen, extras);
  }
  if (const std::string word = ClusteredDigitsWord(*chosen, words); !word.empty()) {
    return UsageProblem(*chosen, "'" + word + "' is not a level: the levels are -0 to -9, one digit each");
  }

  if (app.count("--name-code-page") > 0) {
    if (const qvn::IoStatus status = qvn::SetNameCodePage(name_code_page); !status.ok()) {
      return UsageProblem(app, "--name-code-page " + name_code_page + ": " + status.reason);
    }
  }

  if (pack->count("--threads") > 0 && !ParseThreadCount(threads_text, packing.threads)) {
    return UsageProblem(*pack, "-T " + threads_text + ": the number of threads must be from 1 to " +
                                   std::to_string(kMostThreads));
  }

  if (chosen == pack && packing.items.empty() && packing.item_lists.empty()) {
    return UsageProblem(*pack, "ITEM is required, or --files-from FILE");
  }

  int status;
  if (chosen == pack) {
    if (!levels.empty()) packing.level = levels.back();
    status = RunPack(packing, verbosity);
  } else if (chosen == extract) {
    status = RunExtract(extracting, verbosity);
  } else if (chosen == list) {
    status = RunList(archive, listed_members, with_kinds_and_sizes);
  } else {
    status = RunTest(archive, verbosity);
  }
  // A listing that did not reach its reader is a listing not done.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintProblem("standard output", "cannot write: " + qvn::AsClause(std::strerror(errno)));
    return kExitNothingDone;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  qvn::cli::LetOversizedWritesFail();
  try {
    qvn::cli::HostCommandLine command_line(argc, argv);
    return Run(command_line.argc(), command_line.argv());
  } catch (const std::exception& error) {
    // Out of memory, mostly: say so rather than abort without a word.
    qvn::cli::PrintProblem(std::string("stopped: ") + error.what());
    return qvn::cli::kExitNothingDone;
  }
}
