/*
 * Pulls the stream in pieces of 256 KiB, asks the parser for events until it needs more input, and
 * passes them to the visitor while counting records and stray bytes. Whatever ends the loop goes
 * through one closing step, which notes where the parser stood and closes off a file still open at
 * the visitor. The description is later built from those same fields, so both sides must agree on
 * their meaning.
 */
#include "extract/archive_reader.h"

#include <vector>

#include "container/container_reader.h"

namespace qvn {
namespace {

constexpr std::size_t kStreamChunk = 256 * 1024;

bool IsTag(std::uint8_t byte) { return byte == kFolderTag || byte == kFileTag || byte == kEndTag; }

ReadOutcome::Kind KindOf(const ContainerStatus& status) {
  switch (status.kind) {
    case ContainerStatus::Kind::kOk:
    case ContainerStatus::Kind::kTruncated: return ReadOutcome::Kind::kTruncated;
    case ContainerStatus::Kind::kDamaged: return ReadOutcome::Kind::kDamaged;
    case ContainerStatus::Kind::kReadError: return ReadOutcome::Kind::kReadError;
  }
  return ReadOutcome::Kind::kDamaged;
}

// Hands one parsed event to the visitor; returns true at the end record.
bool Dispatch(const RecordEvent& event, RecordVisitor& visitor, ReadOutcome& outcome) {
  using K = RecordEvent::Kind;
  switch (event.kind) {
    case K::kFolder:
      ++outcome.records;
      visitor.OnFolder(event);
      return false;
    case K::kFileHead: visitor.OnFileHead(event); return false;
    case K::kFileData: visitor.OnFileData(event.data); return false;
    case K::kFileEnd:
      // A file counts only once its data is complete, so until then `records` is also its
      // zero-based index: with two records done and the third cut short it is 2, described as
      // "record 3".
      ++outcome.records;
      visitor.OnFileEnd();
      return false;
    case K::kStrayByte:
      // The old count is zero just for the first stray byte, so later ones leave its offset alone.
      if (outcome.stray_bytes++ == 0) outcome.first_stray_offset = event.offset;
      return false;
    case K::kEnd: ++outcome.records; return true;
    case K::kNeedInput: return false;
  }
  return false;
}

}  // namespace

ReadOutcome ReadArchive(ReadableFile& file, RecordVisitor& visitor, const CancelFlag* cancel) {
  std::unique_ptr<ContainerReader> container = MakeContainerReader(file);
  RecordParser parser;
  ReadOutcome outcome;
  std::vector<std::uint8_t> buffer(kStreamChunk);
  bool first_piece = true;

  auto finish = [&](ReadOutcome::Kind kind, std::string reason) {
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    outcome.position = parser.position();
    outcome.stream_offset = parser.offset();
    outcome.record_index = outcome.records;
    // Only in these two positions is there a current record whose name has been read in full.
    if (parser.position() == RecordParser::Position::kInSizeField ||
        parser.position() == RecordParser::Position::kInData) {
      outcome.record_name = std::string(parser.current_name());
    }
    // The visitor has had OnFileHead and will get no OnFileEnd, so it is told here to close the
    // file; damage and read errors count as a cut too.
    if (parser.position() == RecordParser::Position::kInData) {
      if (kind == ReadOutcome::Kind::kCancelled) {
        visitor.OnFileAbandoned();
      } else {
        visitor.OnFileCut();
      }
    }
    return outcome;
  };

  for (;;) {
    // Looked at before each read, so a request that comes during the last piece still lets the
    // read end as complete.
    if (cancel != nullptr && cancel->requested()) return finish(ReadOutcome::Kind::kCancelled, {});
    std::size_t count = 0;
    const ContainerStatus status = container->Read(buffer, count);
    // Bytes that came with a failing status are parsed before that status is looked at, so the
    // visitor gets all that was read ahead of the failure.
    std::span<const std::uint8_t> input(buffer.data(), count);
    if (first_piece && count > 0) {
      first_piece = false;
      if (!IsTag(buffer[0])) return finish(ReadOutcome::Kind::kNotAnArchive, "does not begin with a record");
    }
    bool at_end = false;
    while (!at_end) {
      const RecordEvent event = parser.Next(input);
      if (event.kind == RecordEvent::Kind::kNeedInput) break;
      at_end = Dispatch(event, visitor, outcome);
    }
    if (at_end) {
      TrailingBytes trailing;
      // Once the end record is found, the outcome rests on this call and no longer on the status
      // of the last Read.
      const ContainerStatus trailer = container->FinishArchive(parser.offset(), trailing);
      if (!trailer.ok()) return finish(KindOf(trailer), trailer.reason);
      outcome.trailing_bytes = trailing.count;
      outcome.trailing_offset = trailing.offset;
      return finish(ReadOutcome::Kind::kComplete, {});
    }
    if (!status.ok()) {
      if (first_piece) return finish(ReadOutcome::Kind::kNotAnArchive, status.reason);
      return finish(KindOf(status), status.reason);
    }
    if (count == 0) {
      if (first_piece) return finish(ReadOutcome::Kind::kNotAnArchive, "empty");
      return finish(ReadOutcome::Kind::kTruncated, {});
    }
  }
}

std::string DescribeReadOutcome(const ReadOutcome& outcome) {
  using K = ReadOutcome::Kind;
  using P = RecordParser::Position;
  switch (outcome.kind) {
    case K::kComplete: {
      // A complete read can still be described as damaged: one stray byte at 90 and three trailing
      // bytes at 4096 give "damaged: 1 stray byte between records, the first at stream offset 90;
      // 3 bytes after the end of the archive, at offset 4096".
      std::string damage;
      if (outcome.stray_bytes > 0) {
        damage = std::to_string(outcome.stray_bytes) + " stray byte" + (outcome.stray_bytes == 1 ? "" : "s") +
                 " between records, the first at stream offset " + std::to_string(outcome.first_stray_offset);
      }
      if (outcome.trailing_bytes > 0) {
        if (!damage.empty()) damage += "; ";
        damage += std::to_string(outcome.trailing_bytes) + " byte" + (outcome.trailing_bytes == 1 ? "" : "s") +
                  " after the end of the archive, at offset " + std::to_string(outcome.trailing_offset);
      }
      return damage.empty() ? "complete" : "damaged: " + damage;
    }
    case K::kNotAnArchive: return "not a qvn archive (" + outcome.reason + ")";
    case K::kReadError: return "cannot read: " + outcome.reason;
    case K::kCancelled:
      return "cancelled after " + std::to_string(outcome.records) + " record" + (outcome.records == 1 ? "" : "s");
    case K::kDamaged:
      if (outcome.position == RecordParser::Position::kAfterEnd) return "damaged: " + outcome.reason;
      break;
    case K::kTruncated: break;
  }
  std::string where;
  const std::string record = "record " + std::to_string(outcome.record_index + 1);
  const std::string named =
      outcome.record_name.empty() ? "" : " (" + HostPathFromStoredName(outcome.record_name) + ")";
  switch (outcome.position) {
    case P::kAtTag: where = "before the end record"; break;
    case P::kInNameField: where = "inside the name field of " + record; break;
    case P::kInSizeField: where = "inside the size field of " + record + named; break;
    case P::kInData: where = "inside the data of " + record + named; break;
    // Only a truncation gets here, since damage in this position has returned above with its
    // reason alone.
    case P::kAfterEnd: where = "after the end record"; break;
  }
  where += ", at stream offset " + std::to_string(outcome.stream_offset);
  if (outcome.kind == K::kTruncated) return "truncated: archive ends " + where;
  return "damaged: " + outcome.reason + " " + where;
}

}  // namespace qvn
