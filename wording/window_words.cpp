#include "window_words.h"

#include <algorithm>

#include "qvn_version.h"
#include "shown_path.h"

namespace qvn {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ArchivePathForPack(const std::string& chosen) {
  constexpr std::size_t n = sizeof kArchiveSuffix - 1;
  const bool has_suffix = chosen.size() >= n && std::equal(chosen.end() - n, chosen.end(), kArchiveSuffix,
                                                           [](char a, char b) { return AsciiLower(a) == b; });
  return has_suffix ? chosen : chosen + kArchiveSuffix;
}

std::string AskReplaceArchive(const std::string& archive_path) {
  return ShownPath(archive_path) + " already exists.\nDo you want to replace it?";
}

std::string AboutText(std::string_view window_credit) {
  std::string text =
      "QVN Builder " QVN_VERSION
      "\nPacks files and folders into .qvn archives and unpacks them.\n\n"
      "Written by the QVN Builder developers. Compression by zlib, by Jean-loup Gailly and Mark Adler, "
      "and where built in by libdeflate and ISA-L.";
  if (!window_credit.empty()) {
    text += ' ';
    text += window_credit;
  }
  text +=
      "\n\nCopyright (c) 2026 the QVN Builder developers.\n"
      "Released under the MIT License: permission is hereby granted, free of charge, to any person obtaining a "
      "copy of this software, to deal in it without restriction, provided that the copyright notice and this "
      "permission notice are included in all copies. The software is provided \"as is\", without warranty of "
      "any kind.";
  return text;
}

}  // namespace qvn
