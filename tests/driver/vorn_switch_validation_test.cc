// Switch validation: the walk of one spec, the validation of the whole
// run measured against it, and the nesting the walk refuses.
#include <functional>
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

class ValidationTest : public DriverTest {
 protected:
  TempDir dir;

  // Validates the switches FILL records, for the whole run, and expects
  // what walking each spec on its own accepts; returns that.
  std::vector<bool> expect_as_walk_of_each(const std::function<void()> &fill) {
    fill();
    init_compiler_table();
    for (int i = 0; i < compiler_count; ++i) validate_spec_switches(compiler_table[i].spec, false);
    for (spec_entry *entry = spec_list; entry; entry = entry->next)
      validate_spec_switches(*entry->value_slot, entry->user_defined);
    validate_spec_switches(link_command_spec, false);
    std::vector<bool> walked;
    for (int i = 0; i < switch_count; ++i) walked.push_back(switch_table[i].validated);
    reset_shared_driver_state();

    fill();
    validate_all_switches();
    for (int i = 0; i < switch_count; ++i)
      EXPECT_EQ(static_cast<bool>(switch_table[i].validated), walked[i]) << switch_table[i].text;
    return walked;
  }
};

TEST_F(ValidationTest, ValidationWalk) {
  for (const char *text : {"a", "bee", "c1", "c2", "d", "e", "f", "unk", "z"}) add_switch(text);
  switch_table[7].known = 0;
  validate_spec_switches("%{a} %<bee %{c*:%{d|!e:x};f:y} %W{unk} %{.s:z} %{%:gt(1 0):q}", false);
  const bool expected[] = {true, true, true, true, true, true, true, false, false};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<bool>(switch_table[i].validated), expected[i]) << switch_table[i].text;
  validate_spec_switches("%@{unk}", true);
  EXPECT_TRUE(switch_table[7].validated);
}

// The validation of the whole run gathers the names first and looks each
// switch up afterwards: it must accept exactly what walking each spec
// against every switch accepts.  A user's spec validates unknown switches
// too; a starred atom makes the later atoms of its construct prefixes.
TEST_F(ValidationTest, ValidationOfAllSpecsAgreesWithTheWalkOfEach) {
  const char *builtin = "%{a} %<bee %{c*:%{d|!e:x};f:y} %W{unk} %{.s:z} %{%:gt(1 0):q} %{gg*|h:w}";
  const char *user = "%{uexact} %{upre*} %{v*&w} %<xx";
  const std::vector<const char *> texts = {"a",  "ab",   "bee",    "be",   "c",     "c1",   "d",    "dd", "e",
                                           "f",  "unk",  "z",     "gg",   "gg1",   "h",    "hh",   "uexact",
                                           "uexactly", "upre", "upretty", "v",  "vv",   "w",    "wide", "xx",
                                           "xxx", "q", "s"};
  auto fill = [&] {
    for (const char *t : texts) add_switch(t);
    // Every other switch unknown.
    for (int i = 0; i < switch_count; i += 2) switch_table[i].known = 0;
  };
  // With a user's spec (which validates unknown switches too), and with
  // the same spec built in, where no unknown switch can be validated.
  for (bool user_spec : {true, false}) {
    reset_driver_core();
    define_spec("vorn_test_builtin", builtin, false);
    define_spec("vorn_test_user", user, user_spec);
    std::vector<bool> walked = expect_as_walk_of_each(fill);
    // The cases that matter are there: an unknown switch named by a
    // user's prefix, and one that only a built-in spec names.
    EXPECT_EQ(walked[18], user_spec) << "upre, unknown";
    EXPECT_FALSE(walked[10]) << "unk, unknown";
    EXPECT_TRUE(walked[19]) << "upretty, known";
  }
}

TEST_F(ValidationTest, ManySwitchesOfOneLetter) {
  // Many switches of a few letters, named by prefixes, by exact names and
  // by nothing, some unknown, a user's spec among the specs: validated as
  // the walk of each spec validates them.
  define_spec("vorn_test_many", "%{xa*} %{xb1:x} %{xb20:y} %{ya*&z}", false);
  define_spec("vorn_test_user", "%{zz*} %<xb3", true);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i)
    for (const char *prefix : {"xa", "xb", "ya", "zz", "zy"}) texts.push_back(prefix + std::to_string(i));
  std::vector<bool> walked = expect_as_walk_of_each([&] {
    for (const std::string &text : texts) add_switch(text.c_str());
    for (int i = 0; i < switch_count; i += 3) switch_table[i].known = 0;
  });
  // What the names say: "xa*", "xb1", "xb20", "ya*" and (after "ya*" in
  // the same construct) "z" as a prefix name known switches; the user's
  // "zz*" and "xb3" name unknown ones too.
  for (int i = 0; i < switch_count; ++i) {
    std::string text = switch_table[i].text;
    bool known = i % 3 != 0;
    bool named = text == "xb3" || text.compare(0, 2, "zz") == 0 ||
                 (known && (text.compare(0, 2, "xa") == 0 || text == "xb1" || text == "xb20" ||
                            text.compare(0, 2, "ya") == 0 || text[0] == 'z'));
    EXPECT_EQ(walked[i], named) << text;
  }
}

