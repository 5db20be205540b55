// The switch index and switch liveness, and the hash of texts they use.
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

class SwitchesTest : public DriverTest {};

TEST(TextHashTest, PrefixesHashAsTheirOwnTexts) {
  // Lengths across the eight-byte words, and bytes above 127.
  std::string text = "abcdefghijklmnopqrstuvwxyz0123456789-\xe9\xff_x";
  std::vector<uint32_t> seen;
  text_hash_prefixes(text.data(), text.size(), [&](const text_hash_prefix &prefix) {
    EXPECT_EQ(prefix.value(), text_hash(text.data(), prefix.length)) << prefix.length;
    seen.push_back(prefix.value());
    return false;
  });
  EXPECT_EQ(seen.size(), text.size());
  // A visitor that stops ends the walk.
  size_t visited = 0;
  EXPECT_TRUE(text_hash_prefixes(text.data(), text.size(), [&](const text_hash_prefix &prefix) {
    ++visited;
    return prefix.length == 9;
  }));
  EXPECT_EQ(visited, 9u);
}

TEST(TextHashTest, TextsOfOneLengthAndPrefixesDiffer) {
  // Not a quality measure: texts that differ in one byte, or only in their
  // length (a NUL more), hash apart.
  const char *a = "mcpu=cortex-a9\0";
  EXPECT_NE(text_hash(a, 14), text_hash("mcpu=cortex-a8", 14));
  EXPECT_NE(text_hash(a, 14), text_hash(a, 15));
  EXPECT_NE(text_hash("", 0), text_hash(a, 1));
}

TEST_F(SwitchesTest, LivenessRulesAndValidation) {
  for (const char *text : {"O1", "Wno-x", "Wx", "mfoo", "mno-foo", "O2"}) add_switch(text);
  switch_table[3].known = 0;
  EXPECT_FALSE(switch_is_live(0, -1));
  EXPECT_TRUE(switch_table[0].validated);  // dead -O switches are accepted
  EXPECT_FALSE(switch_is_live(1, -1));
  EXPECT_TRUE(switch_table[1].validated);
  EXPECT_TRUE(switch_is_live(2, -1));
  EXPECT_FALSE(switch_is_live(3, -1));
  EXPECT_FALSE(switch_table[3].validated);  // an unknown dead switch needs a spec
  EXPECT_TRUE(switch_is_live(5, -1));
  EXPECT_EQ(switch_table[0].live, static_cast<uint32_t>(SWITCH_DEAD));
  EXPECT_EQ(switch_table[2].live, static_cast<uint32_t>(SWITCH_LIVE));
  // A one-letter prefix asks nothing and caches nothing.
  EXPECT_TRUE(switch_is_live(4, 1));
  EXPECT_EQ(switch_table[4].live, 0u);
}

struct liveness_case {
  std::vector<const char *> switches;
  int asked;     // the switch whose liveness is asked
  bool live;
};

TEST_F(SwitchesTest, LaterSwitchesCancelEarlierOnes) {
  const liveness_case cases[] = {
      {{"O2", "c", "O0"}, 0, false},
      {{"O2", "c", "O0"}, 2, true},
      {{"O2", "Og", "c"}, 0, false},
      {{"fno-a", "fb", "fa"}, 0, false},
      {{"fa", "fb", "fno-a", "fa"}, 0, false},
      {{"fa", "fno-a", "fa"}, 2, true},
      {{"fa", "Wno-a", "mno-a", "gno-a"}, 0, true},  // another letter cancels nothing
      {{"W", "Wno-"}, 0, false},
      {{"Wno-", "W"}, 0, false},
      {{"fno", "fno-no"}, 0, false},
      {{"fnoa", "fno-noa"}, 0, false},
      {{"mfoo", "Dmno-foo", "mfoo"}, 0, true},
  };
  for (const liveness_case &c : cases) {
    reset_driver_core();
    for (const char *text : c.switches) add_switch(text);
    EXPECT_EQ(switch_is_live(c.asked, -1), c.live) << c.switches[0] << " ... asked " << c.asked;
  }
}

TEST_F(SwitchesTest, LivenessCostsTheSameWhereverTheSwitchStands) {
  // Many switches of one letter: each is answered from the index (this
  // would take a long time if each looked at every later switch).
  const int count = 20000;
  for (int i = 0; i < count; ++i) add_switch(("fdebug-prefix-map=/a" + std::to_string(i) + "=/b").c_str());
  add_switch("fno-debug-prefix-map=/a7=/b");
  int live = 0;
  for (int i = 0; i < switch_count; ++i) live += switch_is_live(i, 18);
  EXPECT_EQ(live, count);  // all but the one cancelled, and the last
  EXPECT_FALSE(switch_is_live(7, 18));
  EXPECT_EQ(switch_table[7].live, static_cast<uint32_t>(SWITCH_DEAD));
}

}  // namespace
