/*
 * Lowers an ASCII capital that starts a message, unless another capital follows it directly.
 */
#include "platform/system_message.h"

namespace qvn {

std::string AsClause(std::string text) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (text.size() > 1 && upper(text[0]) && !upper(text[1])) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace qvn
