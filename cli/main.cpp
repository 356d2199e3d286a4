// qvn: pack, extract, list and test .qvn archives from a terminal.
//
// Argument parsing is CLI11's; each command is one function in
// commands.cpp, which owns the messages and the exit status.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"

namespace {

constexpr const char* kUsage =
    "usage: qvn pack ARCHIVE ITEM... | extract ARCHIVE [-C DIR] | list [-v] ARCHIVE | test ARCHIVE\n"
    "Try 'qvn --help' for more.\n";

constexpr const char* kFooter =
    "ARCHIVE may be '-': standard output for pack, standard input for the others.\n"
    "\n"
    "Exit status:\n"
    "  0  everything was done\n"
    "  1  done, but something was left out, refused or damaged\n"
    "  2  nothing was done: bad usage, the archive cannot be opened or created,\n"
    "     or it is not an archive";

void AddVerbosity(CLI::App& command, qvn::cli::Verbosity& verbosity, const char* verbose_help) {
  command.add_flag("-q,--quiet", verbosity.quiet, "print nothing but errors");
  command.add_flag("-v,--verbose", verbosity.verbose, verbose_help);
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
  using namespace qvn::cli;
  CLI::App app{"qvn - packs files and folders into .qvn archives and unpacks them", "qvn"};
  app.footer(kFooter);
  app.set_version_flag("--version", "qvn 1.00");
  app.require_subcommand(1);

  Verbosity verbosity;
  std::string archive;
  std::vector<std::string> items;
  std::string folder = ".";

  CLI::App* pack = app.add_subcommand("pack", "pack the files and folders, in this order, into ARCHIVE");
  pack->add_option("ARCHIVE", archive, "the archive to write; an existing one is replaced")->required();
  pack->add_option("ITEM", items, "files and folders to pack")->required();
  unsigned threads = 0;
  pack->add_option("-T,--threads", threads, "compress with N threads (default: one per processor, at most 32)")
      ->type_name("N")
      ->check(CLI::Range(1u, 256u));
  AddVerbosity(*pack, verbosity, "name each item as it is packed");

  CLI::App* extract = app.add_subcommand("extract", "extract ARCHIVE into DIR (default: the current folder)");
  extract->add_option("ARCHIVE", archive, "the archive to read")->required();
  extract->add_option("-C,--directory", folder, "the folder to extract into")->type_name("DIR");
  AddVerbosity(*extract, verbosity, "name each item as it is extracted");

  bool with_kinds_and_sizes = false;
  CLI::App* list = app.add_subcommand("list", "print the stored names, one a line, in stream order");
  list->add_option("ARCHIVE", archive, "the archive to read")->required();
  list->add_flag("-v,--verbose", with_kinds_and_sizes, "show each record's kind (d or f) and size");
  list->add_flag("-q,--quiet", verbosity.quiet, "print nothing but the names and errors");

  CLI::App* test = app.add_subcommand("test", "read the whole archive and check it, writing nothing");
  test->add_option("ARCHIVE", archive, "the archive to check")->required();
  AddVerbosity(*test, verbosity, "list each record as it is checked");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    std::string message = AsClause(error.what());
    if (argc >= 2 && argv[1][0] != '-' && app.get_subcommands().empty()) {
      message = std::string("unknown command '") + argv[1] + "'";
    }
    PrintProblem(message);
    std::fputs(kUsage, stderr);
    return kExitNothingDone;
  }

  int status;
  if (*pack) {
    status = RunPack(archive, items, threads, verbosity);
  } else if (*extract) {
    status = RunExtract(archive, folder, verbosity);
  } else if (*list) {
    status = RunList(archive, with_kinds_and_sizes, verbosity);
  } else {
    status = RunTest(archive, verbosity);
  }
  // A listing that did not reach its reader is a listing not done.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintProblem("standard output", "cannot write: " + AsClause(std::strerror(errno)));
    return kExitNothingDone;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // Out of memory, mostly: say so rather than abort without a word.
    qvn::cli::PrintProblem(std::string("stopped: ") + error.what());
    return qvn::cli::kExitNothingDone;
  }
}
