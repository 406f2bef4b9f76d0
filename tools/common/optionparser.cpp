/*
 * Reads arguments from left to right against the caller's table and collects options and operands
 * in the order given. parseCommandLine asks the two row lookups what a word is, and at the first
 * fault it returns the words read so far together with that fault. The argc/argv overload only
 * builds the vector and delegates.
 */
#include "tools/common/optionparser.h"

#include <algorithm>

namespace vex {
namespace {

bool isNegativeNumber(std::string_view s) {
    return s.size() >= 2 && s[0] == '-' && std::all_of(s.begin() + 1, s.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '.';
           });
}

// The result points into the caller's table. Rows without a long name are skipped, so "--=x",
// whose name is empty after the dashes, finds none of them.
const OptionRow* rowNamed(std::span<const OptionRow> rows, std::string_view name) {
    for (const OptionRow& r : rows)
        if (!r.name.empty() && r.name == name) return &r;
    return nullptr;
}

const OptionRow* rowWithLetter(std::span<const OptionRow> rows, char letter) {
    for (const OptionRow& r : rows)
        if (r.letter && r.letter == letter) return &r;
    return nullptr;
}

OptionFault fault(OptionFault::Kind kind, const std::string& word, std::string name,
                  int id = kOperand) {
    return OptionFault{kind, id, word, std::move(name)};
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const OptionRow> rows,
                                   const std::vector<std::string>& args, OptionRules rules) {
    ParsedCommandLine line;
    // Returns false once it has recorded the fault, which tells the main loop to stop.
    auto operand = [&](const std::string& word) {
        if (!rules.operands) {
            line.fault = fault(OptionFault::Operand, word, word);
            return false;
        }
        line.words.push_back(OptionWord{kOperand, {}, word, false});
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            if (!rules.operands) {
                line.fault = fault(OptionFault::Operand, word, word);
                return line;
            }
            // operand() cannot fail here, since rules.operands was checked just above.
            for (++i; i < args.size(); ++i) operand(args[i]);
            return line;
        }
        const bool isLong = word.starts_with("--");
        if (!isLong && (word.size() < 2 || word[0] != '-' || isNegativeNumber(word))) {
            if (!operand(word)) return line;
            continue;
        }

        // Only long options are split at the first '='. For the others npos keeps the word whole,
        // so "-p=3" has four characters, gets no row and is unknown.
        const std::size_t equals = isLong ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        const OptionRow* row = isLong             ? rowNamed(rows, std::string_view(name).substr(2))
                               : word.size() == 2 ? rowWithLetter(rows, word[1])
                                                  : nullptr;
        if (!row || (equals != std::string::npos && row->value == OptionValue::None)) {
            line.fault = fault(OptionFault::UnknownOption, word, name);
            return line;
        }

        OptionWord option{row->id, name, {}, false};
        if (equals != std::string::npos) {
            option.value = word.substr(equals + 1);
            option.hasValue = true;
        } else if (row->value == OptionValue::Required) {
            // A required value absent at the end of the list leaves hasValue false, which the
            // check below reports.
            if (i + 1 < args.size()) {
                option.value = args[++i];
                option.hasValue = true;
            }
        }
        // Absent and empty are told apart: "--host=" passes with an empty value unless
        // emptyValueIsMissing is set.
        const bool missing =
            row->value == OptionValue::Required &&
            (!option.hasValue || (rules.emptyValueIsMissing && option.value.empty()));
        if (missing) {
            line.fault = fault(OptionFault::MissingValue, word, name, row->id);
            return line;
        }
        line.words.push_back(std::move(option));
    }
    return line;
}

ParsedCommandLine parseCommandLine(std::span<const OptionRow> rows, int argc,
                                   const char* const argv[], OptionRules rules) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parseCommandLine(rows, args, rules);
}

}  // namespace vex
