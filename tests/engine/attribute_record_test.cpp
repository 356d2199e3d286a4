// The attribute record: its fields, the hostile records it refuses, link
// targets, and how the parser ties a record to the one after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/attribute_record.h"
#include "format/record_format.h"
#include "format/record_parser.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::Bytes;

// The values stand at the edge of what is accepted: one second below this time is refused as out
// of range, nine digits are the most that nanoseconds may have, and 0777 is the highest mode three
// octal digits can say.
TEST(AttributeRecord, WritesOnlyBytesThatAreNoTag) {
  RecordAttributes all;
  all.has_time = true;
  all.modified = {-11644473600, 999999999};
  all.has_permissions = true;
  all.permissions = 0777;
  all.link = true;
  all.link_to_folder = true;
  all.utf8_name = true;
  std::string out;
  AppendAttributeRecord(all, out);
  EXPECT_EQ(out, "aT-11644473600,N999999999,P777,LD,U.");
  // Starts past byte 0, the letter that opens the record; the closing dot is checked along with
  // the body.
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_TRUE(IsAttributeRecordByte(static_cast<std::uint8_t>(out[i]))) << out;
  }
  // Case matters here: the capital D of "LD" is allowed, while a lowercase d, e or f in the body
  // could be taken for the start of the next record by a reader looking for tags.
  EXPECT_EQ(out.find_first_of("def"), std::string::npos);
  RecordAttributes back;
  // The body goes in without its opening letter and closing dot: of the four bytes "aT5.",
  // substr(1, 2) leaves "T5".
  ASSERT_EQ(ParseAttributeBody(std::string_view(out).substr(1, out.size() - 2), back), AttributeFault::kNone);
  EXPECT_EQ(back, all);
  // AppendAttributeRecord adds to the string it is given, so the old record has to go first. With
  // nothing set it still writes a record, one with an empty body.
  out.clear();
  AppendAttributeRecord(RecordAttributes{}, out);
  EXPECT_EQ(out, "a.");
}

// Numbers have one spelling: no leading zero, no "-0", and exactly three octal digits for P. The
// digit count is judged before the range, so twelve nines are a time out of range but thirteen
// digits are a bad number. A field must open with a capital letter as its key, which is why "7T1"
// counts as an empty field, and N needs a T in the same record.
TEST(AttributeRecord, ReadsEachFieldAndRefusesHostileOnes) {
  const struct {
    const char* body;
    AttributeFault fault;
  } cases[] = {
      {"", AttributeFault::kNone},
      {"T0", AttributeFault::kNone},
      {"T1700000000,N5,P644", AttributeFault::kNone},
      {"P000", AttributeFault::kNone},
      {"L", AttributeFault::kNone},
      {"X12345,T1", AttributeFault::kNone},          // a later writer's field, passed over
      {"QABC-9", AttributeFault::kNone},              // its value may hold letters
      {"T253402300799", AttributeFault::kNone},       // 9999-12-31 23:59:59
      {"T253402300800", AttributeFault::kTimeOutOfRange},
      {"T-11644473601", AttributeFault::kTimeOutOfRange},
      {"T999999999999", AttributeFault::kTimeOutOfRange},
      {"T1000000000000", AttributeFault::kBadNumber},  // 13 digits
      {"T-0", AttributeFault::kBadNumber},
      {"T01", AttributeFault::kBadNumber},
      {"T", AttributeFault::kBadNumber},
      {"T12A", AttributeFault::kBadNumber},
      {"T1-2", AttributeFault::kBadNumber},
      {"T1,N1000000000", AttributeFault::kBadNumber},  // 10 digits
      {"N5", AttributeFault::kNanosecondsWithoutTime},
      {"P4755", AttributeFault::kBadNumber},           // set-user-ID cannot be said
      {"P1777", AttributeFault::kBadNumber},           // nor sticky
      {"P75", AttributeFault::kBadNumber},
      {"P789", AttributeFault::kBadNumber},
      {"LF", AttributeFault::kBadLinkKind},
      {"UX", AttributeFault::kBadNumber},
      {"T1,T2", AttributeFault::kRepeatedKey},
      {"T1,,P644", AttributeFault::kEmptyField},
      {"T1,", AttributeFault::kEmptyField},
      {",T1", AttributeFault::kEmptyField},
      {"7T1", AttributeFault::kEmptyField},
      {"T1.", AttributeFault::kBadByte},
      {"T1;", AttributeFault::kBadByte},
  };
  for (const auto& c : cases) {
    RecordAttributes out;
    out.permissions = 0123;  // untouched unless the record is sound
    const AttributeFault fault = ParseAttributeBody(c.body, out);
    EXPECT_EQ(fault, c.fault) << c.body;
    // A refused body must leave the caller's permissions as they were: "P4755" is turned down and
    // 0123 is still there, so no digits may be stored before the verdict is known.
    if (fault != AttributeFault::kNone) {
      EXPECT_EQ(out.permissions, 0123u) << c.body;
    }
  }
  RecordAttributes unused;
  // The key is unknown and would be passed over in a shorter body, so it is the length of 127
  // bytes alone that gets this one refused.
  EXPECT_EQ(ParseAttributeBody("X" + std::string(126, '1'), unused), AttributeFault::kTooLong);
}

