#include <gtest/gtest.h>

#include <string>

#include "support/byte-set.h"

namespace {

byte_set set_of(const std::string &bytes) {
  byte_set set = {};
  for (char c : bytes) set.has[static_cast<unsigned char>(c)] = true;
  return set;
}

// Sets are compared eight members at a time: shared bytes at either end of
// a group of eight, and at either end of the set, must all be seen.
TEST(ByteSet, MeetWhenAByteIsShared) {
  struct Case {
    std::string a, b;
    bool meet;
  };
  const Case cases[] = {
      {"", "", false},
      {"abc", "xyz", false},
      {std::string(1, '\0'), std::string(1, '\0'), true},
      {"\xFF", "a\xFF", true},
      {"\x07", "\x08", false},
      {"q\x07", "\x07", true},
      {"\x08", "\x08", true},
      {"abcdefgh", "ijklmnop", false},
      {"\x80\x81", "\x7F\x81", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(byte_sets_meet(set_of(c.a), set_of(c.b)), c.meet) << c.a << " / " << c.b;
    EXPECT_EQ(byte_sets_meet(set_of(c.b), set_of(c.a)), c.meet) << c.b << " / " << c.a;
  }
}

}  // namespace
