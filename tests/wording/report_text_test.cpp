// The reasons of the issues the engine hands over as kinds: what it found
// in an entry's way, and a part written or a partial archive that stayed
// behind. The end-to-end tests reach most of them; out of memory and a
// removal that fails only come here.
#include <gtest/gtest.h>

#include "report_text.h"

namespace qvn {
namespace {

// The cases fill PathIssue by position, so a field added or moved there shifts their meaning. The
// number after the reason is read by kind: entries below a folder that could not be created, or
// files extracted before a stop. The last string, where given, is why the removal failed. With no
// reason of its own, such an issue reads "partly written" instead.
TEST(ReportText, ObstaclesAndPartsLeftAreWordedInPlaceOfTheSystemsReason) {
  const struct {
    PathIssue issue;
    const char* reason;
  } cases[] = {
      {{"a", IssueKind::kCannotCreateFolder, {}, 2, {}, Obstacle::kFileThere},
       "cannot create folder: a file of that name exists, and 2 more below it"},
      {{"a", IssueKind::kCannotCreateFile, {}, 0, {}, Obstacle::kClimbsOut},
       "cannot create file: a component is \"..\""},
      {{"a", IssueKind::kCannotCreateFile, {}, 0, {}, Obstacle::kNamesAFolder},
       "cannot create file: the name is a folder's"},
      {{"a", IssueKind::kCannotCreateLink, {}, 0, {}, Obstacle::kFolderThere},
       "cannot create symbolic link: a folder of that name exists"},
      {{"a", IssueKind::kCannotCreateFile, {}, 0, {}, Obstacle::kOtherThere},
       "cannot create file: something other than a file has that name"},
      {{"a", IssueKind::kCannotWrite, {}, 0, {}, Obstacle::kOutOfMemory},
       "cannot write file: out of memory, not written"},
      {{"a", IssueKind::kCannotOpen, {}, 0, {}, Obstacle::kOutOfMemory}, "out of memory, left out"},
      // The system's reason, alone or with the removal's that failed after it.
      {{"a", IssueKind::kCannotWrite, "input/output error", 0, {}, Obstacle::kNone},
       "cannot write file: input/output error"},
      {{"a", IssueKind::kCannotWrite, "input/output error", 0, {}, Obstacle::kNone, "permission denied"},
       "cannot write file: input/output error, and the part written cannot be removed (permission denied)"},
      {{"a", IssueKind::kCannotWrite, {}, 0, {}, Obstacle::kNone, "permission denied"},
       "cannot write file: partly written, and cannot be removed (permission denied)"},
      {{"a", IssueKind::kStoppedNoSpace, "no space left on device", 1, {}, Obstacle::kNone, "busy"},
       "no space left on device, and the part written cannot be removed (busy), extraction stopped with 1 file "
       "extracted"},
  };
  // The path "a" appears in none of the expected texts: DescribeIssue gives the reason alone, and
  // the caller puts the path before it.
  for (const auto& c : cases) EXPECT_EQ(DescribeIssue(c.issue), c.reason);
}

// The reports are first worded without a leftover archive, then again with one, to show that the
// leftover is added after the cause and does not replace it.
TEST(ReportText, APackThatWroteNothingNamesThePartialArchiveLeftBehind) {
  PackReport cancelled;
  cancelled.cancelled = true;
  PackReport failed;
  failed.failure = IoStatus::Error(IoErrorKind::kNoSpace, "no space left on device");
  EXPECT_EQ(DescribePackFailure(cancelled), "packing was cancelled");
  EXPECT_EQ(DescribePackFailure(failed), "no space left on device");
  PackReport no_thread;
  no_thread.failure = IoStatus::Error(IoErrorKind::kNoThread, "resource temporarily unavailable");
  // A thread that cannot be started gets words before the system's reason, which alone would not
  // say what was unavailable; a full disk's reason stands as it is.
  EXPECT_EQ(DescribePackFailure(no_thread), "cannot start a thread: resource temporarily unavailable");
  // Out of memory comes with an empty system reason, so the words have to follow from the error
  // kind.
  no_thread.failure = IoStatus::Error(IoErrorKind::kOutOfMemory, {});
  EXPECT_EQ(DescribePackFailure(no_thread), "out of memory");
  // The loop goes over pointers so that the changes reach the two reports above; copies would
  // leave them as they were.
  for (PackReport* report : {&cancelled, &failed}) {
    report->partial_archive = "/b/.a.qvn.tmp";
    report->partial_removal = IoStatus::Error(IoErrorKind::kAccessDenied, "permission denied");
  }
  EXPECT_EQ(DescribePackFailure(cancelled),
            "packing was cancelled; the partial archive /b/.a.qvn.tmp could not be removed (permission denied)");
  EXPECT_EQ(DescribePackFailure(failed),
            "no space left on device; the partial archive /b/.a.qvn.tmp could not be removed (permission denied)");
  PackReport nothing;
  nothing.partial_archive = "/b/.a.qvn.tmp";
  nothing.partial_removal = IoStatus::Error(IoErrorKind::kAccessDenied, "permission denied");
  // With neither a cancellation nor a failure to name, the leftover archive's sentence stands
  // alone, without the "; " that joins it to a cause.
  EXPECT_EQ(DescribePackFailure(nothing), "the partial archive /b/.a.qvn.tmp could not be removed (permission denied)");
}

}  // namespace
}  // namespace qvn
