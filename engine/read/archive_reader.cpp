#include "read/archive_reader.h"

#include <vector>

#include "container/container_reader.h"

namespace qvn {
namespace {

constexpr std::size_t kStreamChunk = 256 * 1024;

bool IsTag(std::uint8_t byte) {
  return byte == kFolderTag || byte == kFileTag || byte == kEndTag || byte == kAttributeTag;
}

// Counts an attribute record that is not used.
void CountAttributeDamage(const RecordEvent& event, ReadOutcome& outcome) {
  if (event.attribute_fault == AttributeFault::kNone) return;
  if (outcome.damaged_attributes++ == 0) {
    outcome.first_damaged_attributes_offset = event.attribute_offset;
    outcome.first_attribute_fault = event.attribute_fault;
  }
}

// How a read that the container stopped with `failure` ends.
ReadOutcome::Kind KindOf(const ContainerStatus& failure) {
  using C = ContainerStatus::Kind;
  if (failure.kind == C::kDamaged) return ReadOutcome::Kind::kDamaged;
  if (failure.kind == C::kReadError) return ReadOutcome::Kind::kReadError;
  if (failure.kind == C::kOutOfMemory) return ReadOutcome::Kind::kOutOfMemory;
  return ReadOutcome::Kind::kTruncated;
}

// Hands one parsed event to the visitor; returns true at the end record.
bool Dispatch(const RecordEvent& event, RecordVisitor& visitor, ReadOutcome& outcome) {
  using K = RecordEvent::Kind;
  switch (event.kind) {
    case K::kFolder:
      ++outcome.records;
      CountAttributeDamage(event, outcome);
      visitor.OnFolder(event);
      return false;
    case K::kFileHead:
      CountAttributeDamage(event, outcome);
      visitor.OnFileHead(event);
      return false;
    case K::kLink:
      ++outcome.records;
      visitor.OnLink(event);
      return false;
    case K::kAttributeDamage: CountAttributeDamage(event, outcome); return false;
    case K::kFileData: visitor.OnFileData(event.data); return false;
    case K::kFileEnd:
      ++outcome.records;
      visitor.OnFileEnd();
      return false;
    case K::kStrayByte:
      if (outcome.stray_bytes++ == 0) outcome.first_stray_offset = event.offset;
      return false;
    case K::kEnd: ++outcome.records; return true;
    case K::kNeedInput: return false;
  }
  return false;
}

// The archive file, telling the observer how much of it each read took.
class ObservedFile final : public ReadableFile {
 public:
  ObservedFile(ReadableFile& file, JobObserver* observer) : file_(file), observer_(observer) {}
  IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    IoStatus status = file_.Read(buffer, count);
    if (observer_ != nullptr && count > 0) observer_->OnArchiveRead(count);
    return status;
  }
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  ReadableFile& file_;
  JobObserver* observer_;
};

}  // namespace

ReadOutcome ReadArchive(ReadableFile& file, RecordVisitor& visitor, const JobOptions& job) {
  ObservedFile observed(file, job.observer);
  std::unique_ptr<ContainerReader> container = MakeContainerReader(observed, job.inflating_threads);
  RecordParser parser(visitor.WantsAttributes());
  ReadOutcome outcome;
  std::vector<std::uint8_t> buffer(kStreamChunk);
  bool first_piece = true;

  auto finish = [&](ReadOutcome::Kind kind, const ContainerStatus& status = {}) {
    outcome.kind = kind;
    outcome.reason = status.reason;
    outcome.damage = status.damage;
    outcome.position = parser.position();
    outcome.stream_offset = parser.offset();
    outcome.record_index = outcome.records;
    if (parser.position() == RecordParser::Position::kInSizeField ||
        parser.position() == RecordParser::Position::kInData ||
        parser.position() == RecordParser::Position::kInLinkTarget) {
      outcome.record_name = std::string(parser.current_name());
    }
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
    if (CancelRequested(job) || visitor.Stopped()) return finish(ReadOutcome::Kind::kCancelled);
    std::size_t count = 0;
    const ContainerStatus status = container->Read(buffer, count);
    std::span<const std::uint8_t> input(buffer.data(), count);
    if (first_piece && count > 0) {
      first_piece = false;
      if (!IsTag(buffer[0])) {
        outcome.instead = ReadOutcome::Instead::kNoRecord;
        return finish(ReadOutcome::Kind::kNotAnArchive);
      }
    }
    bool at_end = false;
    while (!at_end) {
      const RecordEvent event = parser.Next(input);
      if (event.kind == RecordEvent::Kind::kNeedInput) break;
      at_end = Dispatch(event, visitor, outcome);
      // A piece can hold thousands of small records, and each may wait for
      // room in the writers: the cancel flag is looked at after every
      // record too. A visitor that stops is asked between pieces only, so
      // where its run ends does not hang on the writers' timing.
      const bool record_ended = event.kind == RecordEvent::Kind::kFolder ||
                                event.kind == RecordEvent::Kind::kFileEnd || event.kind == RecordEvent::Kind::kLink;
      if (!at_end && record_ended && CancelRequested(job)) {
        return finish(ReadOutcome::Kind::kCancelled);
      }
    }
    if (at_end) {
      TrailingBytes trailing;
      const ContainerStatus trailer = container->FinishArchive(parser.offset(), trailing);
      if (!trailer.ok()) return finish(KindOf(trailer), trailer);
      outcome.trailing_bytes = trailing.count;
      outcome.trailing_offset = trailing.offset;
      outcome.bytes_after_end_record = trailing.after_end_record;
      return finish(ReadOutcome::Kind::kComplete);
    }
    if (!status.ok()) {
      // A file that fails before its first record is no archive, unless memory ran out.
      if (first_piece && status.kind != ContainerStatus::Kind::kOutOfMemory) {
        return finish(ReadOutcome::Kind::kNotAnArchive, status);
      }
      return finish(KindOf(status), status);
    }
    if (count == 0) {
      if (first_piece) {
        outcome.instead = ReadOutcome::Instead::kNothing;
        return finish(ReadOutcome::Kind::kNotAnArchive);
      }
      return finish(ReadOutcome::Kind::kTruncated);
    }
  }
}

}  // namespace qvn