// A target may climb as many folders as its own name lies deep. "a\\b\\link" is two deep, so two
// ".." reach the top and are accepted; "a\\link" is one deep, so the second ".." leaves the
// folder. Only leading ".." are weighed this way: "x/.." is refused although it seems to stay
// inside. Both slashes separate names, and an empty target or one with a drive letter counts as
// absolute.
TEST(AttributeRecord, LinkTargetsStayInsideTheExtractionFolder) {
  const struct {
    const char* name;
    std::string target;
    LinkRefusal verdict;
  } cases[] = {
      {"lib", "lib.so.1", LinkRefusal::kNone},
      {"a\\b\\link", "..\\..\\top", LinkRefusal::kNone},
      {"a\\link", "../sibling/file", LinkRefusal::kNone},
      {"a\\link", "./x/./y", LinkRefusal::kNone},
      {"link", ".", LinkRefusal::kNone},
      {"link", std::string(255, 'n'), LinkRefusal::kNone},
      {"link", "..", LinkRefusal::kLeavesFolder},
      {"a\\link", "../../x", LinkRefusal::kLeavesFolder},
      {"a\\b\\link", "x/../../..", LinkRefusal::kLeavesFolder},  // ".." after a name: through a link, maybe
      {"a\\link", "x/..", LinkRefusal::kLeavesFolder},
      {"link", "/etc/passwd", LinkRefusal::kAbsolute},
      {"link", "\\\\server\\share", LinkRefusal::kAbsolute},
      {"link", "C:\\Windows", LinkRefusal::kAbsolute},
      {"link", "c:x", LinkRefusal::kAbsolute},
      {"link", "", LinkRefusal::kAbsolute},
      {"link", std::string("a\0b", 3), LinkRefusal::kHoldsNul},
  };
  for (const auto& c : cases) EXPECT_EQ(TestLinkTarget(c.name, c.target), c.verdict) << c.name << " -> " << c.target;
}

