// The configure-time options of this build and the reset of the driver
// core to its start-up state.
#include <string>
#include <vector>

#include "input.h"
#include "support/alloc.h"
#include "vorn-command-fixture.h"
#include "vorn-config.h"

namespace {

class ConfigureTimeTest : public DriverTest {};

void collect_switch(const char *text, void *data) {
  static_cast<std::vector<std::string> *>(data)->push_back(text);
}

TEST_F(ConfigureTimeTest, TheDefaultsOfThisBuild) {
  std::vector<std::string> texts;
  driver_get_configure_time_options(collect_switch, &texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"mcpu=generic-armv7-a", "mtls-dialect=kolu"}));
  EXPECT_EQ(switch_count, 0);
  EXPECT_FALSE(option_obstack_begun());
  // A second call gives the same answer.
  texts.clear();
  driver_get_configure_time_options(collect_switch, &texts);
  EXPECT_EQ(texts.size(), 2u);
}

// Whether a row of the shared driver state holds its start-up value: texts
// by their characters, everything else by value.
template <typename T>
bool holds_start(T value, T start) {
  return value == start;
}
bool holds_start(const char *value, const char *start) { return same_file(value, start); }

// The rows of the shared driver state that hold their start-up value
// (AT_START) or that do not, walked from the table that declares them.
std::vector<std::string> rows_where(bool at_start) {
  std::vector<std::string> names;
#define VORN_STATE(type, name, start, release) \
  if (holds_start(name, static_cast<type>(start)) == at_start) names.push_back(#name);
#include "vorn-state.def"
#undef VORN_STATE
  return names;
}

class ResetTest : public CommandLineTest {
 protected:
  void TearDown() override {
    driver_env.configure(false, false);
    // The reset finished the engine; the fixture's end needs one.
    diagnostic_engine_init(engine, 0);
    engine->printer->buffer->stream = stream;
    CommandLineTest::TearDown();
  }
};

// Every row of the shared driver state is moved off its start-up value
// before the reset, so that the reset is seen to give each back: a row the
// set-up below does not move fails the test by name.
TEST_F(ResetTest, EverythingReturnsToItsStartUpState) {
  unsetenv("VORN_RESET_PROBE");
  driver_env.configure(true, false);
  TempDir dir;
  std::string specs = dir.write("user.specs", "*my_spec:\nvalue\n\n*link_command:\nmine\n\n");
  // A linking run from a moved installation, whose root replaces the
  // configured prefix, with what command-line processing keeps.
  set_up_run({"-B" + dir.path() + "/", "-specs=" + specs, "--sysroot=/opt/root", "-fcompare-debug",
              "-save-temps", "-o", "prog", "-Wp,-P", "-Wa,-a", "-Wl,-z", "--help", "--version",
              "--help=common", "-time=" + dir.path() + "/times", "-fuse-ld=mold", "-foffload=nvptx-none",
              "--completion=-fsyn", "-x", "c++", "x.cc"},
             "/opt/moved/bin/vorn++");
  ASSERT_STREQ(install_prefix, "/opt/moved/bin/..");
  driver_env.xput("VORN_RESET_PROBE=set");
  ASSERT_NE(lookup_spec("my_spec", 7), nullptr);
  ASSERT_NE(exec_prefixes.head, nullptr);
  ASSERT_NE(compare_debug_switch_sets[1].table, nullptr);
  // What this run's set-up leaves alone, as other command lines, the other
  // drivers and the later steps set it.  Texts that the reset frees come
  // from checked allocation.
  preprocess_only = stop_before_link = 1;  // -E
  dump_base = checked_strdup("b.cc");      // -dumpbase
  dump_base_ext = checked_strdup(".cc");   // -dumpbase-ext
  out_base = checked_strdup("b");
  out_base_length = 1;
  save_temps_sets_dump_dir = 1;  // -save-temps=obj
  verbose_only_count = 1;        // -###
  compare_debug_pass_two = 1;    // -fcompare-debug-second
  target_sysroot_suffix = "/sfx";
  target_sysroot_hdrs_suffix = "/hdrs";
  cpp_driver_mode = 1;
  at_file_given = 1;
  combine_inputs = 1;
  undefined_env_allowed = 1;
  multilib_dir = multilib_os_dir = "thumb";
  multiarch_dir = "arm-kolu";
  set_current_input("src/x.cc");
  input_file_number = 1;
  input_compiler = find_compiler_entry("x.cc", 4, nullptr);
  commands_run = 2;
  sigpipe_children = 1;
  greatest_child_status = 3;
  // As the classification of the inputs makes it.
  output_files = static_cast<const char **>(checked_calloc(1, sizeof(const char *)));
  ASSERT_EQ(rows_where(true), std::vector<std::string>()) << "rows the set-up leaves at their start-up value";

  reset_driver_state();

  EXPECT_EQ(rows_where(false), std::vector<std::string>());
  EXPECT_EQ(getenv("VORN_RESET_PROBE"), nullptr);
  EXPECT_EQ(command_args, nullptr);
  EXPECT_EQ(self_spec_option_handler, nullptr);
  EXPECT_EQ(exec_prefixes.head, nullptr);
  EXPECT_EQ(startfile_prefixes.head, nullptr);
  EXPECT_EQ(include_prefixes.head, nullptr);
  EXPECT_EQ(compiler_table, nullptr);
  EXPECT_STREQ(install_prefix, "/usr/local");
  EXPECT_EQ(compare_debug_switch_sets[1].table, nullptr);
  EXPECT_EQ(always_delete_queue, nullptr);
  EXPECT_EQ(spec_list, nullptr);
  // The spec list is rebuilt from the built-in values on next use.
  EXPECT_EQ(lookup_spec("my_spec", 7), nullptr);
  ASSERT_NE(lookup_spec("link", 4), nullptr);
  EXPECT_EQ(std::string(link_spec).find("%(sysroot_spec)"), std::string::npos);
  EXPECT_EQ(std::string(link_command_spec).rfind("%{!fsyntax-only:", 0), 0u);
}

TEST_F(ResetTest, ARunAfterTheResetReadsItsOwnSwitches) {
  // The switch table, its index and the last COLLECT_VORN_OPTIONS value
  // start again from nothing: a run whose switches differ from the last
  // run's in their texts alone sees its own, and the first switches given
  // again give what they gave the first time.
  unsetenv("COLLECT_VORN_OPTIONS");
  driver_env.configure(true, false);
  struct outcome {
    words command;
    std::string collect;
  };
  bool after_reset = false;
  auto run = [&](const std::vector<const char *> &texts) {
    if (after_reset) {
      // The reset finished the engine and released the option obstack.
      diagnostic_engine_init(engine, 0);
      engine->printer->buffer->stream = stream;
      begin_option_obstack();
      init_options_struct(&global_opts, &global_opts_set);
    }
    for (const char *text : texts) add_switch(text);
    words command = command_of("p %{ffast*} %{fno-rtti:R} %<Wall %{!w:W}");
    const char *collect = getenv("COLLECT_VORN_OPTIONS");
    outcome result = {command, collect ? collect : "(unset)"};
    reset_driver_state();
    after_reset = true;
    return result;
  };
  outcome a = run({"ffast-math", "Wall"});
  outcome b = run({"fno-rtti", "Wall"});
  outcome again = run({"ffast-math", "Wall"});
  EXPECT_EQ(a.command, (words{"p", "-ffast-math", "W"}));
  EXPECT_EQ(a.collect, "'-ffast-math' ");
  EXPECT_EQ(b.command, (words{"p", "R", "W"}));
  EXPECT_EQ(b.collect, "'-fno-rtti' ");
  EXPECT_EQ(again.command, a.command);
  EXPECT_EQ(again.collect, a.collect);
  EXPECT_EQ(getenv("COLLECT_VORN_OPTIONS"), nullptr);
}

}  // namespace
