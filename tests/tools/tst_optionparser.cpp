// The tools' option parser: every rule of tools/common/optionparser.h as a row of argument lists
// and what they read as, typed in by hand.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tools/common/optionparser.h"

namespace {

using vex::OptionValue;

// The values run from 1 to 7 in this order, and the expected strings print them after "#": --host
// is #3, --port-file #6, -x #7. Reordering the entries changes numbers that the tables spell out.
enum Id : int { kHelp = 1, kQuiet, kHost, kLevel, kJson, kPortFile, kExtra };

// A letter of 0 marks a row with a long name only. --port-file also serves the check that --port,
// a mere prefix of it, is not accepted.
constexpr vex::OptionRow kRows[] = {
    {"help", 'h', OptionValue::Optional, kHelp}, {"quiet", 'q', OptionValue::None, kQuiet},
    {"host", 0, OptionValue::Required, kHost},   {"level", 'l', OptionValue::Required, kLevel},
    {"json", 0, OptionValue::Optional, kJson},   {"port-file", 0, OptionValue::Required, kPortFile},
    {"", 'x', OptionValue::None, kExtra},  // a letter without a long name
};

// The reading as one line: "--host=a#3" an option with its value and id, "[a]" an operand, then
// the fault, if any: "unknown(WORD as NAME)", "missing(NAME#ID)", "operand(WORD)".
std::string describe(const vex::ParsedCommandLine& line) {
    std::string out;
    // One space goes between items and none before the first, so a reading without words or fault
    // gives an empty string.
    auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    for (const vex::OptionWord& w : line.words) {
        // hasValue decides the "=", not the value's length: an empty value given to --host prints
        // as "--host=#3", while --json without a value prints as "--json#5".
        if (w.id == vex::kOperand)
            add("[" + w.value + "]");
        else
            add(w.name + (w.hasValue ? "=" + w.value : "") + "#" + std::to_string(w.id));
    }
    // The fault comes after the words read before it, so one string checks both what was kept and
    // what ended the reading.
    if (const auto& f = line.fault) {
        switch (f->kind) {
            case vex::OptionFault::UnknownOption:
                // The "as" part appears only where the two differ: --ho=x gives "unknown(--ho=x as
                // --ho)", but --ho alone gives "unknown(--ho)".
                add("unknown(" + f->word + (f->name == f->word ? "" : " as " + f->name) + ")");
                break;
            case vex::OptionFault::MissingValue:
                add("missing(" + f->name + "#" + std::to_string(f->id) + ")");
                break;
            case vex::OptionFault::Operand:
                add("operand(" + f->word + ")");
                break;
        }
    }
    return out;
}

struct ReadCase {
    const char* name;
    // Without the program name; only the argv overload, tested further down, skips one.
    std::vector<std::string> args;
    std::string expected;
    vex::OptionRules rules = {};
};

// Each constant changes one rule and leaves the rest at their defaults, so a row that uses it
// differs from the default rows in that rule alone.
constexpr vex::OptionRules kNoOperands{.operands = false};
constexpr vex::OptionRules kValuesNotEmpty{.emptyValueIsMissing = true};

class OptionParser : public testing::TestWithParam<ReadCase> {};

// Comparing the described text checks names, values, ids, order and fault at once, and a failure
// prints both readings side by side.
TEST_P(OptionParser, ReadsTheArgumentsAsTheRulesSay) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(describe(vex::parseCommandLine(kRows, c.args, c.rules)), c.expected);
}

// GoogleTest builds the test's name from this, so a case name has to be unique within its table
// and made of plain letters and digits.
std::string caseName(const testing::TestParamInfo<ReadCase>& info) {
    return info.param.name;
}