// Decodes `stream` in pieces of `piece` bytes into a readable trace.
std::vector<std::string> Trace(const std::string& stream, std::size_t piece, bool attach = true) {
  // One parser serves the whole stream, so a record split between two pieces is carried over from
  // one piece to the next.
  RecordParser parser(attach);
  std::vector<std::string> trace;
  std::string data;
  // The fault is added before the early return because it can come without attributes, as it does
  // for a link mark on a folder.
  const auto attributes = [](const RecordEvent& event) {
    std::string text;
    if (event.attribute_fault != AttributeFault::kNone) {
      text += " fault=" + std::to_string(static_cast<int>(event.attribute_fault));
    }
    if (!event.has_attributes) return text;
    const RecordAttributes& a = event.attributes;
    // The nanoseconds are printed as a plain number without padding, so 100 s and 7 ns read
    // "100.7", which is not a decimal fraction. Permissions come out in decimal.
    if (a.has_time) text += " t=" + std::to_string(a.modified.seconds) + "." + std::to_string(a.modified.nanoseconds);
    if (a.has_permissions) text += " p=" + std::to_string(a.permissions);
    if (a.link) text += a.link_to_folder ? " link-folder" : " link";
    return text;
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  // `piece` must not be zero, or `at` would never move and the loop would not end.
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    std::span<const std::uint8_t> input(bytes + at, std::min(piece, stream.size() - at));
    for (;;) {
      // The same span is passed again and again, so Next has to move it past the bytes it used;
      // one piece can give several events.
      const RecordEvent event = parser.Next(input);
      using K = RecordEvent::Kind;
      // This test stands before the switch because a break inside the switch would leave only the
      // switch and not the loop over this piece.
      if (event.kind == K::kNeedInput) break;
      switch (event.kind) {
        case K::kFolder: trace.push_back("d " + std::string(event.name) + attributes(event)); break;
        case K::kFileHead:
          trace.push_back("f " + std::string(event.name) + " #" + std::to_string(event.index) + attributes(event));
          break;
        // Data leaves no line in the trace, since how many data events a file gives may depend on
        // the piece size, and traces of different piece sizes must compare equal.
        case K::kFileData: break;
        case K::kFileEnd: trace.push_back("file-end"); break;
        case K::kLink:
          trace.push_back("l " + std::string(event.name) + " -> " + std::string(event.link_target) + " #" +
                          std::to_string(event.index) + attributes(event) +
                          (event.link_refusal == LinkRefusal::kNone ? "" : " refused"));
          break;
        case K::kEnd: trace.push_back("e"); break;
        // The offset counts from the start of the stream and not of the piece, so it too is the
        // same for each piece size.
        case K::kStrayByte: trace.push_back("stray @" + std::to_string(event.offset)); break;
        case K::kAttributeDamage:
          trace.push_back("damage @" + std::to_string(event.offset) + " fault=" +
                          std::to_string(static_cast<int>(event.attribute_fault)));
          break;
        case K::kNeedInput: break;
      }
    }
  }
  return trace;
}

std::string Folder(const std::string& name) {
  std::string out;
  AppendFolderRecord(name, out);
  return out;
}

// The head announces the data's size and the bytes follow it unmarked, so a link is written just
// like a file whose data is the target.
std::string File(const std::string& name, const std::string& data) {
  std::string out;
  AppendFileRecordHead(name, data.size(), out);
  return out + data;
}

// Gives a fault as the number Trace prints, so expected lines follow the enum if its values move.
int Fault(AttributeFault fault) { return static_cast<int>(fault); }

TEST(RecordParser, TiesAttributesToTheRecordAfterThemInAnyPieces) {
  const std::string stream = "aT100,N7,P755." + Folder("bin") + "aT5,P700." + File("bin\\run", "#!") +
                             "aLD,T9." + File("bin\\up", "..") + File("plain", "x") + Bytes({0x65});
  // P755 is octal: 7*64 + 5*8 + 5 = 493, and P700 is 448. The folder takes index 0, so the files
  // start at #1, and the link takes a number as a file does. "plain" shows no attributes, as a
  // record serves only the one after it.
  const std::vector<std::string> expected = {
      "d bin t=100.7 p=493", "f bin\\run #1 t=5.0 p=448", "file-end", "l bin\\up -> .. #2 t=9.0 link-folder",
      "f plain #3", "file-end", "e"};
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    EXPECT_EQ(Trace(stream, piece), expected) << "pieces of " << piece;
  }
  // Turned off, the records read as they do to a reader that knows none:
  // the link is a small file holding its target.
  EXPECT_EQ(Trace(stream, 7, false), (std::vector<std::string>{"d bin", "f bin\\run #1", "file-end", "f bin\\up #2",
                                                                "file-end", "f plain #3", "file-end", "e"}));
}