TEST_F(ValidationTest, ValidationOfEveryBuiltinSpec) {
  for (const char *text : {"frobnicate", "shared", "nostdlib", "fPIC", "mcpu=cortex-a9"}) add_switch(text);
  switch_table[0].known = 0;
  init_builtin_specs();
  validate_all_switches();
  EXPECT_FALSE(switch_table[0].validated);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(switch_table[i].validated) << switch_table[i].text;
}


// A spec of N constructs, each the body of the one before, written with
// ATOM (as "a:"), around "X".
std::string nested_spec(int n, const std::string &atom) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "%{" + atom;
  text += "X";
  text += std::string(static_cast<size_t>(n), '}');
  return text;
}

TEST_F(ValidationTest, NestingPastTheInterpretersBoundIsRefused) {
  // The spec itself is the first of 400 levels: 399 constructs fit, the
  // 400th construct's body is refused, by the check of a spec file's body
  // and by validation alike, for every form of atom.
  for (const char *atom : {"a:", "!a:", "a|b:", "a*:", ".c:", "a:x;b:"}) {
    check_spec_nesting(nested_spec(399, atom).c_str());
    validate_spec_switches(nested_spec(399, atom).c_str(), true);
  }
  expect_fatal({{nested_spec(400, "a:"), "spec 'X' is nested too deeply"}},
               [](const char *spec) { check_spec_nesting(spec); });
  expect_fatal({{nested_spec(401, "!a:"), "spec '%{!a:X}' is nested too deeply"}},
               [](const char *spec) { validate_spec_switches(spec, false); });
  // Constructs side by side, or after a body that ended, do not nest.
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += "%{a:%{b:x}} ";
  check_spec_nesting(wide.c_str());
  check_spec_nesting((nested_spec(399, "a:") + nested_spec(399, "b:")).c_str());
}

// A spec of N spec-function calls, each in the arguments of the one
// before, around "X".
std::string nested_calls(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "%:if-exists-else(/n ";
  return text + "X" + std::string(static_cast<size_t>(n), ')');
}

TEST_F(ValidationTest, CallsNestAsBodiesDo) {
  // A call's arguments are a level of their own, as a body is, and so are
  // those of a call that is an atom: 399 levels below the spec fit, the
  // 400th is refused (quoting the text of that level, up to the ')' that
  // balances its '(').
  std::string half = nested_spec(200, "a:");
  std::string mixed = half.substr(0, half.size() - 201) + nested_calls(199) + std::string(200, '}');
  for (const std::string &spec : {nested_calls(399), nested_spec(399, "%:gt(1 0):"), mixed})
    check_spec_nesting(spec.c_str());
  std::string two_hundred_calls = half.substr(0, half.size() - 201) + nested_calls(200) + std::string(200, '}');
  expect_fatal({{nested_calls(400), "spec '/n X' is nested too deeply"},
                {nested_spec(400, "%:gt(1 0):"), "spec '1 0' is nested too deeply"},
                {two_hundred_calls, "spec '/n X' is nested too deeply"},
                // Every parenthesis counts, escaped or in an escape.
                {"%:a(" + nested_calls(398) + " \\() %(x) %:b(" + nested_calls(398) + ")",
                 "spec '/n X' is nested too deeply"}},
               [](const char *spec) { check_spec_nesting(spec); });
  // A long text is quoted by its head.
  expect_fatal({{nested_calls(100000),
                 "spec '/n %:if-exists-else(/n %:if-exists-else(/n %:if-exists-else(/n %:if-exists-else(/n "
                 "%:if-exists-else(...' is nested too deeply"}},
               [](const char *spec) { check_spec_nesting(spec); });
  // Calls side by side do not nest.
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += "%:if-exists-else(/n %:gt(1 (2) 3)) ";
  check_spec_nesting(wide.c_str());
}

TEST_F(ValidationTest, NamesInCallsAndInTheBodiesOfFunctionAtomsAreValidated) {
  // The atoms after a function atom name no switch.
  for (const char *text : {"a", "b", "c", "d", "e", "f"}) add_switch(text);
  validate_spec_switches("%:if-exists-else(/n %{a:x} %<b) %{%:gt(1 (0)):%{c:y};%:gt(2 1)|d:%{e:z}} f", false);
  const bool expected[] = {true, true, true, false, true, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<bool>(switch_table[i].validated), expected[i]) << switch_table[i].text;
}

TEST_F(ValidationTest, ASpecFileNestedTooDeeplyIsRefusedUnused) {
  // A user's spec file whose spec no other spec names: reading it is
  // fatal, and so is an installation's (or an included) file.
  dir.write("deep.specs", "*fine:\n%{a:b}\n\n*unused_spec:\n" + nested_spec(400, "a|b:") + "\n");
  std::string path = dir.path() + "/deep.specs";
  expect_fatal({{path, "spec 'X' is nested too deeply"}},
               [](const char *file) { read_spec_file(file, false, true); });
  expect_fatal({{path, "spec 'X' is nested too deeply"}},
               [](const char *file) { read_spec_file(file, true, false); });
  dir.write("fits.specs", "*unused_spec:\n" + nested_spec(399, "a|b:") + "\n");
  read_spec_file((dir.path() + "/fits.specs").c_str(), false, true);
  EXPECT_NE(lookup_spec("unused_spec", 11), nullptr);
}

}  // namespace
