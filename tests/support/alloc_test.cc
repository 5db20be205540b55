/*
 * Checks the allocation wrappers, the exit path with its cleanup hook, the printf size estimate
 * and the string joining functions. Successful results are heap blocks that the tests release with
 * free. Cases that end the process run as death tests in a child, so a program name or hook set
 * there does not reach the other tests. The joining functions take their strings as variadic
 * arguments ended by a null pointer.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/alloc.h"
#include "support/join-internal.h"

namespace {

// Packs its arguments into the va_list that printf_size_bound takes, so the tests can pass plain
// values.
int bound(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = printf_size_bound(format, args);
  va_end(args);
  return result;
}

TEST(CheckedAlloc, ZeroSizesGiveUsableBlocks) {
  char *p = static_cast<char *>(checked_malloc(0));
  // Writing a byte shows that a request for 0 bytes still yields room for at least one.
  p[0] = 'x';
  free(p);
  for (auto [count, size] : {std::pair<size_t, size_t>{0, 8}, {8, 0}}) {
    char *z = static_cast<char *>(checked_calloc(count, size));
    EXPECT_EQ(z[0], 0);
    free(z);
  }
  char *r = static_cast<char *>(checked_realloc(nullptr, 10));
  memset(r, 1, 10);
  // Shrinking to 0 must also return a block that can be freed; the result replaces r because the
  // old pointer is no longer valid.
  r = static_cast<char *>(checked_realloc(r, 0));
  free(r);
}

TEST(CheckedAlloc, Duplicates) {
  const char src[] = "abc";
  // Copies 3 bytes into a block of 8 and expects the remaining 5 to be zero.
  char *m = static_cast<char *>(checked_memdup(src, 3, 8));
  EXPECT_EQ(0, memcmp(m, "abc\0\0\0\0\0", 8));
  free(m);
  struct Case { const char *text; size_t max; const char *want; };
  // The limit 3 cuts the first text short; the limit 5 goes past the end of "ab", where the copy
  // must stop at the terminator.
  for (Case c : {Case{"abcdef", 3, "abc"}, Case{"ab", 5, "ab"}, Case{"", 2, ""}}) {
    char *s = checked_strndup(c.text, c.max);
    EXPECT_STREQ(s, c.want);
    free(s);
  }
  char *d = checked_strdup("hello");
  EXPECT_STREQ(d, "hello");
  free(d);
}

// On a 64-bit system SIZE_MAX / 2 is 9223372036854775807, the number the expected messages quote.
void exhaust() {
  // A request no allocator can satisfy.
  checked_malloc(SIZE_MAX / 2);
}

TEST(CheckedAllocDeath, OutOfMemoryWithoutProgramName) {
  EXPECT_EXIT(exhaust(), testing::ExitedWithCode(1),
              "(^|\n)\nout of memory allocating 9223372036854775807 bytes after a total of "
              "[0-9]{1,12} bytes\n$");
}

TEST(CheckedAllocDeath, OutOfMemoryWithProgramName) {
  EXPECT_EXIT(
      {
        set_alloc_program_name("vorn++");
        exhaust();
      },
      testing::ExitedWithCode(1),
      "\nvorn\\+\\+: out of memory allocating 9223372036854775807 bytes after a total of");
}

void say_bye() { fputs("atexit ran\n", stderr); }
void hook() { fputs("hook ran\n", stderr); }

// The hook must run before exit starts the atexit handlers, and the status 3 must survive both.
TEST(CheckedAllocDeath, ExitRunsHookThenAtexitHandlers) {
  EXPECT_EXIT(
      {
        atexit(say_bye);
        exit_cleanup_hook = hook;
        exit_with_hook(3);
      },
      testing::ExitedWithCode(3), "hook ran\natexit ran\n");
}

TEST(ErrorText, KnownAndUnknownNumbers) {
  EXPECT_STREQ(error_text(ENOENT), strerror(ENOENT));
  EXPECT_NE(error_text(123456), nullptr);
}

TEST(PrintfSizeBound, SpecifiedValues) {
  // The sum is 2 format characters, 1 terminator, 30 for the conversion and 3 for the string.
  EXPECT_EQ(bound("%s", "abc"), 36);
  // A floating conversion adds 307 for its digits: 5 + 1 + 30 + 307 + width 5 + precision 2 = 350.
  EXPECT_EQ(bound("%5.2f", 1.5), 350);
  EXPECT_EQ(bound("%%"), 33);
  EXPECT_EQ(bound("plain"), 6);
  // A negative width taken from the arguments counts by its absolute value, since it still pads to
  // 7 columns.
  EXPECT_EQ(bound("%*d", -7, 1), 3 + 7 + 30 + 1);
  EXPECT_EQ(bound("%-+ #08.3ld", 5L), 12 + 8 + 3 + 30);
  // The argument after a C99 length modifier is read with its own type, so
  // the string that follows is found and counted.
  EXPECT_EQ(bound("%zu%s", static_cast<size_t>(1), "xy"), 6 + 30 + 30 + 2);
  EXPECT_EQ(bound("%Lf%s", 1.0L, "xy"), 6 + 30 + 307 + 30 + 2);
}

TEST(CheckedAsprintf, FormatsAndNeverOverflows) {
  char *s = checked_asprintf("%s-%d", "abc", 42);
  EXPECT_STREQ(s, "abc-42");
  free(s);
  // Conversions the bound underestimates: the block grows instead.
  char *big = checked_asprintf("%Lf", 1e300L * 1e300L);
  EXPECT_EQ(std::string(big).size(), strlen(big));
  // Where long double has a wider range than double, the product is 1e600 and prints over 600
  // digits, well past the 307 the bound allows.
  EXPECT_GT(strlen(big), 307u);
  free(big);
  char *wide = checked_asprintf("%jd|%zu|%a", INTMAX_MIN, SIZE_MAX, 0.5);
  EXPECT_STREQ(wide, "-9223372036854775808|18446744073709551615|0x1p-1");
  free(wide);
}

TEST(Join, ConcatAndLengths) {
  // An empty list: the sentinel check does not expect the terminator first.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wsentinel"
  char *e = concat_strings(nullptr);
  EXPECT_EQ(joined_length(nullptr), 0u);
#pragma clang diagnostic pop
  EXPECT_STREQ(e, "");
  free(e);
  char *s = concat_strings("a", "", "bc", nullptr);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(joined_length("a", "", "bc", nullptr), 3u);
  // s is both the block to free and the first string to join, so the result must be built before
  // the free. Assigning it back keeps the old pointer from being used again.
  s = concat_strings_free_first(s, s, "/d", nullptr);
  EXPECT_STREQ(s, "abc/d");
  free(s);
  char buf[16];
  EXPECT_STREQ(join_into(buf, "x", "y", nullptr), "xy");
  // The destination is a global that must be set before the call; the function returns that same
  // buffer.
  join_static_buffer = buf;
  EXPECT_EQ(join_into_static_buffer("p", "q", "r", nullptr), buf);
  EXPECT_STREQ(buf, "pqr");
}

}  // namespace