// A damaged record is reported where it starts, and the record after it reads as if it had none. A
// bad byte ends the record on the spot: in "aT1x." the x at 3 and the dot at 4 become stray bytes,
// while the tag of a file record in that place is read as usual. A bad number or an overlong body
// is passed over up to its dot. Link faults differ: the record stays a plain file or folder
// carrying the fault, and a refused target still arrives as a link.
TEST(RecordParser, DamagedAttributeRecordsAreReportedAndNoneOfThemUsed) {
  const std::string long_record = "aX" + std::string(200, '9') + ".";
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> trace;
  } cases[] = {
      {"a bad number", "aT1x." + File("a", "1"),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kBadByte)), "stray @3", "stray @4", "f a #0",
        "file-end"}},
      {"a setuid mode", "aP4755." + File("a", "1"),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kBadNumber)), "f a #0", "file-end"}},
      {"a record past its bound", long_record + File("a", "1"),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kTooLong)), "f a #0", "file-end"}},
      {"not closed before a record", "aT1" + File("a", "1"),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kBadByte)), "f a #0", "file-end"}},
      {"before the end record", "aT1." + Bytes({0x65}),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kNoRecordAfter)), "e"}},
      {"before another attribute record", "aT1.aT2." + File("a", "1"),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kNoRecordAfter)), "f a #0 t=2.0", "file-end"}},
      {"before a stray byte", "aT1.!" + File("a", "1"),
       {"damage @0 fault=" + std::to_string(Fault(AttributeFault::kNoRecordAfter)), "stray @4", "f a #0",
        "file-end"}},
      {"a link mark on a folder", "aL,T1." + Folder("d"),
       {"d d fault=" + std::to_string(Fault(AttributeFault::kLinkOnFolder))}},
      {"an empty link", "aL." + File("l", ""),
       {"f l #0 fault=" + std::to_string(Fault(AttributeFault::kBadLinkTarget)), "file-end"}},
      {"a link target past its bound", "aL." + File("l", std::string(4096, 'x')),
       {"f l #0 fault=" + std::to_string(Fault(AttributeFault::kBadLinkTarget)), "file-end"}},
      {"an absolute link", "aL." + File("l", "/etc"), {"l l -> /etc #0 link refused"}},
      {"a climbing link", "aL." + File("a\\l", "../.."), {"l a\\l -> ../.. #0 link refused"}},
  };
  for (const auto& c : cases) {
    // One byte at a time puts a cut between any two bytes, while the full size hands the parser
    // the whole stream at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, c.stream.size()}) {
      EXPECT_EQ(Trace(c.stream, piece), c.trace) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(RecordParser, KnowsWhereAStreamWasCutInsideAttributesOrALink) {
  const std::string stream = "aL." + File("l", "target") + Bytes({0x65});
  // The attribute record takes the first three bytes, so a cut at 3 leaves the parser waiting for
  // a tag, with the link mark read but its file not yet begun. At 13 it is inside "target", and at
  // 17 the target is complete.
  const struct {
    std::size_t length;
    RecordParser::Position position;
  } cuts[] = {{1, RecordParser::Position::kInAttributes},
              {3, RecordParser::Position::kAtTag},
              {13, RecordParser::Position::kInLinkTarget},
              {17, RecordParser::Position::kAtTag}};
  for (const auto& cut : cuts) {
    RecordParser parser;
    std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(stream.data()), cut.length);
    // The events themselves don't matter here. The parser has to run until it asks for input,
    // because only then does position() tell where the cut fell.
    while (parser.Next(input).kind != RecordEvent::Kind::kNeedInput) {
    }
    EXPECT_EQ(parser.position(), cut.position) << "cut at " << cut.length;
  }
}

}  // namespace
}  // namespace qvn
