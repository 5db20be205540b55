// The C driver's hook: only Objective-C sources change the command line.
#include <gtest/gtest.h>

#include "driver-hooks/driver-hooks.h"
#include "testlib/hook-rewrite.h"
#include "vorn.h"

namespace {

struct c_case {
  std::vector<std::string> given;
  std::string expected;
  bool replaced;
};

TEST(CHookTest, AsksForTheSharedSupportLibraryForObjectiveC) {
  const c_case cases[] = {
      {{"a.m"}, "vorn a.m -shared-libvorn", true},
      // Appended after every other option.
      {{"-c", "a.m", "-o", "a.o", "-DX"}, "vorn -c a.m -o a.o -DX -shared-libvorn", true},
      {{"x.mi"}, "vorn x.mi -shared-libvorn", true},
      {{"a.c", "b.m"}, "vorn a.c b.m -shared-libvorn", true},
      // An -x does not change the judgement by name.
      {{"-x", "c", "a.m"}, "vorn -x c a.m -shared-libvorn", true},
      {{"-x", "objective-c", "a.c"}, "vorn -x objective-c a.c", false},
      // Static linking asked for, before or after the source.
      {{"a.m", "-static"}, "vorn a.m -static", false},
      {{"-static-libvorn", "a.mi"}, "vorn -static-libvorn a.mi", false},
      // Names too short to carry the suffix after a character.
      {{".mi"}, "vorn .mi", false},
      {{".m"}, "vorn .m", false},
      {{"a.c"}, "vorn a.c", false},
      {{"a.mm"}, "vorn a.mm", false},
      {{}, "vorn", false},
  };
  for (const c_case &c : cases) {
    rewrite_result result = rewrite_words("vorn", c.given, rewrite_for_c);
    EXPECT_EQ(result.command, c.expected) << joined(c.given);
    EXPECT_EQ(result.replaced, c.replaced) << joined(c.given);
  }
}

TEST(CHookTest, TheAddedRecordIsADriverOption) {
  begin_option_obstack();
  const char *argv[] = {"vorn", "a.m", nullptr};
  decoded_option *decoded = nullptr;
  unsigned count = 0;
  decode_options_to_array(2, argv, OPTION_CLASS_DRIVER, &decoded, &count);
  decoded_option *options = decoded;
  rewrite_for_c(&options, &count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(options[2].identifier, static_cast<uint64_t>(OPT_shared_libvorn));
  EXPECT_EQ(options[2].value, 1);
  EXPECT_EQ(options[2].errors, 0u);
  EXPECT_STREQ(options[1].argument, "a.m");
  EXPECT_EQ(cpp_driver_mode, 0);
  free(options);
  free(decoded);
}

}  // namespace
