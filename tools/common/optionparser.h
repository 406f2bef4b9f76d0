// The command-line tools' options, read against a table of rows; no global state, so any number of
// runs in one process (the tests) read at the same time.
//
// The rules, in the order they are applied to each argument:
// - "--" ends the options: every argument after it is an operand.
// - "--NAME" is the row NAME written whole ("--ho" is not "--host"). A row that takes a value
//   takes it as "--NAME=VALUE" or as the next argument, whatever that starts with ("--host -5");
//   an optional value comes only as "--NAME=VALUE"; "--NAME=VALUE" of a row without a value is
//   unknown.
// - "-" followed by digits and dots only ("-5", "-1.5") is a negative number: an operand. So are
//   "-" and every argument that does not start with "-".
// - "-X" is the row with letter X, alone: a run such as "-qh" is unknown. A value, if the row
//   takes one, is the next argument.
// - Operands may stand anywhere among the options; in a tool that takes none, an operand (and
//   "--", which announces operands) is a fault.
// - The first fault ends the reading: an unknown option, a value missing (or empty, where the
//   tool wants one), an operand where none is taken.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

enum class OptionValue { None, Required, Optional };

struct OptionRow {
    std::string_view name;  // the long name, without "--"
    char letter;            // the short name, or 0 for none
    OptionValue value;
    int id;  // what the tool calls it; never kOperand
};

// The id of an operand in ParsedCommandLine::words.
constexpr int kOperand = -1;

struct OptionRules {
    bool operands = true;              // false: an operand is a fault
    bool emptyValueIsMissing = false;  // "--host=" and "--host ''" count as "--host" alone
};

// An option or an operand, in the order given.
struct OptionWord {
    int id = kOperand;      // the row's id, or kOperand
    std::string name;       // an option as written, without its value: "--host", "-q"
    std::string value;      // an option's value (empty without one), or the operand
    bool hasValue = false;  // an option was given a value, even an empty one
};

struct OptionFault {
    enum Kind { UnknownOption, MissingValue, Operand } kind;
    int id = kOperand;  // MissingValue: the row's id
    std::string word;   // the argument as given: "--colour=red"
    std::string name;   // a long option without "=VALUE" ("--colour"); else the word
};

struct ParsedCommandLine {
    std::vector<OptionWord> words;     // up to the fault
    std::optional<OptionFault> fault;  // where the reading stopped, if it did
};

// args: the arguments after the program's name.
ParsedCommandLine parseCommandLine(std::span<const OptionRow> rows,
                                   const std::vector<std::string>& args, OptionRules rules = {});

// argv[0] is the program's name; null entries read as empty arguments.
ParsedCommandLine parseCommandLine(std::span<const OptionRow> rows, int argc,
                                   const char* const argv[], OptionRules rules = {});

}  // namespace vex