// A long name has to match whole and in its own case. A word that fails is named by the part
// before its first "=", so --=1 is reported as "--"; the empty long name of the -x row must not
// match it. --quiet=1 fails although the name exists, because that row takes no value.
INSTANTIATE_TEST_SUITE_P(
    LongNames, OptionParser,
    testing::Values(
        ReadCase{"NothingReadsAsNothing", {}, ""}, ReadCase{"WholeName", {"--quiet"}, "--quiet#2"},
        ReadCase{"AbbreviationIsUnknown", {"--qu"}, "unknown(--qu)"},
        ReadCase{"AbbreviationOfAValueOptionIsUnknown", {"--ho", "x"}, "unknown(--ho)"},
        ReadCase{"UnknownIsNamedWithoutItsValue", {"--ho=x"}, "unknown(--ho=x as --ho)"},
        ReadCase{"PrefixOfALongerNameIsUnknown", {"--port", "p"}, "unknown(--port)"},
        ReadCase{"HyphenatedName", {"--port-file", "p"}, "--port-file=p#6"},
        ReadCase{"NamesKeepTheirCase", {"--HELP"}, "unknown(--HELP)"},
        ReadCase{"UnknownName", {"--colour=red"}, "unknown(--colour=red as --colour)"},
        ReadCase{"ThreeDashes", {"---x=1"}, "unknown(---x=1 as ---x)"},
        ReadCase{"EmptyNameIsNoLetterRow", {"--=1"}, "unknown(--=1 as --)"},
        ReadCase{"ValueOfANoValueOptionIsUnknown", {"--quiet=1"}, "unknown(--quiet=1 as --quiet)"}),
    caseName);

// A Required option takes what follows the first "=", or else the whole next argument whatever it
// looks like: in --host -- -q the "--" becomes the value and -q is still read as an option. An
// Optional one takes a value only after "=", so --json x leaves x as an operand. Under
// kValuesNotEmpty an empty value counts as missing for Required options, while --json= keeps its
// empty value.
INSTANTIATE_TEST_SUITE_P(
    Values, OptionParser,
    testing::Values(
        ReadCase{"AfterEquals", {"--host=a"}, "--host=a#3"},
        ReadCase{"AsTheNextArgument", {"--host", "a"}, "--host=a#3"},
        ReadCase{"NextArgumentMayStartWithADash", {"--host", "-q"}, "--host=-q#3"},
        ReadCase{"NextArgumentMayBeTheEndOfOptions", {"--host", "--", "-q"}, "--host=--#3 -q#2"},
        ReadCase{"OnlyTheFirstEqualsSplits", {"--host=a=b"}, "--host=a=b#3"},
        ReadCase{"EmptyAfterEquals", {"--host="}, "--host=#3"},
        ReadCase{"EmptyNextArgument", {"--host", ""}, "--host=#3"},
        ReadCase{"EmptyAfterEqualsIsMissingWhereAsked",
                 {"--host="},
                 "missing(--host#3)",
                 kValuesNotEmpty},
        ReadCase{"EmptyNextArgumentIsMissingWhereAsked",
                 {"--host", ""},
                 "missing(--host#3)",
                 kValuesNotEmpty},
        ReadCase{"MissingAtTheEnd", {"--host"}, "missing(--host#3)"},
        ReadCase{"OptionalOnlyAfterEquals", {"--json", "x"}, "--json#5 [x]"},
        ReadCase{"OptionalAfterEquals", {"--json=x"}, "--json=x#5"},
        ReadCase{"OptionalEmptyIsNeverMissing", {"--json="}, "--json=#5", kValuesNotEmpty},
        ReadCase{"OptionalAtTheEnd", {"--help"}, "--help#1"}),
    caseName);

// A letter option is one dash and one character, so neither the run -qh nor -h=1 is read. A
// Required letter takes the next argument even if that looks like a negative number: -l -3 gives
// level the value -3. An Optional letter cannot be given a value, so x after -h stays an operand.
INSTANTIATE_TEST_SUITE_P(
    Letters, OptionParser,
    testing::Values(ReadCase{"Alone", {"-q"}, "-q#2"},
                    ReadCase{"RunIsUnknown", {"-qh"}, "unknown(-qh)"},
                    ReadCase{"SingleDashLongNameIsUnknown", {"-help"}, "unknown(-help)"},
                    ReadCase{"EqualsIsUnknown", {"-h=1"}, "unknown(-h=1)"},
                    ReadCase{"UnknownLetter", {"-z"}, "unknown(-z)"},
                    ReadCase{"LettersKeepTheirCase", {"-Q"}, "unknown(-Q)"},
                    ReadCase{"ValueIsTheNextArgument", {"-l", "-3"}, "-l=-3#4"},
                    ReadCase{"MissingValue", {"-l"}, "missing(-l#4)"},
                    ReadCase{"OptionalValueIsNeverTaken", {"-h", "x"}, "-h#1 [x]"},
                    ReadCase{"LetterWithoutLongName", {"-x"}, "-x#7"}),
    caseName);

