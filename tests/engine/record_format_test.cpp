// The record codec: encoding limits, the name test, and decoding of streams
// split at every possible point.
#include <gtest/gtest.h>

#include <vector>

#include "format/record_format.h"
#include "format/record_parser.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::Bytes;

TEST(StoredName, LimitsOfTheNameField) {
  EXPECT_EQ(CheckStoredName(""), StoredNameFault::kEmpty);
  // The length byte counts the closing NUL as well: 254 + 1 = 255 is the most it can hold, and one
  // letter more would not fit.
  EXPECT_EQ(CheckStoredName(std::string(254, 'a')), StoredNameFault::kNone);
  EXPECT_EQ(CheckStoredName(std::string(255, 'a')), StoredNameFault::kTooLong);
  // The explicit length keeps the NUL and the "b"; without it the string would end after "a".
  EXPECT_EQ(CheckStoredName(std::string("a\0b", 3)), StoredNameFault::kHoldsNul);
}

TEST(StoredName, FileHeadEncodesSizeLittleEndian) {
  std::string out;
  // The length byte is 3 for a two-letter name because of the NUL. The size is the largest that
  // four bytes hold, and the head carries no data.
  AppendFileRecordHead("ab", 0xFFFFFFFFu, out);
  EXPECT_EQ(out, Bytes({0x66, 3, 'a', 'b', 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  out.clear();
  // Four different bytes make the order visible, which the FF bytes above cannot do.
  AppendFileRecordHead("x", 0x01020304u, out);
  EXPECT_EQ(out, Bytes({0x66, 2, 'x', 0, 4, 3, 2, 1}));
}

TEST(NameTest, RefusesNamesThatLeaveTheFolder) {
  // Only a component that is exactly ".." is a parent step, so "..settings", "c.." and "..." pass,
  // and so does ".". Both separators split components, even mixed in one name. A drive prefix is a
  // letter and a colon, with or without a separator after it, so "1:x" is an ordinary name.
  const struct {
    const char* name;
    NameRefusal verdict;
  } cases[] = {
      {"a", NameRefusal::kNone},
      {"docs\\img\\logo.png", NameRefusal::kNone},
      {"..settings", NameRefusal::kNone},
      {"a..b\\c..", NameRefusal::kNone},
      {"...", NameRefusal::kNone},
      {"a\\.\\b", NameRefusal::kNone},
      {"1:x", NameRefusal::kNone},
      {"", NameRefusal::kEmpty},
      {"\\abs", NameRefusal::kAbsolute},
      {"/abs", NameRefusal::kAbsolute},
      {"\\\\server\\share", NameRefusal::kAbsolute},
      {"C:\\x", NameRefusal::kDrivePrefix},
      {"c:x", NameRefusal::kDrivePrefix},
      {"z:", NameRefusal::kDrivePrefix},
      {"..", NameRefusal::kParentStep},
      {"..\\x", NameRefusal::kParentStep},
      {"../x", NameRefusal::kParentStep},
      {"a\\..", NameRefusal::kParentStep},
      {"a/..", NameRefusal::kParentStep},
      {"a\\..\\b", NameRefusal::kParentStep},
      {"a/../b", NameRefusal::kParentStep},
      {"a\\b/..\\c", NameRefusal::kParentStep},
  };
  for (const auto& c : cases) EXPECT_EQ(TestStoredName(c.name), c.verdict) << c.name;
}

// Decodes `stream` fed in pieces of `piece` bytes into a readable trace.
std::vector<std::string> Decode(const std::string& stream, std::size_t piece, RecordParser* out = nullptr) {
  // A caller that wants to ask for the parser's position afterwards passes its own parser;
  // otherwise a local one does.
  RecordParser local;
  RecordParser& parser = out ? *out : local;
  std::vector<std::string> trace;
  std::string data;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    std::span<const std::uint8_t> input(bytes + at, std::min(piece, stream.size() - at));
    // One piece can complete several records, so Next is called until it asks for more input, and
    // only then does the next piece follow.
    for (;;) {
      RecordEvent event = parser.Next(input);
      using K = RecordEvent::Kind;
      // Tested outside the switch, because a break inside it would leave only the switch and not
      // this loop.
      if (event.kind == K::kNeedInput) break;
      switch (event.kind) {
        case K::kFolder:
          trace.push_back("d " + std::string(event.name) + (event.refusal == NameRefusal::kNone ? "" : " refused"));
          break;
        case K::kFileHead:
          trace.push_back("f " + std::string(event.name) + " " + std::to_string(event.size) +
                          (event.refusal == NameRefusal::kNone ? "" : " refused"));
          data.clear();
          break;
        // How the data is split depends on the piece size. Joining it until the file ends keeps
        // the trace the same for all sizes.
        case K::kFileData: data.append(reinterpret_cast<const char*>(event.data.data()), event.data.size()); break;
        case K::kFileEnd: trace.push_back("data " + data); break;
        case K::kEnd: trace.push_back("e @" + std::to_string(event.offset)); break;
        case K::kStrayByte: trace.push_back("stray @" + std::to_string(event.offset)); break;
        // These leave no line in the trace, so a stream that yields them decodes as if they were
        // absent.
        case K::kLink:
        case K::kAttributeDamage:
        case K::kNeedInput: break;
      }
    }
  }
  return trace;
}

TEST(RecordParser, DecodesTheSameWhateverThePieces) {
  // The length bytes include the NUL: 5 for "docs", 11 for the ten letters of "docs\a.txt". The
  // file z has size 0 and must still give a file end, seen as "data " with nothing after it.
  const std::string stream = Bytes({0x64, 5}) + "docs" + Bytes({0}) + Bytes({0x66, 11}) + "docs\\a.txt" +
                             Bytes({0, 3, 0, 0, 0}) + "abc" + Bytes({0x66, 2}) + "z" + Bytes({0, 0, 0, 0, 0}) +
                             Bytes({0x65});
  const std::vector<std::string> expected = {"d docs", "f docs\\a.txt 3", "data abc", "f z 0", "data ",
                                             "e @" + std::to_string(stream.size() - 1)};
  // From single bytes up to the whole stream at once, so every boundary between two bytes is a
  // split point in some round.
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    EXPECT_EQ(Decode(stream, piece), expected) << "pieces of " << piece;
  }
}

TEST(RecordParser, MalformedNameFieldsAreRefusedButKeepStep) {
  // The parser goes by the length byte even when the name is bad. "a\0b\0" is read as "a", yet all
  // four bytes are passed over. The records take 7, 5, 6 and 7 bytes, which puts the end tag at
  // offset 25; a field misjudged by one byte would shift it or turn up stray bytes.
  const std::string stream = Bytes({0x66, 0, 1, 0, 0, 0}) + "X" +  // length byte 0
                             Bytes({0x64, 3}) + "abc" +            // no NUL
                             Bytes({0x64, 4}) + std::string("a\0b\0", 4) +  // NUL before the end
                             Bytes({0x66, 1, 0, 0, 0, 0, 0}) +      // empty name
                             Bytes({0x65});
  EXPECT_EQ(Decode(stream, 1), (std::vector<std::string>{"f  1 refused", "data X", "d abc refused", "d a",
                                                          "f  0 refused", "data ", "e @25"}));
}

TEST(RecordParser, StrayBytesArePassedOverOneByOne) {
  // Offsets count from the start of the stream: the folder record fills 2 to 5, so FF is at 6 and
  // the end tag at 7. With pieces of three, the folder's tag arrives in one piece and the rest of
  // its record in the next.
  const std::string stream = Bytes({0x00, 0x7A}) + Bytes({0x64, 2}) + "d" + Bytes({0}) + Bytes({0xFF, 0x65});
  EXPECT_EQ(Decode(stream, 3), (std::vector<std::string>{"stray @0", "stray @1", "d d", "stray @6", "e @7"}));
}

TEST(RecordParser, CountsBytesAfterTheEnd) {
  RecordParser parser;
  // The end tag shares its piece with "tra", and these three must count too: 3 + 10 = 13.
  Decode(Bytes({0x65}) + "trailing junk", 4, &parser);
  EXPECT_EQ(parser.position(), RecordParser::Position::kAfterEnd);
  EXPECT_EQ(parser.bytes_after_end(), 13u);
}

TEST(RecordParser, KnowsWhereAStreamWasCut) {
  const std::string stream = Bytes({0x66, 2}) + "n" + Bytes({0, 4, 0, 0, 0}) + "data" + Bytes({0x65});
  // The position names the field that the next byte would belong to. The name field covers bytes 1
  // to 3, its length byte included, the size 4 to 7 and the data 8 to 11. After four bytes the
  // name is complete, so the parser is already in the size field, and after twelve it waits for a
  // tag.
  const struct {
    std::size_t length;
    RecordParser::Position position;
  } cuts[] = {{0, RecordParser::Position::kAtTag},       {1, RecordParser::Position::kInNameField},
              {3, RecordParser::Position::kInNameField}, {4, RecordParser::Position::kInSizeField},
              {7, RecordParser::Position::kInSizeField}, {8, RecordParser::Position::kInData},
              {11, RecordParser::Position::kInData},     {12, RecordParser::Position::kAtTag},
              {13, RecordParser::Position::kAfterEnd}};
  for (const auto& cut : cuts) {
    RecordParser parser;
    Decode(stream.substr(0, cut.length), 5, &parser);
    EXPECT_EQ(parser.position(), cut.position) << "cut at " << cut.length;
  }
}

}  // namespace
}  // namespace qvn
