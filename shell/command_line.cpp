/*
 * Splits the process's command line into words and sorts them into options and full paths. The
 * mode is chosen only after the last word, because it depends on how many paths there are and
 * whether --add was among the words.
 */
#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "window_words.h"

namespace qvn::shell {
namespace {

// Whether `path` names an existing file ending in ".qvn".
bool IsArchive(const std::wstring& path) {
  const std::string host = Utf8FromWide(path);
  PathInfo info;
  return ArchivePathForPack(host) == host && HostFileSystem().LookUp(host, info).ok() &&
         info.kind == EntryKind::kFile;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::wstring>& words) {
  CommandLine line;
  bool options = true;
  bool extract_here = false;
  for (const std::wstring& word : words) {
    if (options && word == L"--") {
      options = false;
    } else if (options && word == L"--extract-here") {
      extract_here = true;
    } else if (options && word == L"--add") {
      line.join_running = true;
    } else if (options && word.size() > 1 && word[0] == L'-') {
      if (line.unknown.empty()) line.unknown = word;
    } else if (!word.empty()) {
      // A lone "-" is a path too, as is every non-empty word after "--", even one that starts with
      // a dash.
      line.paths.push_back(FullPathName(word));
    }
  }
  // --extract-here outranks the rest: with it, a single archive does not open the contents window.
  if (extract_here) {
    line.mode = StartMode::kExtractHere;
  } else if (!line.join_running && line.paths.size() == 1 && IsArchive(line.paths[0])) {
    line.mode = StartMode::kContents;
  }
  return line;
}

std::vector<std::wstring> CommandLineWords() {
  std::vector<std::wstring> words;
  int count = 0;
  // The array is one block owned by this pointer, so the words are copied out before it is freed.
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> arguments(CommandLineToArgvW(GetCommandLineW(), &count),
                                                                  LocalFree);
  if (arguments == nullptr) return words;
  for (int i = 1; i < count; ++i) words.emplace_back(arguments.get()[i]);
  return words;
}

}  // namespace qvn::shell
