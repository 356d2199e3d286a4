#include "help.h"

#include <algorithm>
#include <cstddef>

namespace qvn::cli {
namespace {

constexpr std::size_t kPageWidth = 80;
constexpr std::size_t kIndent = 2;
constexpr std::size_t kWidestNameColumn = 24;  // longer names put their text on the next line

// `text` broken into lines of at most kPageWidth columns, the first one
// starting at column `start`, the others at column `indent`.
std::string Wrapped(const std::string& text, std::size_t start, std::size_t indent) {
  std::string out;
  std::size_t column = start;
  std::size_t at = 0;
  bool line_empty = true;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line_empty && column + 1 + word.size() > kPageWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out + '\n';
}

struct Row {
  std::string name;
  std::string text;
};

// Rows as a two-column table: names indented, texts aligned and wrapped.
std::string Table(const std::vector<Row>& rows) {
  std::size_t widest = 0;
  for (const Row& row : rows) widest = std::max(widest, row.name.size());
  const std::size_t text_column = kIndent + std::min(widest, kWidestNameColumn) + 2;
  std::string out;
  for (const Row& row : rows) {
    std::string line(kIndent, ' ');
    line += row.name;
    if (line.size() + 2 > text_column) {
      out += line + '\n';
      line.assign(text_column, ' ');
    } else {
      line.append(text_column - line.size(), ' ');
    }
    out += line + Wrapped(row.text, text_column, text_column);
  }
  return out;
}

// "qvn pack": the command's name after those of the commands above it.
std::string FullName(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  return parent ? FullName(*parent) + " " + command.get_name() : command.get_name();
}

// "ARCHIVE", "ITEM...", "[DIR]" or "[MEMBER]...", as the argument appears in a usage line.
std::string ArgumentShape(const CLI::Option& positional) {
  const std::string name = positional.get_name(true);
  const std::string repeated = positional.get_items_expected_max() > 1 ? "..." : "";
  return positional.get_required() ? name + repeated : "[" + name + "]" + repeated;
}

// " ARCHIVE ITEM...": the shapes of `command`'s arguments, each after a
// space; with `required_only`, those that may be left out are left out.
std::string ArgumentShapes(const CLI::App& command, bool required_only = false) {
  std::string shapes;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional() && (option->get_required() || !required_only)) {
      shapes += " " + ArgumentShape(*option);
    }
  }
  return shapes;
}

// `text` with a capital first letter and a full stop: a description made a sentence.
std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text + ".";
}

}  // namespace

std::string OptionName(const CLI::Option& option) {
  std::string name;
  const std::vector<std::string>& letters = option.get_snames();
  // The compression levels, ten digits, read better as their range.
  const bool digits = letters.size() > 2 && std::all_of(letters.begin(), letters.end(), [](const std::string& letter) {
    return letter.size() == 1 && letter[0] >= '0' && letter[0] <= '9';
  });
  if (digits) {
    name = "-" + letters.front() + " ... -" + letters.back();
  } else {
    for (const std::string& letter : letters) name += (name.empty() ? "-" : ", -") + letter;
  }
  for (const std::string& word : option.get_lnames()) name += (name.empty() ? "--" : ", --") + word;
  if (option.get_type_size_max() > 0 && !option.get_type_name().empty()) name += " " + option.get_type_name();
  return name;
}

std::string UsageLine(const CLI::App& command) {
  if (!command.get_subcommands([](const CLI::App*) { return true; }).empty()) {
    return "usage: " + FullName(command) + " COMMAND [OPTION]... ARCHIVE [ITEM]...";
  }
  const bool has_options = !command.get_options([](const CLI::Option* option) { return option->nonpositional(); }).empty();
  return "usage: " + FullName(command) + (has_options ? " [OPTION]..." : "") + ArgumentShapes(command);
}

std::string HelpFormatter::make_help(const CLI::App* command, std::string, CLI::AppFormatMode) const {
  // A command's description also stands in qvn's list of commands, where it
  // is no sentence of its own.
  const std::string description = command->get_parent() ? Sentence(command->get_description()) : command->get_description();
  std::string page = UsageLine(*command) + "\n\n" + Wrapped(description, 0, 0);

  const auto subcommands = command->get_subcommands([](const CLI::App*) { return true; });
  if (!subcommands.empty()) {
    std::vector<Row> rows;
    for (const CLI::App* sub : subcommands) {
      rows.push_back({sub->get_name() + ArgumentShapes(*sub, true), sub->get_description()});
    }
    page += "\ncommands:\n" + Table(rows);
  }

  std::vector<Row> arguments, options;
  const CLI::Option* help = command->get_help_ptr();
  for (const CLI::Option* option : command->get_options()) {
    if (option == help) continue;
    (option->get_positional() ? arguments : options).push_back({OptionName(*option), option->get_description()});
    if (option->get_positional()) arguments.back().name = option->get_name(true);
  }
  if (help) options.push_back({OptionName(*help), help->get_description()});
  if (!arguments.empty()) page += "\narguments:\n" + Table(arguments);
  if (!options.empty()) page += "\noptions:\n" + Table(options);

  const std::string footer = command->get_footer();
  if (!footer.empty()) page += "\n" + footer + "\n";
  return page;
}

std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates) {
  // Edit distance with swaps of neighbours counted as one edit.
  const auto distance = [](const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
    return d[a.size()][b.size()];
  };
  std::string nearest;
  std::size_t best = 3;  // at most two slips, and fewer than the name has letters
  for (const std::string& candidate : candidates) {
    const std::size_t edits = distance(typed, candidate);
    if (edits < best && edits < candidate.size() / 2 + 1) {
      best = edits;
      nearest = candidate;
    }
  }
  return nearest;
}

}  // namespace qvn::cli
