// The generator's ARM tables: processor sets built on their architecture,
// a feature-list copy per row, tuning indices, and refusal of a tuning
// processor that does not exist.
#include <gtest/gtest.h>

#include <string>

#include "optgen/optgen.h"

namespace {

const char arm_text[] =
    "features base\n  feature fp 2 61\n  remove nofp 2 61\n  alias vfp 2 61\n"
    "arch armv7-a\n  code 7A\n  base 7\n  profile A\n  tune cortex-a9\n  isa 16 48\n  features base\n"
    "arch armv4\n  code 4\n  base 4\n  isa 29 64\n"
    "cpu cortex-a9\n  arch armv7-a\n  alias a9 hidden\n  alias a9x\n  isa 2 61\n  features base\n"
    "cpu arm8\n  arch armv4\n"
    "fpu vfp\n  isa 2 61\n"
    "fpu neon\n  isa 2 5 32\n";

std::string generate(const char *text, optgen::diagnostics &diags) {
  optgen::input_data data;
  optgen::read_arm("arm", text, data, diags);
  return optgen::emit_arm_source(data.arm) + optgen::emit_arm_header(data.arm);
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(OptgenArm, RowsAndLists) {
  optgen::diagnostics diags;
  std::string out = generate(arm_text, diags);
  EXPECT_FALSE(diags.failed());
  const char *const parts[] = {
      // Both rows naming "base" get a list of their own.
      "const arm_feature_row features_0[] = {  // armv7-a\n",
      "const arm_feature_row features_1[] = {  // cortex-a9\n",
      "    {\"nofp\", true, false, isa_0},\n",
      "    {\"vfp\", false, true, isa_0},\n",
      // The processor's list is its architecture's bits followed by its own.
      "= {16, 48, 2, 61, 0};",
      "= {29, 64, 0};",
      "{{\"armv7-a\", features_0, isa_1}, \"7A\", 7, 'A', 0},",
      "{{\"armv4\", nullptr, isa_2}, \"4\", 4, 0, -1},",
      "{\"a9\", false}, {\"a9x\", true}, {nullptr, false}};  // cortex-a9",
      "{{\"arm8\", nullptr, isa_2}, nullptr, 1},",
      // The FPU part of a set: the union of the FPU rows, in bit order.
      "const uint8_t arm_fpu_isa_bits[] = {2, 5, 32, 61, 0};",
      "constexpr unsigned arm_feature_list_count = 2;",
      "constexpr unsigned arm_cpu_count = 2;",
  };
  for (const char *part : parts) EXPECT_TRUE(contains(out, part)) << part;
}

TEST(OptgenArm, RefusesBadData) {
  struct {
    const char *text, *message;
  } const cases[] = {
      {"cpu x\n  arch y\narch y\n  code 1\n  base 1\n  isa 1\n  tune nosuch\n", "tuned for an unknown processor"},
      {"arch y\n  code 1\n  base 1\n  isa 65\n", "bad ISA bit list"},
      {"arch y\n  code 1\n  base 1\n  isa 3\n  tune a b\n", "bad architecture entry 'tune'"},
  };
  for (const auto &c : cases) {
    optgen::input_data data;
    optgen::diagnostics diags;
    optgen::read_arm("arm", c.text, data, diags);
    optgen::option_table table;
    if (!diags.failed()) optgen::build_table(data, table, diags);
    std::string all;
    for (const std::string &m : diags.messages) all += m + "\n";
    EXPECT_TRUE(contains(all, c.message)) << c.text << "\n" << all;
  }
}

}  // namespace
