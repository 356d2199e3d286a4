// Archives made of random records, names and bytes, in the thousands: the
// reader always terminates, and extraction never creates anything outside
// its folder. (Run under the sanitizers by the asan preset.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "extract/extractor.h"
#include "format/record_format.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::ScratchFolder;

// Joins one to four parts with either separator, so parent steps, drive prefixes, empty components
// and absolute names turn up often, next to harmless names.
std::string RandomName(std::mt19937& random) {
  static const char* const kParts[] = {"..", ".", "a", "b", "C:", "c:x", "", "...", "x..", "\\", "/", "d"};
  std::string name;
  const int parts = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < parts; ++i) {
    if (i > 0) name += (random() % 2) ? '\\' : '/';
    name += kParts[random() % std::size(kParts)];
  }
  // One name in eight gets an arbitrary byte, which may be NUL or a byte outside ASCII.
  if (!name.empty() && random() % 8 == 0) name[random() % name.size()] = static_cast<char>(random());
  // Four parts of up to three bytes and three separators make 15 bytes at most, so the cut keeps
  // the field limit even if longer parts are added.
  return name.substr(0, 254);
}

std::string RandomStream(std::mt19937& random) {
  std::string stream;
  const int records = static_cast<int>(random() % 12);
  for (int i = 0; i < records; ++i) {
    switch (random() % 5) {
      case 0: AppendFolderRecord(RandomName(random), stream); break;
      case 1:
      case 2: {
        const std::string data(random() % 40, static_cast<char>('0' + random() % 10));
        AppendFileRecordHead(RandomName(random), data.size(), stream);
        stream += data;
        break;
      }
      case 3:  // raw bytes: stray tags, broken fields, huge sizes
        for (int n = static_cast<int>(random() % 12); n > 0; --n) stream.push_back(static_cast<char>(random()));
        break;
      default:
        // The random byte becomes the name length, so the records after it are swallowed as name,
        // size and data.
        stream.push_back(static_cast<char>(kFileTag));
        stream.push_back(static_cast<char>(random()));
        break;
    }
  }
  if (random() % 3) stream.push_back(static_cast<char>(kEndTag));
  // Cuts one stream in four at any point, down to nothing.
  if (random() % 4 == 0 && !stream.empty()) stream.resize(random() % stream.size());
  return stream;
}

TEST(RandomArchives, NeverEscapeTheExtractionFolder) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Printed before the round runs, so a hang or crash still tells its number; SCOPED_TRACE
    // speaks only when an assertion fails.
    if (std::getenv("QVN_TRACE_ROUNDS")) std::fprintf(stderr, "round %d\n", round);
    std::string archive = RandomStream(random);
    if (random() % 2) archive = test::GzipWithZlib(archive);
    // The mask is 1 to 255, not 0, so the chosen byte does change.
    if (random() % 5 == 0 && !archive.empty()) archive[random() % archive.size()] ^= static_cast<char>(1 + random() % 255);
    ScratchFolder scratch;
    test::WriteWholeFile(scratch / "a.qvn", archive);
    test::MakeFolder(scratch / "out");
    // The report is ignored, since any outcome is allowed as long as the call returns.
    ExtractArchiveInto(scratch / "a.qvn", scratch / "out");
    // The listing starts at the scratch folder, one level above out, so a file that climbs out by
    // one step is seen.
    for (const std::string& path : test::ListTree(scratch.path())) {
      if (path == "a.qvn") continue;
      ASSERT_EQ(path.rfind("out/", 0), 0u) << path;
    }
  }
}

}  // namespace
}  // namespace qvn