// A dash followed by digits and dots alone is an operand, -1.2.3 included, but a letter among them
// makes it an option word, as in -5x. The first "--" is dropped and what follows is operands, a
// second "--" among them. Under kNoOperands both an operand and "--" itself are faults, while the
// foo in --host foo passes because it is a value.
INSTANTIATE_TEST_SUITE_P(
    Operands, OptionParser,
    testing::Values(
        ReadCase{"NegativeWholeNumber", {"-5"}, "[-5]"},
        ReadCase{"NegativeDecimal", {"-1.5"}, "[-1.5]"},
        ReadCase{"DigitsAndDots", {"-1.2.3"}, "[-1.2.3]"},
        ReadCase{"NumberWithALetterIsAnOption", {"-5x"}, "unknown(-5x)"},
        ReadCase{"DashAlone", {"-"}, "[-]"}, ReadCase{"Empty", {""}, "[]"},
        ReadCase{"AnywhereAmongOptions",
                 {"send", "-q", "01*08!", "--host", "h", "-5"},
                 "[send] -q#2 [01*08!] --host=h#3 [-5]"},
        ReadCase{"DoubleDashEndsOptions", {"-q", "--", "-q", "--host"}, "-q#2 [-q] [--host]"},
        ReadCase{"DoubleDashOnlyOnce", {"a", "--", "--", "b"}, "[a] [--] [b]"},
        ReadCase{"DoubleDashAlone", {"--"}, ""},
        ReadCase{"NoneTaken", {"--quiet", "foo", "--help"}, "--quiet#2 operand(foo)", kNoOperands},
        ReadCase{
            "NoneTakenDoubleDashIsAFault", {"--quiet", "--"}, "--quiet#2 operand(--)", kNoOperands},
        ReadCase{"NoneTakenDoubleDashFirst", {"--", "--help"}, "operand(--)", kNoOperands},
        ReadCase{"NoneTakenNegativeNumber", {"-5"}, "operand(-5)", kNoOperands},
        ReadCase{"NoneTakenValuesStillRead", {"--host", "foo"}, "--host=foo#3", kNoOperands}),
    caseName);

// Reading stops at the first fault, so in the first row the missing value of --host is not
// reported after --bogus. In the last row the first --bogus is taken as the value of --host, and
// only the second is looked up as an option.
INSTANTIATE_TEST_SUITE_P(Faults, OptionParser,
                         testing::Values(ReadCase{"FirstFaultEndsTheReading",
                                                  {"-q", "--bogus", "--host"},
                                                  "-q#2 unknown(--bogus)"},
                                         ReadCase{"OptionsBeforeTheFaultAreKept",
                                                  {"--help", "a", "--host"},
                                                  "--help#1 [a] missing(--host#3)"},
                                         ReadCase{"ValueConsumedBeforeTheFault",
                                                  {"--host", "--bogus", "--bogus"},
                                                  "--host=--bogus#3 unknown(--bogus)"}),
                         caseName);

TEST(OptionParserArgv, SkipsTheProgramNameAndReadsNullAsEmpty) {
    const char* argv[] = {"tool", "--host", nullptr, "-q", "list"};
    // The count includes the program name: 5 reads the four arguments after "tool", with the null
    // one as an empty value for --host, and 1 reads nothing.
    EXPECT_EQ(describe(vex::parseCommandLine(kRows, 5, argv)), "--host=#3 -q#2 [list]");
    EXPECT_EQ(describe(vex::parseCommandLine(kRows, 1, argv)), "");
}

// No global state: readings on several threads at once each get their own answer.
TEST(OptionParserThreads, ReadingsAtTheSameTimeDoNotMeet) {
    // The four lines end in different readings, so an answer that strayed from one thread to
    // another would show up as the wrong string.
    const std::vector<std::vector<std::string>> lines = {
        {"--host", "a", "x"}, {"-q", "--bogus"}, {"--json=1", "--", "-q"}, {"--level"}};
    const std::vector<std::string> expected = {"--host=a#3 [x]", "-q#2 unknown(--bogus)",
                                               "--json=1#5 [-q]", "missing(--level#4)"};
    // Sized before the threads start, so that each thread appends to its own element without a
    // lock and the outer vector never moves.
    std::vector<std::vector<std::string>> results(lines.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < lines.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                results[t].push_back(describe(vex::parseCommandLine(kRows, lines[t])));
        });
    // Joining comes before the checks, since results may be read only once no thread writes to it.
    for (auto& t : threads) t.join();
    for (std::size_t t = 0; t < lines.size(); ++t)
        for (const std::string& r : results[t]) ASSERT_EQ(r, expected[t]);
}

}  // namespace
