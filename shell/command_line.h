// What qvn-builder.exe's command line asks for:
//
//   qvn-builder.exe [ITEM]...                      the items become the list's first rows
//   qvn-builder.exe ARCHIVE.qvn                    the contents window on that archive
//   qvn-builder.exe --extract-here ARCHIVE.qvn...  each archive extracted beside itself
//   qvn-builder.exe --add ITEM...                  the items added to a running window's list,
//                                                  or to a new one
//
// Explorer starts the program so: with the items dropped on its icon, with
// a .qvn that was opened, for "Extract Here", and with --add for "Pack with
// QVN Builder" (once per item of a selection, so that the items meet in
// one window). A lone word is an archive when it names an existing file
// ending in ".qvn"; otherwise it is an item. "--" ends the options; an
// empty word is passed over. Words come in UTF-16 (CommandLineToArgvW over
// GetCommandLineW) and are made full paths at once, before a chooser can
// move the current folder.
#pragma once

#include <string>
#include <vector>

namespace qvn::shell {

enum class StartMode {
  kItems,        // the main dialog, `paths` its first rows
  kContents,     // the contents window on `paths[0]`
  kExtractHere,  // the main dialog extracting each of `paths` beside itself, then ending
};

struct CommandLine {
  StartMode mode = StartMode::kItems;
  std::vector<std::wstring> paths;  // full paths, in the order given
  std::wstring unknown;             // the first option that is none of ours; empty when all are
  bool join_running = false;        // --add: the items go to a running main dialog, if any
};

// Reads the words after the program's name.
CommandLine ReadCommandLine(const std::vector<std::wstring>& words);

// The words after the program's name on this process's command line.
std::vector<std::wstring> CommandLineWords();

}  // namespace qvn::shell
