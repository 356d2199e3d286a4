// The words both windows show outside a job.
#include <gtest/gtest.h>

#include <string>

#include "qvn_version.h"
#include "window_words.h"

namespace qvn {
namespace {

// The suffix is compared without regard to case and counts only at the very end: "a.qvn.txt" gains
// another, and a bare "qvn" without the dot does too. A name that is nothing but ".qvn" stays as
// it is.
TEST(ArchivePathForPack, AppendsTheSuffixOnlyWhenMissing) {
  const struct {
    const char* chosen;
    const char* archive;
  } cases[] = {{"C:\\b\\backup", "C:\\b\\backup.qvn"},
               {"C:\\b\\backup.qvn", "C:\\b\\backup.qvn"},
               {"C:\\b\\BACKUP.QVN", "C:\\b\\BACKUP.QVN"},
               {"/b/Backup.Qvn", "/b/Backup.Qvn"},
               {"C:\\b\\a.qvn.txt", "C:\\b\\a.qvn.txt.qvn"},
               {"C:\\b\\qvn", "C:\\b\\qvn.qvn"},
               {"/b/.qvn", "/b/.qvn"},
               {"", ".qvn"}};
  for (const auto& c : cases) EXPECT_EQ(ArchivePathForPack(c.chosen), c.archive) << c.chosen;
}

TEST(WindowWords, TheReplaceQuestionShowsTheNamePrintableAndShort) {
  EXPECT_EQ(AskReplaceArchive("/b/backup.qvn"), "/b/backup.qvn already exists.\nDo you want to replace it?");
  // This path is 208 bytes long, so staying under 120 with the question's own words included
  // proves that it was cut.
  const std::string asked = AskReplaceArchive("/b/" + std::string(200, 'x') + "\x1b.qvn");
  EXPECT_EQ(asked.find('\x1b'), std::string::npos);
  EXPECT_LT(asked.size(), 120u);
}

TEST(WindowWords, AboutNamesTheVersionTheCreditsAndTheLicence) {
  const std::string plain = AboutText("");
  // Searching backwards from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(plain.rfind("QVN Builder " QVN_VERSION "\n", 0), 0u);
  EXPECT_NE(plain.find("Mark Adler, and where built in by libdeflate and ISA-L.\n\nCopyright"), std::string::npos);
  EXPECT_NE(plain.find("MIT License"), std::string::npos);
  // The extra sentence joins the credits' paragraph after a space; an empty one leaves no space
  // behind, as the check above shows.
  EXPECT_NE(AboutText("The window is drawn by Qt.").find("ISA-L. The window is drawn by Qt.\n\nCopyright"),
            std::string::npos);
}

}  // namespace
}  // namespace qvn
