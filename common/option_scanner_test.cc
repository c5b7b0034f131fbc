/*
 * Runs whole command lines through the option scanner and checks the letters returned, their
 * arguments, the error text and where the operands begin. Each case goes through scan, which
 * resets the scanner's global state, calls next_option until option_end and gathers the outcome in
 * a Scan.
 */
#include "common/option_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Scan {
  std::vector<int> results;  // letters, '?', and option_end last
  std::vector<std::string> arguments;
  int first_operand;
  std::string errors;
};

// The words are taken by value because argv needs writable strings that outlive the loop; the
// results are copied out as strings before they go.
Scan scan(std::vector<std::string> words, const char* options = "GHKx:nq:2D?") {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  reset_option_scanner();
  testing::internal::CaptureStderr();
  Scan s;
  for (;;) {
    int c = next_option(static_cast<int>(words.size()), argv.data(), options);
    s.results.push_back(c);
    // A refusal or the end may leave option_argument as an earlier option set it, so it is not
    // read for those two.
    s.arguments.push_back(option_argument && c != '?' && c != option_end
                              ? option_argument
                              : "");
    if (c == option_end) break;
  }
  s.errors = testing::internal::GetCapturedStderr();
  // Read only after option_end, when the index has passed every option and its argument.
  s.first_operand = option_index;
  return s;
}

}  // namespace

TEST(OptionScanner, RefusedLetterIsReported) {
  Scan s = scan({"prog", "-z", "in"});
  EXPECT_EQ(s.results, (std::vector<int>{'?', option_end}));
  EXPECT_EQ(s.errors, "prog: illegal option -- z\n");
  EXPECT_EQ(s.first_operand, 2);
}

TEST(OptionScanner, ArgumentsAttachedOrSeparate) {
  Scan a = scan({"prog", "-q16", "in"});
  Scan b = scan({"prog", "-q", "16", "in"});
  EXPECT_EQ(a.results, (std::vector<int>{'q', option_end}));
  EXPECT_EQ(a.arguments[0], "16");
  EXPECT_EQ(b.arguments[0], "16");
  EXPECT_EQ(a.first_operand, 2);
  EXPECT_EQ(b.first_operand, 3);
  // A word beginning with "-" still serves as an argument once an option asks for one.
  Scan c = scan({"prog", "-x", "-5", "in"});
  EXPECT_EQ(c.results[0], 'x');
  EXPECT_EQ(c.arguments[0], "-5");
  EXPECT_EQ(c.first_operand, 3);
}

TEST(OptionScanner, MissingArgument) {
  // The refusal uses up "-q", the last word, so the next call finds nothing left and ends the
  // scan.
  Scan s = scan({"prog", "-K", "-q"});
  EXPECT_EQ(s.results, (std::vector<int>{'K', '?', option_end}));
  EXPECT_EQ(s.errors, "prog: option requires an argument -- q\n");
}

TEST(OptionScanner, GroupsAndEnds) {
  Scan g = scan({"prog", "-Kn", "a"});
  EXPECT_EQ(g.results, (std::vector<int>{'K', 'n', option_end}));
  EXPECT_EQ(g.first_operand, 2);
  Scan lone = scan({"prog", "-K", "-", "b"});
  EXPECT_EQ(lone.results, (std::vector<int>{'K', option_end}));
  EXPECT_EQ(lone.first_operand, 2);  // "-" stays an operand
  Scan dashes = scan({"prog", "--", "-K"});
  EXPECT_EQ(dashes.results, (std::vector<int>{option_end}));
  EXPECT_EQ(dashes.first_operand, 2);  // "--" is dropped
  // A refused letter does not drop the rest of its group: z is reported, then 2 is returned as an
  // option.
  Scan mixed = scan({"prog", "-Kz2", "x"});
  EXPECT_EQ(mixed.results, (std::vector<int>{'K', '?', '2', option_end}));
  Scan colon = scan({"prog", "-:"});
  EXPECT_EQ(colon.results, (std::vector<int>{'?', option_end}));
  // Here '?' is a listed option, returned with the same value as a refusal; only the empty error
  // text tells them apart.
  Scan help = scan({"prog", "-?"});
  EXPECT_EQ(help.results, (std::vector<int>{'?', option_end}));
  EXPECT_EQ(help.errors, "");
  Scan none = scan({"prog"});
  EXPECT_EQ(none.results, (std::vector<int>{option_end}));
}

// --help and --version are answers of their own; any other "--x" still
// ends the options, and an option's argument is never one.
TEST(OptionScanner, HelpAndVersion) {
  // "--helpx" matches neither word in full, so it is dropped and ends the scan, leaving the second
  // "--help" at index 5 as the first operand.
  Scan s = scan({"prog", "-K", "--help", "--version", "--helpx", "--help", "in"});
  EXPECT_EQ(s.results, (std::vector<int>{'K', option_help, option_version, option_end}));
  EXPECT_EQ(s.first_operand, 5);
  Scan argument = scan({"prog", "-q", "--help", "in"});
  EXPECT_EQ(argument.results, (std::vector<int>{'q', option_end}));
  EXPECT_EQ(argument.arguments[0], "--help");
  EXPECT_TRUE(is_info_option("--help"));
  EXPECT_TRUE(is_info_option("--version"));
  EXPECT_FALSE(is_info_option("--"));
  EXPECT_FALSE(is_info_option("-?"));
}
