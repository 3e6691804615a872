/*
 * Rewrites CLI11 parse errors in touchctl's wording. The error's full text is matched against an
 * ordered table of regular expressions, and the first hit's replacement is filled in with the
 * captured groups. Two cases are handled before the table: a missing subcommand, which lists the
 * command's subcommands, and an option given text_option's empty-value marker. Text that matches
 * nothing comes back unchanged.
 */
#include "cli/parse_errors.h"

#include <array>
#include <regex>

#include "cli/text_option.h"

namespace touch::cli {
namespace {

// The parser's forms of error, each matched whole, and what touchctl says instead ($1, $2:
// the parts matched). The first that matches is taken. Where CLI11 releases word an error
// differently (2.6: "At most", "not in range [1 - 600]"), each form is matched.
struct Rewording {
  const char* form;
  const char* said;
};
// Order matters where forms overlap. The "At Most 1" row comes before the general "At Most N" row,
// and the plain TEXT row before the one that captures a type name, so the more specific wording
// wins. For example, "--device: At Most 1 required but received 2" becomes "--device was given
// more than once".
constexpr std::array kRewordings{
    Rewording{R"((\S+): \d+ required TEXT missing)", "$1 needs a value"},
    Rewording{R"((\S+): \d+ required (?:TEXT:)?(\S+) missing)", "$1 needs a value ($2)"},
    Rewording{R"(Could not convert: (\S+) = (.*))", "'$2' is not a whole number for $1"},
    Rewording{R"((\S+): '(.*)' is not a whole number)", "'$2' is not a whole number for $1"},
    Rewording{R"((\S+): At [Mm]ost 1 required but received \d+)", "$1 was given more than once"},
    Rewording{R"((\S+): At [Mm]ost (\d+) required but received (\d+))",
              "$1 takes at most $2 values, not $3"},
    Rewording{R"((\S+): At least (\d+) required but received (\d+))",
              "$1 needs $2 values or more, not $3"},
    Rewording{R"(Expected exactly (\d+) arguments to (\S+), got (\d+))",
              "$2 takes $1 values, not $3"},
    Rewording{R"(Expected at least (\d+) arguments to (\S+), got (\d+))",
              "$2 needs $1 values or more, not $3"},
    Rewording{R"((\S+) excludes (\S+))", "$1 and $2 cannot be given together"},
    Rewording{R"((\S+) requires (\S+))", "$1 needs $2 as well"},
    Rewording{R"(The following arguments? (?:was|were) not expected: (.*))",
              "this command takes no '$1'"},
    Rewording{R"((\S+): Value (.*) not in range \[?(\S+)(?: to | - )([^\s\]]+)\]?)",
              "$1 takes $3 to $4, not $2"},
    Rewording{R"((\S+): (.*) not in \{(.*)\})", "$1 takes one of {$3}, not '$2'"},
    Rewording{R"((\S+): too many inputs for a flag)", "$1 takes no value"},
    Rewording{R"((\S+): Should be true/false or a number)", "$1 takes no value"},
    Rewording{R"((\S+) was given a disallowed flag override)", "$1 takes no value"},
    Rewording{R"(The value (.*) is not an allowed value for (\S+))", "$2 does not take '$1'"},
};

// "touchctl reg needs one of its commands, read or write".
std::string MissingCommandText(const CLI::App& command) {
  std::string names;
  const auto subcommands = command.get_subcommands({});
  // Joins the names as "a", "a or b", "a, b or c": the separator before the last name is " or ",
  // and ", " before the others.
  for (size_t i = 0; i < subcommands.size(); ++i) {
    names += (i == 0                        ? ""
              : i + 1 == subcommands.size() ? " or "
                                            : ", ") +
             subcommands[i]->get_name();
  }
  return command.get_name() + " needs one of its commands, " + names;
}

}  // namespace

std::string ParseErrorText(const CLI::ParseError& error, const CLI::App& command) {
  std::string text = error.what();
  if (text == "A subcommand is required") return MissingCommandText(command);
  // The pattern is built at run time around kEmptyValue. The whole text must be an option name, ":
  // " and that marker.
  const std::regex empty(std::string(R"((\S+): )") + kEmptyValue);
  std::smatch match;
  if (std::regex_match(text, match, empty)) {
    return match[1].str() + " was given '', which names nothing";
  }
  for (const Rewording& rewording : kRewordings) {
    // Each form is compiled anew on every call. regex_match anchors it at both ends, so a form
    // never matches inside a longer message.
    if (std::regex_match(text, match, std::regex(rewording.form))) {
      // format fills $1, $2 and so on in the replacement with the captured groups.
      return match.format(rewording.said);
    }
  }
  return text;
}

}  // namespace touch::cli
