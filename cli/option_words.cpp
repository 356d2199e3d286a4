#include "option_words.h"

#include <algorithm>

namespace qvn::cli {
namespace {

// Whether `option` takes a value, so that the word after its name is that value.
bool TakesValue(const CLI::Option& option) { return option.get_items_expected_min() > 0; }

// Whether the word after `word` is the value of an option that `word` names:
// "--directory" (not "--directory=DIR"), "-C", or a cluster of short flags
// ending in one that takes a value ("-vC").
bool ValueFollows(const CLI::App& command, const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  if (word[1] == '-') {
    if (word.find('=') != std::string::npos) return false;
    const CLI::Option* option = command.get_option_no_throw(word);
    return option != nullptr && TakesValue(*option);
  }
  for (std::size_t at = 1; at < word.size(); ++at) {
    const CLI::Option* option = command.get_option_no_throw(std::string{'-', word[at]});
    if (option == nullptr) return false;
    if (TakesValue(*option)) return at + 1 == word.size();  // otherwise the rest of the word is the value
  }
  return false;
}

// How many of `command`'s digit options the cluster of short flags `word`
// names before one that takes a value (the rest of the word is its value).
std::size_t DigitOptionsIn(const CLI::App& command, const std::string& word) {
  if (word.size() < 3 || word[0] != '-' || word[1] == '-') return 0;
  std::size_t digits = 0;
  for (std::size_t at = 1; at < word.size(); ++at) {
    const CLI::Option* option = command.get_option_no_throw(std::string{'-', word[at]});
    if (option == nullptr || TakesValue(*option)) break;
    if (word[at] >= '0' && word[at] <= '9') ++digits;
  }
  return digits;
}

}  // namespace

std::string ClusteredDigitsWord(const CLI::App& command, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
    if (DigitOptionsIn(command, words[i]) >= 2) return words[i];
    if (ValueFollows(command, words[i])) ++i;
  }
  return {};
}

std::string StrayOptionWord(const CLI::App& command, const std::vector<std::string>& words) {
  // The parser fills the arguments in the order they are declared, so
  // their values in that order are the arguments in command-line order.
  std::vector<std::string> arguments;
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) continue;
    for (const std::string& value : option->results()) arguments.push_back(value);
  }
  std::size_t after_end = 0;  // words after "--", all of them arguments
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--") {
      after_end = words.size() - i - 1;
      break;
    }
    if (ValueFollows(command, words[i])) ++i;
  }
  const std::size_t before_end = arguments.size() - std::min(after_end, arguments.size());
  for (std::size_t i = 0; i < before_end; ++i) {
    if (arguments[i].size() > 1 && arguments[i][0] == '-') return arguments[i];
  }
  return {};
}

}  // namespace qvn::cli
