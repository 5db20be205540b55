/*
 * Runs #if expressions through complete directives and checks which group survives and which
 * diagnostics come out. An expression goes through value(), which wraps it in a small #if/#else
 * group and reads the answer from the one token left; messages_of() makes the same trip but
 * returns the diagnostics. The expected lists hold messages of the latest run only, so the tests
 * depend on earlier diagnostics being gone when a new run reports. Options set on the shared
 * reader stay in force for later expressions of the same test, which makes statement order
 * significant.
 */
#include <gtest/gtest.h>

#include "libprep/directive-fixture.h"
#include "libprep/errors.h"
#include "libprep/if-expr.h"
#include "libprep/number.h"

namespace {

class IfExpr : public DirectiveFixture {
 protected:
  // The value of EXPR as the controlling expression of #if.
  bool value(const std::string &expr) {
    strings tokens = run("#if " + expr + "\nT\n#else\nF\n#endif\n");
    // Malformed expressions arrive here too, through messages_of(), so even a rejected #if has to
    // leave exactly one group.
    EXPECT_EQ(tokens.size(), 1u) << expr;
    // EXPECT_EQ does not stop the function, hence the guard before indexing.
    return !tokens.empty() && tokens[0] == "T";
  }
  // The truth value is dropped, so tests using this check diagnostics alone.
  strings messages_of(const std::string &expr) {
    value(expr);
    return messages();
  }
};

TEST_F(IfExpr, Arithmetic) {
  struct row {
    const char *expr;
    bool value;
  };
  // Division truncates toward zero, and a negative shift count shifts the other way: 4 >> -1 is 4
  // << 1, or 8. One unsigned operand makes the operation unsigned, so in -1 < 0u the left side
  // becomes 2^64 - 1 and the result is false. The untaken arm counts for the type as well: (1 ? -1
  // : 0u) is unsigned and therefore above 0.
  const row rows[] = {
      {"1 + 2 * 3 == 7", true},
      {"(1 + 2) * 3 == 9", true},
      {"10 / 3 == 3 && 10 % 3 == 1", true},
      {"-7 / 2 == -3 && -7 % 2 == -1", true},
      {"1 << 3 == 8 && 16 >> 2 == 4", true},
      {"-16 >> 2 == -4", true},
      {"1 << -1 == 0 && 4 >> -1 == 8", true},
      {"~0 == -1", true},
      {"!0 && !!5", true},
      {"(2 || 3) ? 4 : 5", true},
      {"0 ? 1 : 0", false},
      {"1 ? 0 : 1", false},
      {"(1, 0)", false},
      {"-1 < 0", true},
      {"-1 < 0u", false},
      {"0xffffffffffffffff == -1", true},
      {"0xffffffffffffffff > 0", true},
      {"18446744073709551615 == 0xffffffffffffffff", true},
      {"'a' == 97", true},
      {"'\\377' < 0", true},
      {"0x10 == 16 && 010 == 8 && 0b101 == 5", true},
      {"1 ^ 3 | 4 & 6", true},
      {"(1 ? -1 : 0u) > 0", true},
      {"true", false},
      {"#machine", false},
  };
  for (const row &r : rows) EXPECT_EQ(value(r.expr), r.value) << r.expr;
}

TEST_F(IfExpr, TrueAndFalseInCxx) {
  use_language(LANG_CXX17);
  EXPECT_TRUE(value("true"));
  EXPECT_FALSE(value("false"));
  EXPECT_TRUE(recorded_diagnostics().empty());
  use_language(LANG_KOLU17);
  reader->opts.undefined_in_if_warning = 1;
  EXPECT_EQ(messages_of("true"), (strings{"\"true\" is not defined, evaluates to 0"}));
  // Not in a part whose value does not matter.
  EXPECT_EQ(messages_of("1 || undefined_name"), strings{});
}

TEST_F(IfExpr, SyntaxErrors) {
  struct row {
    const char *expr;
    const char *message;
  };
  // Only the first message is compared, so a row may cause further ones. The leading space in the
  // text for "1 : 2" is part of the expected message.
  const row rows[] = {
      {"", "#if with no expression"},
      {"()", "missing expression between '(' and ')'"},
      {"1 ? 2", "'?' without following ':'"},
      {"1 : 2", " ':' without preceding '?'"},
      {"1 ?", "operator '?' has no right operand"},
      {":", "operator ':' has no left operand"},
      {"(1", "missing ')' in expression"},
      {"1)", "missing '(' in expression"},
      {"1 2", "missing binary operator before token \"2\""},
      {"1 !", "missing binary operator before token \"!\""},
      {"1 = 1", "token \"=\" is not valid in preprocessor expressions"},
      {"1.0", "floating constant in preprocessor expression"},
      {"defined", "operator \"defined\" requires an identifier"},
      {"defined(X", "missing ')' after \"defined\""},
      {"08", "invalid digit \"8\" in octal constant"},
      {"0x1p", "exponent has no digits"},
  };
  for (const row &r : rows) {
    strings got = messages_of(r.expr);
    // Must be fatal, since got[0] on an empty list would be out of range.
    ASSERT_FALSE(got.empty()) << r.expr;
    EXPECT_EQ(got[0], r.message) << r.expr;
  }
  // #elif names itself.
  run("#if 0\n#elif\n#endif\n");
  // The #elif expression is looked at only because #if 0 took no group.
  EXPECT_EQ(messages(), strings{"#elif with no expression"});
}

TEST_F(IfExpr, DivisionByZeroOnlyWhenEvaluated) {
  EXPECT_EQ(messages_of("1 / 0"), strings{"division by zero in #if"});
  EXPECT_EQ(messages_of("1 % 0"), strings{"division by zero in #if"});
  EXPECT_EQ(messages_of("1 || (1 / 0)"), strings{});
  EXPECT_EQ(messages_of("0 && (1 / 0)"), strings{});
  // The untaken arm of a conditional is not evaluated, whichever it is.
  EXPECT_EQ(messages_of("1 ? 2 : 1 / 0"), strings{});
  EXPECT_EQ(messages_of("0 ? 1 / 0 : 2"), strings{});
  EXPECT_EQ(messages_of("0 ? 2 : 1 / 0"), strings{"division by zero in #if"});
  // Skipping has to end with the parenthesis: the exact list shows the first division silent and
  // the second reported.
  EXPECT_EQ(messages_of("(0 ? 1 / 0 : 2) + 1 / 0"), strings{"division by zero in #if"});
}

TEST_F(IfExpr, OverflowIsPedantic) {
  // The signed maximum is 2^63 - 1. 4611686018427387904 is 2^62, so doubling it gives 2^63, one
  // too many; negating the minimum or dividing it by -1 gives the same value.
  const char *overflowing[] = {"9223372036854775807 + 1", "-9223372036854775807 - 2",
                               "4611686018427387904 * 2", "-(-9223372036854775807 - 1)",
                               "(-9223372036854775807 - 1) / -1", "1 << 63", "1 << 64"};
  for (const char *expr : overflowing) {
    strings got = messages_of(expr);
    EXPECT_EQ(got, strings{"integer overflow in preprocessor expression"}) << expr;
  }
  // 3037000499 is the largest integer whose square still fits. Unsigned shifts wrap without
  // overflow, and an operand skipped by && reports nothing.
  const char *fine[] = {"9223372036854775807 + 0", "-9223372036854775807 - 1", "1u << 63",
                        "3037000499 * 3037000499", "0 && 9223372036854775807 + 1"};
  for (const char *expr : fine) EXPECT_EQ(messages_of(expr), strings{}) << expr;
}

TEST_F(IfExpr, LargeConstants) {
  EXPECT_TRUE(value("18446744073709551615"));
  EXPECT_EQ(messages(), strings{"integer constant is so large that it is unsigned"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_PEDWARN);  // c99 rules
  // The same value as the decimal constant above, yet silent: hexadecimal constants may become
  // unsigned without notice.
  EXPECT_EQ(messages_of("0xffffffffffffffff"), strings{});
  EXPECT_EQ(messages_of("18446744073709551616"),
            strings{"integer constant is too large for its type"});
}

TEST_F(IfExpr, SignChangeWarning) {
  reader->opts.sign_change_warning = 1;
  EXPECT_EQ(messages_of("-1 < 0u"),
            strings{"the left operand of \"<\" changes sign when promoted"});
  EXPECT_EQ(messages_of("0u + -1"),
            strings{"the right operand of \"+\" changes sign when promoted"});
  // 1 keeps its value when converted to unsigned, so mixed signedness alone does not warn.
  EXPECT_EQ(messages_of("1 < 0u"), strings{});
}

TEST_F(IfExpr, PrecisionFollowsTheTarget) {
  reader->opts.arith_precision = 32;
  EXPECT_TRUE(value("0xffffffff == -1"));
  // 4294967296 is 2^32 and needs 33 bits.
  EXPECT_EQ(messages_of("4294967296"), strings{"integer constant is too large for its type"});
  reader->opts.arith_precision = 128;
  EXPECT_TRUE(value("18446744073709551616 == 0x10000000000000000"));
  EXPECT_TRUE(value("0xffffffffffffffff > 0 && -1 < 0"));
  // 0 stands for 64 bits, and no value is wider than 128.
  reader->opts.arith_precision = 0;
  EXPECT_TRUE(value("0x7fffffffffffffff > 0 && 0xffffffffffffffff == -1"));
  EXPECT_EQ(messages_of("18446744073709551616"), strings{"integer constant is too large for its type"});
  reader->opts.arith_precision = 1000;
  EXPECT_TRUE(value("0x7fffffffffffffffffffffffffffffff > 0 && -1 < 0"));
  // This is 2^128, one past the largest unsigned 128-bit value, so the precision of 1000 was
  // capped.
  EXPECT_EQ(messages_of("340282366920938463463374607431768211456"),
            strings{"integer constant is too large for its type"});
}

TEST_F(IfExpr, TheStackGrows) {
  // Each '(' stays pending until its match, so a hundred are open when the 1 is read.
  std::string deep(100, '(');
  deep += "1";
  deep += std::string(100, ')');
  EXPECT_TRUE(value(deep));
  EXPECT_TRUE(recorded_diagnostics().empty());
}

TEST_F(IfExpr, CommaAndUnaryPlusDiagnostics) {
  reader->opts.pedantic_mode = 1;
  EXPECT_EQ(messages_of("(1, 2)"), strings{"comma operator in operand of #if"});
  // Cleared so that the next message can come only from traditional_warning.
  reader->opts.pedantic_mode = 0;
  reader->opts.traditional_warning = 1;
  EXPECT_EQ(messages_of("+1"), strings{"traditional C rejects the unary plus operator"});
}

TEST_F(IfExpr, UserDefinedLiteralsAreRefused) {
  // C++11 and later read 12_km as one literal with a user-defined suffix, so the refusal concerns
  // its use in #if, not its spelling.
  use_language(LANG_CXX17);
  EXPECT_EQ(messages_of("12_km"), strings{"user-defined literal in preprocessor expression"});
}

}  // namespace
