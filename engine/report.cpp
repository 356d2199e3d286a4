#include "report.h"

namespace qvn {

std::string DescribeRefusal(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::kNone: return "accepted";
    case NameRefusal::kEmpty: return "refused: empty name";
    case NameRefusal::kNoTerminator: return "refused: name field is not terminated";
    case NameRefusal::kAbsolute: return "refused: absolute name";
    case NameRefusal::kDrivePrefix: return "refused: name has a drive prefix";
    case NameRefusal::kParentStep: return "refused: name leaves the extraction folder";
  }
  return "refused";
}

std::string DescribeIssue(const PathIssue& issue) {
  const std::string n = std::to_string(issue.number);
  switch (issue.kind) {
    case IssueKind::kCannotLookUp:
    case IssueKind::kCannotOpen: return issue.detail + ", left out";
    case IssueKind::kNameTooLong: return "stored name would be " + n + " bytes, more than 254, left out";
    case IssueKind::kNameHasBackslash: return "name holds a backslash, which the archive cannot store, left out";
    case IssueKind::kHasNoName: return "has no name of its own to store, left out";
    case IssueKind::kNameLooksLikeDrive:
      return "name begins with a drive prefix, which extraction refuses, left out";
    case IssueKind::kFileTooLarge: return "file is 4 GiB or larger, which the archive cannot store, left out";
    case IssueKind::kIsTheArchive: return "is the archive being written, left out";
    case IssueKind::kLinkLoop: return "symbolic link loop, left out";
    case IssueKind::kNotRegular: return "not a regular file or folder, left out";
    case IssueKind::kBrokenLink: return "broken symbolic link, left out";
    case IssueKind::kCannotList: return "cannot list folder (" + issue.detail + "), stored empty";
    case IssueKind::kShrank: return "file shrank while being packed, stored with zero bytes after byte " + n;
    case IssueKind::kGrew: return "file grew while being packed, only its first " + n + " bytes stored";
    case IssueKind::kReadFailed:
      return "read error (" + issue.detail + "), stored with zero bytes after byte " + n;
    case IssueKind::kRefusedName: return DescribeRefusal(issue.refusal);
    case IssueKind::kCannotCreateFolder: return "cannot create folder: " + issue.detail;
    case IssueKind::kCannotCreateFile: return "cannot create file: " + issue.detail;
    case IssueKind::kCannotWrite: return "cannot write file: " + issue.detail;
    case IssueKind::kCutShort: return "archive ends inside this file, filled with zero bytes after byte " + n;
  }
  return issue.detail;
}

}  // namespace qvn
