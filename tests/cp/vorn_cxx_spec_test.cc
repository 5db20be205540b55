// The C++ driver's rewriting of its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"
#include "testlib/hook-rewrite.h"
#include "vorn.h"

namespace {

struct rewritten {
  std::string command;  // every record as typed (or generated)
  int added;            // libraries the hook added
};

// The command line WORDS (after the program name) as the hook leaves it.
rewritten rewrite(const std::vector<std::string> &words) {
  int added = 0;
  rewrite_result result = rewrite_words("vorn++", words, [&](decoded_option **options, unsigned *count) {
    lang_specific_driver(options, count, &added);
  });
  return {result.command, added};
}

struct hook_case {
  std::vector<std::string> given;
  std::string expected;
  int added;
};

TEST(CxxHookTest, RewritesTheCommandLine) {
  const hook_case cases[] = {
      // Only the program name: nothing to link, but the shared support
      // library is still asked for.
      {{}, "vorn++ -shared-libvorn", 0},
      // A C source is compiled as C++ and the libraries follow the user's
      // options, the user's '-lm' moved behind the C++ library.
      {{"a.c", "-lm", "-o", "x"}, "vorn++ -x c++ a.c -x none -o x -l c++ -lm -shared-libvorn", 1},
      {{"-c", "a.cc"}, "vorn++ -c a.cc -shared-libvorn", 0},
      // '-x c++' alone asks for C++: the two libraries are the only inputs.
      {{"-x", "c++"}, "vorn++ -x c++ -l c++ -l m -shared-libvorn", 2},
      // An input under an explicit -x keeps its language and does not
      // decide; the next input is judged by its own name again.
      {{"-x", "c", "a.cc", "b.c"},
       "vorn++ -x c a.cc -x c++ b.c -x none -l c++ -l m -shared-libvorn", 2},
      {{"-x", "c", "a.cc"}, "vorn++ -x c a.cc -shared-libvorn", 0},
      // A header alone is compiled as a C++ header and links nothing.
      {{"a.h"}, "vorn++ -x c++-header a.h -x none -shared-libvorn", 0},
      {{"a.hpp"}, "vorn++ a.hpp -shared-libvorn", 0},
      {{".h"}, "vorn++ .h -l c++ -l m -shared-libvorn", 2},
      {{"a.i"}, "vorn++ -x c++-cpp-output a.i -x none -l c++ -l m -shared-libvorn", 2},
      // Not linking: -c wins over libraries before or after it.
      {{"-c", "a.cc", "-lfoo"}, "vorn++ -c a.cc -lfoo -shared-libvorn", 0},
      {{"-lfoo", "-c", "a.cc"}, "vorn++ -lfoo -c a.cc -shared-libvorn", 0},
      {{"-E", "a.cc"}, "vorn++ -E a.cc -shared-libvorn", 0},
      // Linker options and libraries other than m and c decide for linking.
      {{"a.h", "-lfoo"}, "vorn++ -x c++-header a.h -x none -lfoo -l c++ -l m -shared-libvorn", 2},
      {{"a.h", "-Wl,-q"}, "vorn++ -x c++-header a.h -x none -Wl,-q -l c++ -l m -shared-libvorn", 2},
      // The static C++ library: bracketed, its option gone, also for a
      // header; the other C++ library by -stdlib=.
      {{"-static-libcorelib++", "a.cc"},
       "vorn++ a.cc -Wl,-Bstatic -l c++ -Wl,-Bdynamic -l m -shared-libvorn", 2},
      {{"-stdlib=libcorelib++", "-static-libcorelib++", "a.cc"},
       "vorn++ -stdlib=libcorelib++ a.cc -Wl,-Bstatic -l corelib++ -Wl,-Bdynamic -l m -shared-libvorn",
       2},
      {{"-static-libcorelib++", "a.h"},
       "vorn++ -x c++-header a.h -x none -Wl,-Bstatic -l c++ -Wl,-Bdynamic -l m -shared-libvorn", 2},
      // -static: no bracket and no shared support library.
      {{"-static", "-static-libcorelib++", "a.cc"}, "vorn++ -static a.cc -l c++ -l m", 2},
      {{"-static-libvorn", "a.cc"}, "vorn++ -static-libvorn a.cc -l c++ -l m", 2},
      {{"-pg", "a.cc"}, "vorn++ -pg a.cc -l c++ -l m_p -shared-libvorn", 2},
      // Only the first '-lm' and '-lc' move; '-lc' after the math library.
      {{"a.cc", "-lm", "-lm"}, "vorn++ a.cc -lm -l c++ -lm -shared-libvorn", 1},
      {{"a.cc", "-lc"}, "vorn++ a.cc -l c++ -l m -lc -shared-libvorn", 2},
      {{"a.h", "-lm"}, "vorn++ -x c++-header a.h -x none -lm -shared-libvorn", 0},
      {{"-c", "a.cc", "-lm", "-lc"}, "vorn++ -c a.cc -lm -lc -shared-libvorn", 0},
      // Names of fewer than two characters are passed over.
      {{"-x", "c", "-", "a.c"}, "vorn++ -x c - a.c -shared-libvorn", 0},
      // A record that misses its argument is passed over.
      {{"a.h", "-x"}, "vorn++ -x c++-header a.h -x none -x -shared-libvorn", 0},
  };
  for (const hook_case &c : cases) {
    rewritten got = rewrite(c.given);
    std::string given;
    for (const std::string &w : c.given) given += w + " ";
    EXPECT_EQ(got.command, c.expected) << given;
    EXPECT_EQ(got.added, c.added) << given;
  }
}

TEST(CxxHookTest, AddedRecordsAreDriverOptions) {
  begin_option_obstack();
  const char *argv[] = {"vorn++", "a.c", nullptr};
  decoded_option *decoded = nullptr;
  unsigned count = 0;
  decode_options_to_array(2, argv, OPTION_CLASS_DRIVER, &decoded, &count);
  decoded_option *options = decoded;
  int added = 0;
  lang_specific_driver(&options, &count, &added);
  ASSERT_EQ(count, 7u);
  EXPECT_NE(options, decoded);
  // The old array is left as it was.
  EXPECT_EQ(decoded[1].identifier, static_cast<uint64_t>(option_input_file));
  EXPECT_EQ(options[1].identifier, static_cast<uint64_t>(OPT_x));
  EXPECT_STREQ(options[1].argument, "c++");
  EXPECT_STREQ(options[1].original_text, "-x c++");
  EXPECT_EQ(options[1].errors, 0u);
  EXPECT_EQ(options[4].identifier, static_cast<uint64_t>(OPT_l));
  EXPECT_STREQ(options[4].argument, "c++");
  EXPECT_EQ(options[6].identifier, static_cast<uint64_t>(OPT_shared_libvorn));
  EXPECT_EQ(pre_link_hook(), 0);
  free(options);
  free(decoded);
}

}  // namespace
