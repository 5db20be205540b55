// The answers to -print-multi-lib for multilib configurations other than
// this build's single ".", and the order in which queries are answered.
#include "testlib/capture.h"
#include "testlib/vorn-fixture.h"

namespace {

class MultilibListTest : public DriverTest {
 protected:
  // The -print-multi-lib answer for the multilib specs given.
  std::string listing(const char *select, const char *defaults = "", const char *exclusions = "",
                      const char *extra = "") {
    set_static_spec(&multilib_defaults_spec, defaults, false);
    set_static_spec(&multilib_extra_spec, extra, false);
    // The selection knows the defaults afterwards.
    select_multilib();
    return unselected_listing(select, exclusions);
  }

  // The answer without a selection (which would judge malformed specs
  // first).
  std::string unselected_listing(const char *select, const char *exclusions = "") {
    set_static_spec(&multilib_spec, select, false);
    set_static_spec(&multilib_exclusions_spec, exclusions, false);
    return capture_stdout([] { print_multilib_info(); });
  }
};

TEST_F(MultilibListTest, EntriesAndTheirOptions) {
  struct {
    const char *select, *defaults, *exclusions, *extra, *expected;
  } cases[] = {
      {". ;", "", "", "", ".;\n"},
      // Negated options print nothing; positive ones follow '@'.
      {". !mthumb !mfloat-abi=hard;\nthumb mthumb;\nthumb/hard mthumb mfloat-abi=hard;", "", "", "",
       ".;\nthumb;@mthumb\nthumb/hard;@mthumb@mfloat-abi=hard\n"},
      // An entry that needs a default option is the default multilib, not
      // listed again; a negated default makes an entry worth listing.
      {". !marm;\narm marm;\nthumb mthumb;", "marm", "", "", ".;\nthumb;@mthumb\n"},
      {"arm marm mthumb-interwork;", "marm", "", "", "arm;@marm@mthumb-interwork\n"},
      // Only the directory before ':' is printed; a default multilib with
      // an OS directory of its own is left out.
      {".:../lib32 ;\nlib64:../lib64 m64;", "", "", "", "lib64;@m64\n"},
      {".::arm-linux ;", "", "", "", ".;\n"},
      // A repeated directory is printed once.
      {"a mx;\na my;\nb mz;", "", "", "", "a;@mx\nb;@mz\n"},
      // An exclusion whose options all belong to the entry (or are
      // defaults) rules it out.
      {". ;\nx mx;\nxy mx my;", "", "mx my;", "", ".;\nx;@mx\n"},
      {". ;\nxy mx my;", "my", "\nmy mx;", "", ".;\n"},
      {". ;\nxy mx my;", "", "mx mq;", "", ".;\nxy;@mx@my\n"},
      // The extra options follow every entry.
      {". ;\nt mthumb;", "", "", " mfoo  mbar", ".;@mfoo@mbar\nt;@mthumb@mfoo@mbar\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(listing(c.select, c.defaults, c.exclusions, c.extra), c.expected) << c.select;
}

TEST_F(MultilibListTest, MalformedSpecsAreFatal) {
  expect_fatal({{"abc", "multilib select 'abc' is invalid"},
                {"abc mx", "multilib select 'abc mx' is invalid"}},
               [this](const char *select) { unselected_listing(select); });
  expect_fatal({{"mx", "multilib exclusion 'mx' is invalid"}},
               [this](const char *exclusions) { unselected_listing(". mx;", exclusions); });
}

class QueryOrderTest : public DriverTest {};

TEST_F(QueryOrderTest, OnlyTheFirstQueryIsAnswered) {
  global_opts.opt_print_multi_lib = 1;
  global_opts.opt_print_multi_directory = 1;
  global_opts.opt_print_multiarch = 1;
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(handle_print_requests(), 0); }), ".;\n");
  global_opts.opt_print_multi_lib = 0;
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(handle_print_requests(), 0); }), ".\n");
  global_opts.opt_print_multi_directory = 0;
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(handle_print_requests(), 0); }), "\n");
}

TEST_F(QueryOrderTest, WithoutAQueryTheRunGoesOn) {
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(handle_print_requests(), 1); }), "");
}

TEST_F(QueryOrderTest, VersionWithVerboseGoesOn) {
  version_requested = 1;
  global_opts.verbose_flag = 1;
  add_input_file("x.cc", nullptr);
  std::string out = capture_stdout([] {
    FILE *saved = stderr;
    stderr = fopen("/dev/null", "w");
    EXPECT_EQ(handle_print_requests(), 1);
    fclose(stderr);
    stderr = saved;
  });
  EXPECT_EQ(out.rfind("vorn++ (Halvern for armv7) 12.4.0\n", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 3), ".\n\n");
}

}  // namespace
