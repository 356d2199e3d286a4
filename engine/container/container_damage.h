// What a container reader found wrong with an archive file: its own
// findings, as kinds that wording/ turns into words. Beside one, a status
// may carry the decompression library's own message.
#pragma once

namespace qvn {

enum class ContainerDamage {
  kNone,
  kUnknownMethod,    // the gzip header names a compression method other than deflate
  kUnknownFlags,     // the gzip header sets flags that no gzip writer defines
  kCrcMismatch,      // a member's data does not give the CRC-32 of its trailer
  kLengthMismatch,   // a member's data is not as long as its trailer says
  kBadData,          // the deflate data is damaged (the library's message says how, if it has one)
  kBadBlock,         // the deflate data holds an invalid block
  kBadCode,          // the deflate data holds an invalid code
  kBadDistance,      // the deflate data refers back past its start
  kNeedsDictionary,  // the deflate data asks for a preset dictionary
};

}  // namespace qvn
