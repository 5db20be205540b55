/*
 * Fixes what the pretty printer writes for its format directives, which misuses abort, how text is
 * wrapped and prefixed, and how it reaches a stream. Most formatting checks use a fresh printer of
 * width 0, so that neither wrapping nor earlier state interferes. A message takes two steps:
 * pp_format converts the arguments into chunks on the printer's chunk stack, and
 * pp_output_formatted_text then moves them into the buffer. Tests that reuse a printer empty it
 * with pp_discard_output between checks. Misuse ends in SIGABRT, so it is tried in death tests,
 * whose statement runs in a child process and leaves the parent's printer unchanged.
 */
#include "pretty-print.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostic-color.h"
#include "diagnostic.h"
#include "testlib/capture.h"

namespace {

// Bold, then erase to the end of the line; the stop sequence below resets the attributes and
// erases in the same way.
const char QUOTE_START[] = "\033[01m\033[K";
const char COLOUR_STOP[] = "\033[m\033[K";

// Formats FORMAT with PP and returns the text, leaving PP empty.
std::string vformat_with(pp_printer *pp, int saved_errno, const char *format, va_list *args) {
  // The argument list is passed by pointer, so converting the directives advances the caller's own
  // va_list.
  format_call call{format, args, saved_errno, nullptr, nullptr};
  pp_format(pp, &call);
  pp_output_formatted_text(pp);
  // Copied into a std::string before the buffer is emptied, so the result no longer depends on the
  // printer.
  std::string text = pp_finished_text(pp);
  pp_discard_output(pp);
  return text;
}

std::string format_with(pp_printer *pp, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat_with(pp, 0, format, &args);
  va_end(args);
  return text;
}

// With a fresh printer of width 0, colour off.
std::string fmt(const char *format, ...) {
  pp_printer pp(0);
  va_list args;
  va_start(args, format);
  std::string text = vformat_with(&pp, 0, format, &args);
  va_end(args);
  return text;
}

// Same as fmt but with colour on, so a pair of rows can show that colour adds escape sequences and
// leaves the text alone.
std::string fmt_colour(const char *format, ...) {
  pp_printer pp(0);
  pp.colour_on = true;
  va_list args;
  va_start(args, format);
  std::string text = vformat_with(&pp, 0, format, &args);
  va_end(args);
  return text;
}

std::string text_of(pp_printer *pp) { return pp_finished_text(pp); }

struct Row {
  std::string got;
  std::string want;
};

// A mismatch does not stop the loop, and the index in the message tells which row failed.
void expect_rows(const std::vector<Row> &rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

// Literal directives.

TEST(FormatLiteral, PercentQuotesAndColourStop) {
  // The colour goes inside the quotation marks: it starts after the opening one and stops before
  // the closing one. "%'" is a lone apostrophe and gets no colour. In "%%d" the d is plain text,
  // so no argument is read for it.
  expect_rows({
      {fmt("100%%"), "100%"},
      {fmt("%%d"), "%d"},
      {fmt("a %<x%> b"), "a 'x' b"},
      {fmt_colour("a %<x%> b"), std::string("a '") + QUOTE_START + "x" + COLOUR_STOP + "' b"},
      {fmt("it%'s"), "it's"},
      {fmt_colour("it%'s"), "it's"},
      {fmt("a%Rb"), "ab"},
      {fmt_colour("a%Rb"), std::string("a") + COLOUR_STOP + "b"},
      {fmt(""), ""},
      {fmt("plain text"), "plain text"},
  });
}

TEST(FormatLiteral, ErrorTextOfTheSavedErrno) {
  pp_printer pp(0);
  // Cleared so that the expected text can only come from the errno value stored in the call.
  errno = 0;
  // "%m" reads no argument, so a null list is enough.
  va_list *no_args = nullptr;
  EXPECT_EQ(vformat_with(&pp, ENOENT, "open: %m.", no_args),
            std::string("open: ") + strerror(ENOENT) + ".");
  EXPECT_EQ(vformat_with(&pp, 0, "%m", no_args), strerror(0));
  // pp_print_formatted saves errno at entry.
  errno = EACCES;
  pp_print_formatted(&pp, "%m");
  EXPECT_EQ(text_of(&pp), strerror(EACCES));
}

TEST(FormatLiteral, EndOfHyperlinkPerLinkFormat) {
  pp_printer pp(0);
  std::vector<Row> rows;
  // One printer serves all three formats because format_with leaves it empty. The expected texts
  // are filled in after the loop, in the same order.
  for (diagnostic_url_format link : {URL_FORMAT_NONE, URL_FORMAT_ST, URL_FORMAT_BEL}) {
    pp.link_format = link;
    rows.push_back({format_with(&pp, "%{%s%}", "https://example.org/x", "text"), ""});
  }
  // The address is consumed even when no link is written. Otherwise "%s" would print the address
  // here instead of "text".
  rows[0].want = "text";
  // The two link forms differ only in how each sequence ends: escape and backslash here, the bell
  // character in the next row.
  rows[1].want = "\033]8;;https://example.org/x\033\\text\033]8;;\033\\";
  rows[2].want = "\033]8;;https://example.org/x\atext\033]8;;\a";
  expect_rows(rows);
}

// Argument conversions.

TEST(FormatConversion, SignedIntegers) {
  // Each argument has the type its flags ask for, since reading a variable argument with another
  // width is undefined. The minimum values matter because their magnitude does not fit the signed
  // type. In "%lqld" the two l flags add up to long long although q stands between them.
  expect_rows({
      {fmt("%d", 0), "0"},
      {fmt("%d", -42), "-42"},
      {fmt("%i", INT_MAX), "2147483647"},
      {fmt("%d", INT_MIN), "-2147483648"},
      {fmt("%ld", LONG_MIN), "-9223372036854775808"},
      {fmt("%li", 123456789012L), "123456789012"},
      {fmt("%lld", -1LL), "-1"},
      {fmt("%lli", LLONG_MAX), "9223372036854775807"},
      {fmt("%wd", INT64_MIN), "-9223372036854775808"},
      {fmt("%wi", int64_t{5}), "5"},
      {fmt("%d|%ld|%lld", 1, 2L, 3LL), "1|2|3"},
      // Flags come in any order.
      {fmt("%lqld", -7LL), "'-7'"},
      {fmt("%wqi", int64_t{-8}), "'-8'"},
  });
}

TEST(FormatConversion, UnsignedIntegers) {
  expect_rows({
      {fmt("%u", UINT_MAX), "4294967295"},
      {fmt("%o", 8u), "10"},
      {fmt("%x", 255u), "ff"},
      {fmt("%x", 0u), "0"},
      {fmt("%lu", ULONG_MAX), "18446744073709551615"},
      {fmt("%lo", 511UL), "777"},
      {fmt("%lx", 0xdeadbeefUL), "deadbeef"},
      {fmt("%llu", ULLONG_MAX), "18446744073709551615"},
      {fmt("%llo", 64ULL), "100"},
      {fmt("%llx", 0x123456789abcULL), "123456789abc"},
      {fmt("%wu", UINT64_MAX), "18446744073709551615"},
      {fmt("%wo", uint64_t{8}), "10"},
      // The wide hex form carries the "0x" prefix, as printf's '#' flag
      // does (so not for zero).
      {fmt("%wx", uint64_t{255}), "0xff"},
      {fmt("%wx", uint64_t{0}), "0"},
      {fmt("%qwx", uint64_t{16}), "'0x10'"},
  });
}

TEST(FormatConversion, PointerAndDouble) {
  char object;
  char expected[64];
  snprintf(expected, sizeof expected, "%p", static_cast<void *>(&object));
  std::string huge(512, '\0');
  // The string is first filled as a raw buffer and then cut to the length snprintf returned, which
  // drops the terminator and the unused zeros. 1e300 takes 301 digits, a point and 6 decimals, 308
  // characters in all.
  huge.resize(static_cast<size_t>(snprintf(&huge[0], huge.size(), "%f", 1e300)));
  expect_rows({
      {fmt("%p", static_cast<void *>(&object)), expected},
      {fmt("%f", 1.5), "1.500000"},
      {fmt("%f", -0.25), "-0.250000"},
      // Longer than the digit buffer: not truncated.
      {fmt("%f", 1e300), huge},
  });
  EXPECT_GT(huge.size(), 300u);
}

TEST(FormatConversion, Characters) {
  // Only the quoted form escapes, as two hex digits: a plain tab passes through unchanged, while a
  // quoted newline becomes \x0a. 0xe9 on its own is not a complete UTF-8 sequence, so it is
  // escaped as well.
  expect_rows({
      {fmt("%c", 'a'), "a"},
      {fmt("[%c]", ' '), "[ ]"},
      {fmt("%qc", 'a'), "'a'"},
      {fmt("%qc", '\1'), "'\\x01'"},
      {fmt("%qc", '\n'), "'\\x0a'"},
      {fmt("%c", '\t'), "\t"},
      {fmt("%qc", 0xe9), "'\\xe9'"},
      {fmt_colour("%qc", 'z'), std::string("'") + QUOTE_START + "z" + COLOUR_STOP + "'"},
  });
}

TEST(FormatConversion, Strings) {
  const char *missing = nullptr;
  // A broken sequence costs only the bytes that are wrong: after the stray \xc3 decoding resumes
  // at the next byte, so "(x" is kept. The overlong \xc0\x80 and the surrogate \xed\xa0\x80 have
  // the shape of sequences but are rejected. Directives inside an argument are printed, not
  // interpreted.
  expect_rows({
      {fmt("%s", "hello world"), "hello world"},
      {fmt("%s", ""), ""},
      {fmt("%s", "a\1b\n"), "a\1b\n"},
      {fmt("%qs", "x"), "'x'"},
      {fmt("%qs", ""), "''"},
      {fmt("%qs", "a\1b"), "'a\\x01b'"},
      // Valid UTF-8 is kept; stray or broken sequences are escaped byte by byte.
      {fmt("%qs", "caf\xc3\xa9"), "'caf\xc3\xa9'"},
      {fmt("%qs", "\xe2\x82\xac!"), "'\xe2\x82\xac!'"},
      {fmt("%qs", "\xc3"), "'\\xc3'"},
      {fmt("%qs", "\xc3(x"), "'\\xc3(x'"},
      {fmt("%qs", "\xc0\x80"), "'\\xc0\\x80'"},
      {fmt("%qs", "\xed\xa0\x80"), "'\\xed\\xa0\\x80'"},
      {fmt("%qs", "\x80"), "'\\x80'"},
      {fmt("%qs", "tab\there\x7f"), "'tab\\x09here\\x7f'"},
      {fmt("%qs", "%d %s"), "'%d %s'"},
      {fmt_colour("%qs", "x"), std::string("'") + QUOTE_START + "x" + COLOUR_STOP + "'"},
      {fmt("%s", missing), "(null)"},
      {fmt("%qs", missing), "'(null)'"},
  });
}

TEST(FormatConversion, Precision) {
  // There is no terminator, so the precision has to limit what is read and not just what is
  // printed.
  const char unterminated[3] = {'a', 'b', 'c'};
  // "%.*s" reads an int and then the string, and a negative int means no limit. The "|%d" row
  // shows that the next directive finds its own argument. A precision too large for an int still
  // prints the whole string.
  expect_rows({
      {fmt("%.3s", "abcdef"), "abc"},
      {fmt("%.0s|", "abc"), "|"},
      {fmt("%.10s", "ab"), "ab"},
      {fmt("%.3s", unterminated), "abc"},
      {fmt("%.*s", 2, "abcdef"), "ab"},
      {fmt("%.*s", -1, "abcdef"), "abcdef"},
      {fmt("%.*s", 0, "abcdef"), ""},
      {fmt("%.*s", 3, unterminated), "abc"},
      {fmt("%.*s|%d", 1, "xyz", 7), "x|7"},
      // Never escaped, even when quoted.
      {fmt("%.*s", 2, "\1\2\3"), "\1\2"},
      {fmt("%q.*s", 2, "\1\2\3"), "'\1\2'"},
      {fmt("%.99999999999s", "big"), "big"},
  });
}

TEST(FormatConversion, ColourByName) {
  // The colour name is an argument and is read even with colour off. An unknown name writes no
  // sequence at all and is not an error.
  expect_rows({
      {fmt("%rwarn%R", "warning"), "warn"},
      {fmt_colour("%rwarn%R", "warning"), std::string("\033[01;35m\033[Kwarn") + COLOUR_STOP},
      {fmt_colour("%rx", "no-such-colour"), "x"},
      {fmt_colour("%r", "fixit-insert"), "\033[32m\033[K"},
  });
}

TEST(FormatConversion, HyperlinkStart) {
  // A link start need not be paired with an end in the same format, which lets the later rows look
  // at the start sequence alone.
  pp_printer pp(0);
  std::vector<Row> rows;
  rows.push_back({format_with(&pp, "%{link%}", "u"), "link"});
  pp.link_format = URL_FORMAT_ST;
  rows.push_back({format_with(&pp, "%{", "u"), "\033]8;;u\033\\"});
  pp.link_format = URL_FORMAT_BEL;
  rows.push_back({format_with(&pp, "%{", "u"), "\033]8;;u\a"});
  expect_rows(rows);
}

TEST(FormatConversion, EventIds) {
  // Ids count from 0 and are shown from 1, so 41 prints as (42). INT_MAX prints as 2147483648,
  // which means the addition has to be done in a type wider than int.
  int first = 0, later = 41, big = INT_MAX;
  expect_rows({
      {fmt("%@", &first), "(1)"},
      {fmt("event %@ here", &later), "event (42) here"},
      {fmt("%@", &big), "(2147483648)"},
      {fmt_colour("%@", &first), std::string("\033[01;36m\033[K(1)") + COLOUR_STOP},
  });
}

TEST(FormatConversion, IntegerLists) {
  const int values[] = {1, 2, 3};
  const int negative[] = {-5, 0};
  // The directive takes two arguments, the array and an unsigned count, as the 9 printed by the
  // following "%d" confirms. A count of 0 prints nothing.
  expect_rows({
      {fmt("[%Z]", values, 0u), "[]"},
      {fmt("[%Z]", values, 1u), "[1]"},
      {fmt("[%Z]", values, 3u), "[1, 2, 3]"},
      {fmt("%Z;%d", negative, 2u, 9), "-5, 0;9"},
  });
}

TEST(FormatConversion, Positional) {
  // With numbered arguments a precision names the argument directly before its string: in
  // "%3$.*2$s" argument 2 is the 3 that cuts argument 3 to "abc". Arguments are still fetched from
  // first to last, because a va_list can only be read forwards with known types.
  expect_rows({
      // Arguments are read in argument order, used in directive order.
      {fmt("%2$s %1$d", 7, "x"), "x 7"},
      {fmt("%1$d %2$s", 7, "x"), "7 x"},
      {fmt("%3$c%1$d%2$s", 1, "b", 'c'), "c1b"},
      {fmt("%2$qs/%1$lu", 5UL, "q"), "'q'/5"},
      {fmt("%2$.*1$s", 2, "abcdef"), "ab"},
      {fmt("%3$.*2$s-%1$d", 9, 3, "abcdef"), "abc-9"},
      {fmt("%1$.2s", "abc"), "ab"},
  });
}

TEST(FormatConversion, ThirtyArgumentsFillTheChunkArray) {
  // 30 directives with nothing after the last: 60 chunks and the null.
  std::string format, want;
  for (int i = 0; i < 30; ++i) format += "%d";
  for (int i = 0; i < 30; ++i) want += std::to_string(i);
  EXPECT_EQ(fmt(format.c_str(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29),
            want);
  std::string positional;
  // Numbers run from 30 down to 1, so the first directive needs the last argument and nothing can
  // be printed in reading order.
  for (int i = 30; i >= 1; --i) positional += "%" + std::to_string(i) + "$d,";
  // The last comma has to go: text after the thirtieth directive would need one chunk more than
  // the array holds.
  positional.pop_back();
  std::string reversed;
  for (int i = 29; i >= 0; --i) reversed += std::to_string(i) + ",";
  reversed.pop_back();
  EXPECT_EQ(fmt(positional.c_str(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29),
            reversed);
}

// Client decoders and finishers.

struct DecoderCall {
  // Holds only the conversion letter. The "%lT!" case relies on this: a pointer into the format
  // would give "T!" here.
  std::string conversion;
  int l_count;
  bool wide, plus, hash, quoted;
  int calls;
};
// Global because the decoder is a plain function pointer and has nowhere else to keep what it saw.
DecoderCall last_decoder_call;

// Handles 'T' (an int, shown as "<T:n>"), and 'U' (as 'T', but suppresses
// the closing quote); refuses anything else.
bool test_decoder(pp_printer *pp, format_call *call, const char *conversion, int l_count,
                  bool wide, bool plus, bool hash, bool *quoted, const char **chunk) {
  // Refusing comes before any argument is read. The printer then treats the directive as unknown
  // and aborts in convert_argument.
  if (*conversion != 'T' && *conversion != 'U') return false;
  // Recorded before the flag is changed below, so a U conversion is still seen as quoted.
  last_decoder_call = {conversion, l_count, wide, plus, hash, *quoted,
                       last_decoder_call.calls + 1};
  pp_print_decimal_64(pp, va_arg(*call->args, int));
  // The opening quote is already out by now, so clearing the flag removes only the closing one:
  // "%qU" with 5 gives '5.
  if (*conversion == 'U') *quoted = false;
  EXPECT_NE(chunk, nullptr);
  return true;
}

TEST(FormatDecoder, ReceivesFlagsAndMayDropTheClosingQuote) {
  pp_printer pp(0);
  pp.directive_decoder = test_decoder;
  // Used for both results and expectations, so one of the two text members stays empty on each
  // side: want in the results, got in the expectations.
  struct Case {
    std::string got;
    const char *want;
    DecoderCall seen;
  };
  std::vector<Case> cases;
  auto run = [&](const char *format, int value) {
    // Reset for each run, so a count of 1 proves that the decoder was called exactly once for the
    // directive.
    last_decoder_call = {};
    std::string got = format_with(&pp, format, value);
    cases.push_back({got, "", last_decoder_call});
  };
  run("%T", 1);
  run("%qT", 2);
  run("%+#llT", 3);
  run("%wT", 4);
  run("%qU", 5);
  run("%lT!", 6);
  const Case want[] = {
      {"", "1", {"T", 0, false, false, false, false, 1}},
      {"", "'2'", {"T", 0, false, false, false, true, 1}},
      {"", "3", {"T", 2, false, true, true, false, 1}},
      {"", "4", {"T", 0, true, false, false, false, 1}},
      {"", "'5", {"U", 0, false, false, false, true, 1}},
      {"", "6!", {"T", 1, false, false, false, false, 1}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].got, want[i].want);
    EXPECT_EQ(cases[i].seen.conversion, want[i].seen.conversion);
    EXPECT_EQ(cases[i].seen.l_count, want[i].seen.l_count);
    EXPECT_EQ(cases[i].seen.wide, want[i].seen.wide);
    EXPECT_EQ(cases[i].seen.plus, want[i].seen.plus);
    EXPECT_EQ(cases[i].seen.hash, want[i].seen.hash);
    EXPECT_EQ(cases[i].seen.quoted, want[i].seen.quoted);
    EXPECT_EQ(cases[i].seen.calls, 1);
  }
}

struct counting_finisher : format_finisher {
  // Points to the test's counter. A clone copies the pointer, so calls through the original and
  // through the copy add up in one place.
  int *calls;
  explicit counting_finisher(int *calls) : calls(calls) {}
  format_finisher *clone() const override { return new counting_finisher(calls); }
  void handle(pp_printer *pp) override {
    ++*calls;
    // It runs after the arguments are converted, before phase 3.
    const pp_chunk_array *array = pp->buffer->chunk_stack;
    // Chunk 0 is the text before the first directive, possibly empty, and chunk 1 is that
    // directive's result. Each format used with this finisher must therefore start its directives
    // with a %qs given "x".
    EXPECT_STREQ(array->chunks[1], "'x'");
  }
};

TEST(FormatFinisher, RunsAfterEveryFormatAndIsClonedWithThePrinter) {
  int calls = 0;
  pp_printer pp(0);
  pp.finisher = new counting_finisher(&calls);
  EXPECT_EQ(format_with(&pp, "a %qs b", "x"), "a 'x' b");
  EXPECT_EQ(calls, 1);
  pp_printer *copy = pp_printer_clone(&pp);
  ASSERT_NE(copy->finisher, nullptr);
  // The clone must own a separate finisher object; a shared pointer would tie the two printers'
  // lifetimes together.
  EXPECT_NE(copy->finisher, pp.finisher);
  EXPECT_EQ(format_with(copy, "%qs", "x"), "'x'");
  EXPECT_EQ(calls, 2);
  pp_printer_delete(copy);
}

TEST(FormatNesting, AMessageMayBeFormattedWhileAnotherWaits) {
  pp_printer pp(0);
  pp.prefix_rule = PREFIX_NEVER;
  const char *outer_text = "outer";
  int value = 7;
  // The argument list is null here and is set by the helper, since a va_list can only be made
  // inside a function with variable arguments.
  format_call outer{"%s %d", nullptr, 0, nullptr, nullptr};
  // Builds the outer call's arguments through a helper taking varargs.
  struct Helper {
    static void format(pp_printer *pp, format_call *call, ...) {
      va_list args;
      va_start(args, call);
      // Points to a local list that is gone after the return. That works because pp_format has
      // converted every argument by then and the output step reads only the chunks.
      call->args = &args;
      pp_format(pp, call);
      va_end(args);
    }
  };
  Helper::format(&pp, &outer, outer_text, value);
  // This message is pushed on top of the waiting one, written and popped. The next output call
  // then finds the outer message again, which is why the inner text comes first.
  pp_print_formatted(&pp, "[%s %qs] ", "inner", "q");
  pp_output_formatted_text(&pp);
  EXPECT_EQ(text_of(&pp), "[inner 'q'] outer 7");
  EXPECT_EQ(pp.buffer->chunk_stack, nullptr);
}

TEST(FormatCall, SetsAndReadsTheAnnotatedLocation) {
  // One range at location 5. Setting index 0 replaces it, and setting the index equal to the count
  // appends.
  annotated_location location(nullptr, 5);
  format_call call{"", nullptr, 0, nullptr, &location};
  EXPECT_EQ(text_primary_location(&call, 0), 5u);
  format_call_set_location(&call, 0, 7, SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ(location.range_count(), 1u);
  EXPECT_EQ(location.location_at(0), 7u);
  EXPECT_EQ(location.range_at(0).display_kind, SHOW_RANGE_WITHOUT_CARET);
  // The next index appends a range.
  format_call_set_location(&call, 1, 9, SHOW_LINES_WITHOUT_RANGE);
  EXPECT_EQ(location.range_count(), 2u);
  EXPECT_EQ(location.location_at(1), 9u);
  EXPECT_EQ(text_primary_location(&call, 0), 7u);
  EXPECT_EQ(text_primary_location(&call, 1), 0u);
  // Without an attached location reading gives 0, but setting has nowhere to store the value and
  // aborts.
  format_call bare{"", nullptr, 0, nullptr, nullptr};
  EXPECT_EQ(text_primary_location(&bare, 0), 0u);
  EXPECT_EXIT(format_call_set_location(&bare, 0, 7, SHOW_RANGE_WITH_CARET),
              testing::KilledBySignal(SIGABRT),
              "internal compiler error: in format_call_set_location");
}

// Misuse of the format language.

struct MisuseCase {
  const char *format;
  const char *function;  // named in the internal-error report
};

TEST(FormatMisuseDeath, EveryMisuseIsAnInternalError) {
  // Each row names the function that detects the misuse, so moving a check to another function
  // means changing the row. A number right after the percent sign is taken as an argument index
  // and not a width, so "%5d" fails for want of a "$". 4294967297 is 2^32 + 1 and would become a
  // valid 1 if cut to 32 bits.
  const MisuseCase cases[] = {
      {"text %", "split_format"},
      {"%q", "copy_argument_directive"},
      {"%ll", "copy_argument_directive"},
      {"%.", "copy_precision"},
      {"%.3", "copy_precision"},
      {"%5d", "take_argument_index"},
      {"%05d", "take_argument_index"},
      {"%12", "take_argument_index"},
      {"%1$d %d", "use_numbering"},
      {"%d %1$d", "use_numbering"},
      {"%0$d", "record_argument"},
      {"%31$d", "record_argument"},
      // Numbers too large for an int do not wrap around to a valid one.
      {"%4294967297$d", "record_argument"},
      {"%1$d %1$d", "record_argument"},
      {"%2$d", "check_arguments_contiguous"},
      {"%1$d %3$d", "check_arguments_contiguous"},
      {"%.5d", "copy_precision"},
      {"%.x", "copy_precision"},
      {"%.-1s", "copy_precision"},
      {"%.*1$s", "copy_precision"},
      {"%2$.*s", "copy_precision"},
      {"%2$.*2$s", "copy_precision"},
      {"%2$.*1s", "copy_precision"},
      {"%1$.*0$s", "record_argument"},
      {"%1$d %3$.*2$s %2$d", "record_argument"},
      {"%qqd", "parse_directive_flags"},
      {"%++d", "parse_directive_flags"},
      {"%##d", "parse_directive_flags"},
      {"%wwd", "parse_directive_flags"},
      {"%llld", "parse_directive_flags"},
      {"%lwd", "parse_directive_flags"},
      {"%wld", "parse_directive_flags"},
      {"%k", "convert_argument"},
      {"%-d", "convert_argument"},
  };
  // Without a backtrace: each child would read the test program's
  // debugging information for frames this test does not look at.
  const backtrace_provider *previous = set_backtrace_provider(nullptr);
  for (const MisuseCase &c : cases) {
    SCOPED_TRACE(c.format);
    // The anchors demand that the report be the only output, so a backtrace after it would make
    // the match fail.
    std::string pattern = std::string("^internal compiler error: in ") + c.function +
                          ", at pretty-print-format.cc:[0-9]+\n$";
    // All rows get the same three ints. That is harmless for the %s rows because they abort while
    // the format is parsed, before an int could be read as a pointer.
    EXPECT_EXIT(fmt(c.format, 1, 2, 3), testing::KilledBySignal(SIGABRT), pattern);
  }
  set_backtrace_provider(previous);
}

TEST(FormatMisuseDeath, MoreThanThirtyArguments) {
  std::string format;
  // Each directive takes two chunks, so 31 of them need 62 where 60 fit.
  for (int i = 0; i < 31; ++i) format += "%d";
  EXPECT_EXIT(fmt(format.c_str(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                  18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30),
              testing::KilledBySignal(SIGABRT), "internal compiler error: in store_chunk");
  // Thirty directives followed by text need a sixty-first chunk.
  format.resize(60);
  // The 60 characters kept are thirty directives of two characters each.
  format += ".";
  EXPECT_EXIT(fmt(format.c_str(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                  18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29),
              testing::KilledBySignal(SIGABRT), "internal compiler error: in store_chunk");
}

TEST(FormatMisuseDeath, ConversionsAndHyperlinks) {
  // Shown ids start at 1, so -1 would come out as (0); it is rejected instead.
  int none = -1;
  EXPECT_EXIT(fmt("%@", &none), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in convert_event_id");
  pp_printer pp(0);
  pp.directive_decoder = test_decoder;
  EXPECT_EXIT(format_with(&pp, "%V", 1), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in convert_argument");
  // A value outside the three link formats, to reach the final error branch of each function that
  // switches on the format.
  pp.link_format = static_cast<diagnostic_url_format>(3);
  EXPECT_EXIT(format_with(&pp, "%}"), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in get_end_url_string");
  EXPECT_EXIT(pp_begin_url(&pp, "u"), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in pp_begin_url");
  EXPECT_EXIT(pp_close_url(&pp), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in get_end_url_string");
  pp.link_format = URL_FORMAT_NONE;
  // Nothing has been formatted, so there is no message on the chunk stack to write. Each output
  // call needs a pp_format before it.
  EXPECT_EXIT(pp_output_formatted_text(&pp), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in pp_output_formatted_text");
}

// Line wrapping and prefixes.

TEST(Wrapping, MaxLineLengthFollowsThePrefixRule) {
  struct Case {
    int width;
    pp_prefix_rule rule;
    int prefix_length, want;
  };
  // With a prefix on every line at least 32 columns should remain for text. 80 - 48 = 32 is enough
  // and the length stays 80, but 80 - 49 = 31 is not, so 32 is added to the cutoff: 112. The
  // prefix length itself is not added. A width of zero or less means no wrapping and is kept as it
  // is.
  const Case cases[] = {
      {80, PREFIX_EVERY_LINE, 60, 112}, {80, PREFIX_EVERY_LINE, 40, 80},
      {80, PREFIX_EVERY_LINE, 49, 112}, {80, PREFIX_EVERY_LINE, 48, 80},
      {80, PREFIX_ONCE, 60, 80},        {80, PREFIX_NEVER, 60, 80},
      {0, PREFIX_EVERY_LINE, 60, 0},    {-5, PREFIX_EVERY_LINE, 0, -5},
      {20, PREFIX_EVERY_LINE, 0, 52},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.rule << " " << c.prefix_length);
    pp_printer pp(0);
    pp.prefix_rule = c.rule;
    // The printer takes over the string, hence a heap copy for each prefix.
    pp_replace_prefix(&pp, checked_strdup(std::string(c.prefix_length, 'p').c_str()));
    pp_set_wrap_width(&pp, c.width);
    EXPECT_EQ(pp.wrap_cutoff, c.width);
    EXPECT_EQ(pp.max_line_length, c.want);
  }
  // Replacing the prefix recomputes the length from the cutoff.
  pp_printer pp(0);
  pp.prefix_rule = PREFIX_EVERY_LINE;
  pp_set_wrap_width(&pp, 80);
  EXPECT_EQ(pp.max_line_length, 80);
  pp_replace_prefix(&pp, checked_strdup(std::string(60, 'p').c_str()));
  EXPECT_EQ(pp.max_line_length, 112);
  // Back to 80 and not 112, because the calculation starts from the stored cutoff and not from the
  // previous result.
  pp_replace_prefix(&pp, nullptr);
  EXPECT_EQ(pp.max_line_length, 80);
}

TEST(Wrapping, WidthZeroNeverWraps) {
  pp_printer pp(0);
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word ";
  pp_append_cstring(&pp, words.c_str());
  for (int i = 0; i < 300; ++i) pp_put_char(&pp, 'x');
  EXPECT_EQ(text_of(&pp).find('\n'), std::string::npos);
  // The line length is counted even without wrapping: 100 words of 5 columns and 300 single
  // characters.
  EXPECT_EQ(pp.buffer->line_length, 800);
}

TEST(Wrapping, WordsMoveToTheNextLine) {
  struct Case {
    int width;
    const char *text, *want;
  };
  // A word moves down when its length is at least the width left. At width 10, "aaa bbb " uses 8
  // columns and leaves 2, so "ccc" starts a new line. At width 3 "ab" fits but "abc" does not,
  // since 3 is not less than 3.
  const Case cases[] = {
      // The blank after a word stays at the end of its line.
      {10, "aaa bbb ccc ddd", "aaa bbb \nccc ddd"},
      {8, "abcd efgh", "abcd \nefgh"},
      {4, "abc d", "abc \nd"},
      // Every blank becomes one space.
      {10, "aaa\tbbb  ccc", "aaa bbb  \nccc"},
      {6, "ab   cd", "ab   \ncd"},
      {10, "one\ntwo three four", "one\ntwo three \nfour"},
      // A word as long as the line gets a line of its own, after an empty
      // one; the blank after it, on a full line, ends the line and is dropped.
      {5, "abcdefgh xy", "\nabcdefgh\nxy"},
      {3, "abc", "\nabc"},
      {3, "ab", "ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    pp_printer pp(c.width);
    pp_append_cstring(&pp, c.text);
    EXPECT_EQ(text_of(&pp), c.want);
  }
}

TEST(Wrapping, LeadingSpacesOfAWrappedLineAreSkipped) {
  const char text[] = "  x";
  // Spaces at the start of the text are dropped only by a wrapping printer; with width 0 the same
  // call keeps them.
  pp_printer wrapping(10);
  pp_append_text(&wrapping, text, text + 3);
  EXPECT_EQ(text_of(&wrapping), "x");
  pp_printer plain(0);
  pp_append_text(&plain, text, text + 3);
  EXPECT_EQ(text_of(&plain), "  x");
}

TEST(Wrapping, PutCharBreaksFullLinesButNotUtf8Sequences) {
  pp_printer pp(3);
  for (char c : std::string("abcde")) pp_put_char(&pp, c);
  EXPECT_EQ(text_of(&pp), "abc\nde");
  pp_discard_output(&pp);
  for (char c : std::string("abc de")) pp_put_char(&pp, c);
  EXPECT_EQ(text_of(&pp), "abc\nde");  // the space at the break is dropped
  pp_discard_output(&pp);
  // The first byte of the two-byte character fills column 3. A break before its second byte would
  // split the character, so the break waits for the z.
  for (char c : std::string("ab\xc3\xa9z")) pp_put_char(&pp, c);
  EXPECT_EQ(text_of(&pp), "ab\xc3\xa9\nz");
  // A newline byte counts as a column for pp_put_char.
  pp_discard_output(&pp);
  pp_put_char(&pp, '\n');
  EXPECT_EQ(pp.buffer->line_length, 1);
}

TEST(Wrapping, PrefixOnceIndentsContinuationLines) {
  pp_printer pp(0);
  pp_replace_prefix(&pp, checked_strdup("p: "));
  pp_set_wrap_width(&pp, 20);
  // Writing the prefix once raises the indent by three, from 2 to 5, and later lines start with
  // that many spaces. The three is fixed and not the prefix's length: a six-character prefix
  // further down also indents by three.
  pp.indent = 2;
  pp_append_cstring(&pp, "alpha beta gamma delta epsilon zeta");
  EXPECT_EQ(text_of(&pp), "p: alpha beta gamma \n     delta epsilon \n     zeta");
  EXPECT_TRUE(pp.prefix_emitted);
  EXPECT_EQ(pp.indent, 5);
}

TEST(Wrapping, PrefixOnEveryLineOrNever) {
  pp_printer every(0);
  every.prefix_rule = PREFIX_EVERY_LINE;
  pp_replace_prefix(&every, checked_strdup("> "));
  pp_set_wrap_width(&every, 40);
  pp_append_cstring(&every, "one\ntwo\nthree");
  EXPECT_EQ(text_of(&every), "> one\n> two\n> three");

  pp_printer never(12);
  // The prefix is set but never written, and it takes no columns: "aaa bbb ccc " fills all 12.
  never.prefix_rule = PREFIX_NEVER;
  pp_replace_prefix(&never, checked_strdup("> "));
  pp_append_cstring(&never, "aaa bbb ccc ddd");
  EXPECT_EQ(text_of(&never), "aaa bbb ccc \nddd");

  pp_printer none(0);
  pp_append_cstring(&none, "x\ny");
  EXPECT_EQ(text_of(&none), "x\ny");
}

TEST(Wrapping, FormattedArgumentsAreWrappedOnOutputOnly) {
  pp_printer pp(0);
  pp_replace_prefix(&pp, checked_strdup("vorn: "));
  pp_set_wrap_width(&pp, 20);
  pp_print_formatted(&pp, "%s and %qs", "first second third", "x y");
  // "vorn: first second " takes 19 of the 20 columns, so "third" moves down. The second line is 18
  // columns long and needs no break.
  EXPECT_EQ(text_of(&pp), "vorn: first second \n   third and 'x y'");
}

TEST(Wrapping, UnwrappedPrintingSuspendsPrefixAndWrapping) {
  pp_printer pp(0);
  pp_replace_prefix(&pp, checked_strdup("p: "));
  pp_set_wrap_width(&pp, 10);
  pp_print_unwrapped(&pp, "%s", "a long line that is not wrapped");
  EXPECT_EQ(text_of(&pp), "a long line that is not wrapped");
  // The rule and the cutoff are back after the call. The prefix still counts as not written, so
  // the next text will get it.
  EXPECT_EQ(pp.prefix_rule, PREFIX_ONCE);
  EXPECT_EQ(pp.wrap_cutoff, 10);
  EXPECT_FALSE(pp.prefix_emitted);
}

TEST(Appending, SpacingAndIndentation) {
  pp_printer pp(0);
  pp.padding = 1;
  // Padding is a request for one space. The first call writes it and clears the request, so the
  // second writes nothing.
  pp_maybe_space(&pp);
  pp_maybe_space(&pp);
  EXPECT_EQ(pp.padding, 0);
  pp_append_cstring(&pp, "a");
  pp_separate_with(&pp, ',');
  pp_append_cstring(&pp, "b");
  pp_end_line_and_indent(&pp, 2);
  pp_append_cstring(&pp, "c");
  EXPECT_EQ(text_of(&pp), " a, b\n  c");
  EXPECT_EQ(pp.indent, 2);
  // Width 0 less the three columns of "  c". The result is negative because the function does not
  // treat width 0 specially.
  EXPECT_EQ(pp_remaining_width(&pp), -3);

  // At a full line spaces become line ends.
  pp_printer narrow(2);
  pp_append_cstring(&narrow, "ab");
  // The line is full, so the semicolon starts a new one. It and its space fill both columns, and
  // the padding space then turns into a line end.
  pp_separate_with(&narrow, ';');
  narrow.padding = 1;
  pp_maybe_space(&narrow);
  EXPECT_EQ(text_of(&narrow), "\nab\n; \n");
  // Each column of indentation is a space, or a line end at a full line.
  pp_printer indenting(3);
  indenting.indent = 5;
  // Three spaces fill the line, the fourth column becomes the line end and the fifth is a space on
  // the next line.
  pp_indent(&indenting);
  EXPECT_EQ(text_of(&indenting), "   \n ");
}

TEST(Appending, QuotesUrlsAndNumbers) {
  pp_printer pp(0);
  // Colour follows the argument and not the printer's own setting, which is off here.
  pp_begin_quote(&pp, true);
  pp_append_cstring(&pp, "q");
  pp_end_quote(&pp, true);
  pp_begin_quote(&pp, false);
  pp_end_quote(&pp, false);
  EXPECT_EQ(text_of(&pp), std::string("'") + QUOTE_START + "q" + COLOUR_STOP + "'''");
  pp_discard_output(&pp);

  pp.link_format = URL_FORMAT_BEL;
  pp_begin_url(&pp, "https://x/");
  pp_append_cstring(&pp, "t");
  pp_close_url(&pp);
  EXPECT_EQ(text_of(&pp), "\033]8;;https://x/\at\033]8;;\a");
  pp_discard_output(&pp);

  pp_print_decimal_u16(&pp, 65535);
  pp_put_char(&pp, ' ');
  pp_print_decimal_64(&pp, INT64_MIN);
  EXPECT_EQ(text_of(&pp), "65535 -9223372036854775808");
}

TEST(Appending, EscapedTextWithExplicitLength) {
  pp_printer pp(0);
  // The length counts the null byte, so text continues after it: a, null, b and the two bytes of
  // the accented letter make 5.
  pp_append_escaped_text(&pp, "a\0b\xc3\xa9", 5);
  EXPECT_EQ(text_of(&pp), "a\\x00b\xc3\xa9");
  pp_discard_output(&pp);
  // A sequence cut by the length is not valid.
  pp_append_escaped_text(&pp, "\xc3\xa9", 1);
  EXPECT_EQ(text_of(&pp), "\\xc3");
}

// Output.

TEST(Output, FlushWritesAndClearsTheMessageState) {
  pp_printer pp(0);
  pp_replace_prefix(&pp, checked_strdup("p: "));
  // The prefix is written with the first text, and the flush clears both the mark that it was
  // written and the indent. That is why the next message starts with "p: " again.
  EXPECT_EQ(capture([&](FILE *stream) {
              pp.buffer->stream = stream;
              pp_append_cstring(&pp, "one");
              pp_end_line_and_flush(&pp);
            }),
            "p: one\n");
  EXPECT_FALSE(pp.prefix_emitted);
  EXPECT_EQ(pp.indent, 0);
  EXPECT_EQ(pp_last_text_position(&pp), nullptr);

  // With this off pp_flush_output holds the text back, so it is still there for the unconditional
  // flush further down.
  pp.buffer->flush_on_flush = false;
  pp_append_cstring(&pp, "two");
  EXPECT_EQ(capture([&](FILE *stream) {
              pp.buffer->stream = stream;
              pp_flush_output(&pp);
            }),
            "");
  EXPECT_EQ(capture([&](FILE *stream) {
              pp.buffer->stream = stream;
              pp_flush_unconditionally(&pp);
            }),
            "p: two");
  // The stream belonged to capture, so the printer must not keep pointing to it.
  pp.buffer->stream = stderr;
}

TEST(Output, FinishedTextDoesNotEndTheText) {
  pp_printer pp(0);
  EXPECT_EQ(pp_last_text_position(&pp), nullptr);
  pp_append_cstring(&pp, "ab");
  EXPECT_STREQ(pp_finished_text(&pp), "ab");
  EXPECT_EQ(*pp_last_text_position(&pp), 'b');
  // Appending after reading must continue right behind the b. A terminator counted as part of the
  // text would cut the string at "ab".
  pp_append_cstring(&pp, "cd");
  EXPECT_STREQ(pp_finished_text(&pp), "abcd");
  EXPECT_STREQ(pp_finished_text(&pp), "abcd");
  EXPECT_EQ(capture([&](FILE *stream) {
              pp.buffer->stream = stream;
              pp_write_text_out(&pp);
            }),
            "abcd");
  EXPECT_EQ(pp.buffer->line_length, 0);
  pp.buffer->stream = stderr;
}

// Writes TEXT through a printer with WRITE and returns what reached the stream.
template <typename Write>
std::string written_label(const char *text, Write write) {
  pp_printer pp(0);
  pp_append_cstring(&pp, text);
  std::string out = capture([&](FILE *stream) {
    pp.buffer->stream = stream;
    write(&pp);
  });
  // Writing must also empty the buffer, and this is checked for each label form that goes through
  // here.
  EXPECT_EQ(pp_last_text_position(&pp), nullptr);
  pp.buffer->stream = stderr;
  return out;
}

TEST(Output, DotLabels) {
  struct Case {
    const char *text;
    bool for_record;
    const char *want;
  };
  // A newline becomes \l, which ends a left-justified line in DOT, followed by a backslash and a
  // real newline, which continues the string in the source. Braces, bars, angle brackets and
  // spaces have a meaning only in record labels, so only for_record escapes them.
  const Case cases[] = {
      {"a\nb", false, "a\\l\\\nb"},
      {"say \"hi\"", false, "say \\\"hi\\\""},
      {"{a|b} <c>", false, "{a|b} <c>"},
      {"{a|b} <c>", true, "\\{a\\|b\\}\\ \\<c\\>"},
      {"x\\y", false, "x\\\\y"},
      // A backslash at the end is escaped too, not an error.
      {"x\\", false, "x\\\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    bool for_record = c.for_record;
    EXPECT_EQ(written_label(c.text,
                            [for_record](pp_printer *pp) {
                              pp_write_text_as_dot_label_to_stream(pp, for_record);
                            }),
              c.want);
  }
}


TEST(Output, EscapedLabels) {
  EXPECT_EQ(written_label("<a href=\"x\">&</a>", pp_write_label_escaped),
            "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

// Construction.

TEST(Printer, InitialAndCopiedSettings) {
  pp_printer pp(40);
  EXPECT_EQ(pp.wrap_cutoff, 40);
  EXPECT_EQ(pp.max_line_length, 40);
  EXPECT_EQ(pp.prefix, nullptr);
  EXPECT_EQ(pp.prefix_rule, PREFIX_ONCE);
  EXPECT_TRUE(pp.translate_identifiers);
  EXPECT_FALSE(pp.colour_on);
  EXPECT_EQ(pp.link_format, 0);
  EXPECT_EQ(pp.buffer->stream, stderr);
  EXPECT_TRUE(pp.buffer->flush_on_flush);

  // The 20-character prefix leaves 40 - 20 = 20 columns, fewer than 32, so the maximum becomes 40
  // + 32 = 72. That is the number the copy takes as its cutoff.
  pp.prefix_rule = PREFIX_EVERY_LINE;
  pp_replace_prefix(&pp, checked_strdup(std::string(20, 'p').c_str()));
  pp_set_wrap_width(&pp, 40);
  pp.padding = 1;
  pp.colour_on = true;
  pp.link_format = URL_FORMAT_BEL;
  pp.newline_pending = true;
  pp.directive_decoder = test_decoder;
  pp.indent = 4;
  // Gives the source a written prefix and a line length above zero, so the cleared values in the
  // copy show that this state is not carried over.
  pp_append_cstring(&pp, "text");

  pp_printer copy(pp);
  EXPECT_NE(copy.buffer, pp.buffer);
  EXPECT_EQ(copy.prefix, nullptr);
  EXPECT_EQ(copy.wrap_cutoff, 72);        // the source's max line length
  EXPECT_EQ(copy.max_line_length, 72);    // 72 - 0 is not below 32
  EXPECT_EQ(copy.padding, 1);
  EXPECT_EQ(copy.prefix_rule, PREFIX_EVERY_LINE);
  EXPECT_TRUE(copy.colour_on);
  EXPECT_EQ(copy.link_format, 2);
  EXPECT_TRUE(copy.newline_pending);
  EXPECT_EQ(copy.directive_decoder, test_decoder);
  EXPECT_EQ(copy.indent, 0);
  EXPECT_FALSE(copy.prefix_emitted);
  EXPECT_EQ(copy.buffer->line_length, 0);

  pp_printer small(0);
  small.prefix_rule = PREFIX_EVERY_LINE;
  pp_set_wrap_width(&small, 10);  // 42
  pp_printer small_copy(small);
  EXPECT_EQ(small_copy.wrap_cutoff, 42);
  EXPECT_EQ(small_copy.max_line_length, 42);
  // Assigning the rule does not recompute the maximum, which stays 20 here. The copy computes its
  // own under the new rule: 20 is below 32, so it gets 52.
  pp_printer tiny(20);
  tiny.prefix_rule = PREFIX_EVERY_LINE;
  pp_printer tiny_copy(tiny);
  EXPECT_EQ(tiny_copy.max_line_length, 52);
}

TEST(Printer, ReleasedPrefixBelongsToTheCaller) {
  pp_printer pp(0);
  pp_replace_prefix(&pp, checked_strdup("p"));
  char *prefix = pp_release_prefix(&pp);
  EXPECT_STREQ(prefix, "p");
  EXPECT_EQ(pp.prefix, nullptr);
  // The released string has to be freed here, since the printer has given up its pointer.
  free(prefix);
  pp_replace_prefix(&pp, checked_strdup("q"));
  pp_free_prefix(&pp);
  EXPECT_EQ(pp.prefix, nullptr);
}

// Text helpers.

TEST(Utf8, DecodeTable) {
  struct Case {
    std::vector<unsigned char> bytes;
    int length;
    uint32_t value;
  };
  // Failure gives length 0 and the value 0xffffffff. On success the payload bits are joined: c3 a9
  // is 3 * 64 + 0x29 = 0xe9. Forms of five and six bytes are accepted up to 0x7fffffff.
  const Case cases[] = {
      {{'A'}, 1, 'A'},
      {{0x00}, 1, 0},
      {{0x7f}, 1, 0x7f},
      {{0xc3, 0xa9}, 2, 0xe9},
      {{0xe2, 0x82, 0xac}, 3, 0x20ac},
      {{0xf0, 0x9f, 0x98, 0x80}, 4, 0x1f600},
      {{0xf4, 0x90, 0x80, 0x80}, 4, 0x110000},  // above 0x10FFFF: accepted
      {{0xf8, 0x88, 0x80, 0x80, 0x80}, 5, 0x200000},
      {{0xfc, 0x84, 0x80, 0x80, 0x80, 0x80}, 6, 0x4000000},
      {{0xfd, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf}, 6, 0x7fffffff},
      {{0xc0, 0x80}, 0, 0xffffffff},                    // overlong
      {{0xe0, 0x9f, 0xbf}, 0, 0xffffffff},              // overlong
      {{0xf0, 0x8f, 0xbf, 0xbf}, 0, 0xffffffff},        // overlong
      {{0xed, 0xa0, 0x80}, 0, 0xffffffff},              // surrogate
      {{0xed, 0xbf, 0xbf}, 0, 0xffffffff},              // surrogate
      {{0xed, 0x9f, 0xbf}, 3, 0xd7ff},
      {{0x80}, 0, 0xffffffff},                          // continuation byte first
      {{0xfe, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 0, 0xffffffff},
      {{0xff}, 0, 0xffffffff},
      {{0xc3}, 0, 0xffffffff},                          // cut short
      {{0xc3, 0x41}, 0, 0xffffffff},                    // not a continuation
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "first byte " << int(c.bytes[0]) << " of "
                                    << c.bytes.size());
    // An arbitrary start value, so a decoder that left it unset on failure would be noticed.
    uint32_t value = 12345;
    EXPECT_EQ(decode_utf8_char(c.bytes.data(), c.bytes.size(), &value), c.length);
    EXPECT_EQ(value, c.value);
  }
}

TEST(Utf8Death, CountZero) {
  const unsigned char byte = 'a';
  uint32_t value;
  EXPECT_EXIT(decode_utf8_char(&byte, 0, &value), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in decode_utf8_char, at pretty-print-text.cc");
}

TEST(IdentifierText, ShownOrEscaped) {
  const char *ascii = "ab";
  // Compares pointers and not text: when nothing needs escaping the argument itself is returned,
  // and it must not be freed.
  EXPECT_EQ(identifier_display_text(ascii), ascii);
  const char *empty = "";
  EXPECT_EQ(identifier_display_text(empty), empty);
  struct Case {
    const char *text, *want;
  };
  // On a display without UTF-8 a valid character becomes \U and eight hex digits. Control
  // characters and broken bytes become three octal digits per byte, so \xc3 is \303.
  const Case cases[] = {
      {"\xc3\xa9", "\\U000000e9"},
      {"x\xc3\xa9y\xe2\x82\xac", "x\\U000000e9y\\U000020ac"},
      {"a\tb", "a\\011b"},
      {"a\xc3", "a\\303"},
      {"\xc2\x85z", "\\302\\205z"},  // U+0085 is a control character
      {"\x7f", "\\177"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    const char *shown = identifier_display_text(c.text);
    // A different pointer means a new heap string, which the caller frees.
    EXPECT_NE(shown, c.text);
    EXPECT_STREQ(shown, c.want);
    free(const_cast<char *>(shown));
  }
  // A global setting, so it is put back at the end; otherwise later tests would see accented
  // letters unescaped.
  display_is_utf8 = true;
  const char *accented = "\xc3\xa9t\xc3\xa9";
  EXPECT_EQ(identifier_display_text(accented), accented);
  const char *control = "\xc2\x85";
  const char *shown = identifier_display_text(control);
  EXPECT_STREQ(shown, "\\302\\205");
  free(const_cast<char *>(shown));
  display_is_utf8 = false;
}

TEST(TextHelpers, PluralsAndBlanks) {
  EXPECT_STREQ(plural_choice(0, "file", "files"), "files");
  EXPECT_STREQ(plural_choice(1, "file", "files"), "file");
  EXPECT_STREQ(plural_choice(2, "file", "files"), "files");
  // Cut to 32 bits this count would be 1 and select the singular, so the comparison must use the
  // full unsigned long.
  EXPECT_STREQ(plural_choice(0x100000001UL, "file", "files"), "files");
  char *blanks = blank_string_like("abc");
  EXPECT_STREQ(blanks, "   ");
  free(blanks);
  blanks = blank_string_like("");
  EXPECT_STREQ(blanks, "");
  free(blanks);
}

}  // namespace
