// The zlib inflater on hand-made streams: each damaged form fails cleanly
// beside a well-formed twin that inflates, so that every failure is known
// to come from the damage.
#include <gtest/gtest.h>

#include "stackwalk/decompress-test-support.h"

namespace {

// A fixed-code block holding literals and (length, distance) pairs.
struct fixed_item {
  // Values above 256 hold 256 plus the match length, not deflate's own length symbol: a match of 3
  // is stored as 259 here, while deflate sends it as symbol 257.
  unsigned literal_or_length;  // 0-255 literal, 256 end, else a length 3-258
  // Read only for matches; the value beside a literal is ignored.
  unsigned distance;
};

// Sends the symbol of the largest base not above LENGTH, then the remainder in that symbol's extra
// bits. Length 12 stops at base[8] = 11, so symbol 265 goes out with one extra bit of value 1.
// LENGTH must be at least 3, or the search runs below index 0.
void put_fixed_length(bit_writer *w, unsigned length) {
  static const unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  // Searching from the top gives 258 its own symbol 285 without extra bits, while 257 falls to
  // base 227 and sends 30 in 5 bits.
  unsigned i = 28;
  while (base[i] > length)
    --i;
  put_fixed_literal(w, 257 + i);
  w->put(length - base[i], extra[i]);
}

// Walks the distance ranges upward until DISTANCE lies below the next base. Distance 262 ends at
// code 16 with base 257 and sends 5 in 7 extra bits. The code goes out most significant bit first,
// the remainder least significant bit first.
void put_fixed_distance(bit_writer *w, unsigned distance) {
  unsigned code = 0, base = 1, extra = 0;
  while (true) {
    unsigned next_base = base + (1u << extra);
    if (distance < next_base)
      break;
    base = next_base;
    ++code;
    // Codes 0 to 3 stand for one distance each; from 4 on, every pair of codes has one extra bit
    // more than the pair before.
    extra = code < 4 ? 0 : code / 2 - 1;
  }
  w->put_code(code, 5);
  w->put(distance - base, extra);
}

// Makes one final block of type 1 and adds the end-of-block symbol itself, so the items need not
// hold a 256.
bytes fixed_block(const std::vector<fixed_item> &items) {
  bit_writer w;
  w.put(1, 1);
  w.put(1, 2);
  for (const fixed_item &item : items) {
    if (item.literal_or_length <= 256) {
      put_fixed_literal(&w, item.literal_or_length);
    } else {
      put_fixed_length(&w, item.literal_or_length - 256);
      put_fixed_distance(&w, item.distance);
    }
  }
  put_fixed_literal(&w, 256);
  return w.out;
}

// A match of length N in the items' notation.
fixed_item match(unsigned length, unsigned distance) { return {256 + length, distance}; }

// What the items expand to, copying matches byte by byte.
bytes expand(const std::vector<fixed_item> &items) {
  bytes out;
  for (const fixed_item &item : items) {
    if (item.literal_or_length < 256)
      out.push_back(static_cast<unsigned char>(item.literal_or_length));
    // OUT grows with each push, so the source index moves along and a match may read bytes it has
    // just written: match(7, 3) after "abc" adds "abcabca". The distance must not exceed the bytes
    // already there, so this cannot expand the damaged streams below.
    for (unsigned i = 256; i < item.literal_or_length; ++i)
      out.push_back(out[out.size() - item.distance]);
  }
  return out;
}

// match(3, 262) starts at 273 - 262 = 11 and copies "aaa" from before the 'z'; match(10, 4) then
// repeats the last four bytes, "zaaa".
TEST(DecompressInflate, FixedBlockWithOverlappingMatches) {
  std::vector<fixed_item> items = {{'a', 0}, {'b', 0}, {'c', 0}, match(7, 3), match(4, 1),
                                   {'z', 0}, match(258, 1), match(3, 262), match(10, 4)};
  bytes expected = expand(items);
  ASSERT_EQ(expected.size(), 3u + 7 + 4 + 1 + 258 + 3 + 10);
  bytes out;
  ASSERT_TRUE(inflate_exact(zlib_wrap(fixed_block(items), expected), expected.size(), &out));
  EXPECT_EQ(out, expected);
}

TEST(DecompressInflate, FixedBlockDamage) {
  bytes ab = to_bytes("ab");
  // The length symbols 286 and 287 and the distance codes 30 and 31 exist in
  // the fixed code but mean nothing.
  auto fixed_ab_then = [](unsigned symbol, int distance_code) {
    bit_writer w;
    w.put(1, 1);
    w.put(1, 2);
    put_fixed_literal(&w, 'a');
    put_fixed_literal(&w, 'b');
    put_fixed_literal(&w, symbol);
    // A negative code means that no distance follows, as for a length symbol that must already be
    // refused. Symbol 257 and distance codes 0 to 3 have no extra bits, so none are written.
    if (distance_code >= 0)
      w.put_code(static_cast<unsigned>(distance_code), 5);
    put_fixed_literal(&w, 256);
    return w.out;
  };
  bytes bad_length = fixed_ab_then(286, -1);
  bytes bad_distance = fixed_ab_then(257, 30);
  bytes ababa = to_bytes("ababa"), good_out;
  // Length symbol 257 copies 3 bytes and distance code 1 means distance 2, so "ab" grows to
  // "ababa". Only the distance code differs from bad_distance.
  ASSERT_TRUE(inflate_exact(zlib_wrap(fixed_ab_then(257, 1), ababa), 5, &good_out));
  EXPECT_EQ(good_out, ababa);

  // EXPECTED sets both the output size and the Adler-32. In the last case the match would make 6
  // bytes where 5 fit.
  struct {
    const char *what;
    bytes deflate;
    bytes expected;
  } cases[] = {
      {"length symbol 286", bad_length, ab},
      {"distance symbol 30", bad_distance, to_bytes("ababa")},
      {"distance before the output", fixed_block({{'a', 0}, match(3, 2)}), to_bytes("aaaa")},
      {"match past the output", fixed_block({{'a', 0}, match(5, 1)}), to_bytes("aaaaa")},
  };
  for (auto &c : cases) {
    bytes out;
    EXPECT_FALSE(inflate_exact(zlib_wrap(c.deflate, c.expected), c.expected.size(), &out))
        << c.what;
  }
  // A literal into a full output, and the same stream into room enough.
  bytes deflate = fixed_block({{'a', 0}, {'b', 0}});
  bytes out;
  EXPECT_FALSE(inflate_exact(zlib_wrap(deflate, ab), 1, &out));
  EXPECT_TRUE(inflate_exact(zlib_wrap(deflate, ab), 2, &out));
  EXPECT_FALSE(inflate_exact(zlib_wrap(deflate, ab), 3, &out)) << "output not full";
}

// LENGTH and COMPLEMENT are written as given, whatever the size of DATA, so that a test can make
// the three disagree. The align() call skips the rest of the header byte, because LEN must start
// on a byte boundary.
bytes stored_block(const bytes &data, unsigned length, unsigned complement) {
  bit_writer w;
  w.put(1, 1);
  w.put(0, 2);
  w.align();
  w.put(length, 16);
  w.put(complement, 16);
  w.out.insert(w.out.end(), data.begin(), data.end());
  return w.out;
}

TEST(DecompressInflate, StoredBlockLengths) {
  bytes data = to_bytes("stored!");
  bytes out;
  ASSERT_TRUE(inflate_exact(zlib_wrap(stored_block(data, 7, 7 ^ 0xFFFF), data), 7, &out));
  EXPECT_EQ(out, data);
  EXPECT_FALSE(inflate_exact(zlib_wrap(stored_block(data, 7, 7 ^ 0xFFFE), data), 7, &out))
      << "NLEN not the complement of LEN";
  // Only 11 bytes follow the length fields, 7 of data and 4 of Adler-32, while the output has room
  // for all 100.
  EXPECT_FALSE(inflate_exact(zlib_wrap(stored_block(data, 100, 100 ^ 0xFFFF), data), 100, &out))
      << "LEN beyond the block's bytes";
  EXPECT_FALSE(inflate_exact(zlib_wrap(stored_block(data, 7, 7 ^ 0xFFFF), data), 6, &out))
      << "LEN beyond the output";
}

TEST(DecompressInflate, ZlibHeaderAndTrailer) {
  bytes text = to_bytes("header");
  bytes good = zlib_wrap(fixed_block({{'h', 0}, {'e', 0}, {'a', 0}, {'d', 0}, {'e', 0},
                                      {'r', 0}}),
                         text);
  bytes out;
  ASSERT_TRUE(inflate_exact(good, text.size(), &out));

  auto with_header = [&](unsigned cmf, unsigned flg) {
    bytes stream = good;
    stream[0] = static_cast<unsigned char>(cmf);
    stream[1] = static_cast<unsigned char>(flg);
    return stream;
  };
  // Raises FLG until CMF * 256 + FLG is a multiple of 31, so that a bad header is refused for its
  // field and not for its check bits. For 0x08 and 0, 2048 leaves 2, so 29 is added. The outer
  // remainder keeps an FLG that already fits, such as 0x20 after 0x78. At most 30 is added, which
  // leaves the dictionary bit 0x20 as it was.
  auto fcheck = [](unsigned cmf, unsigned flg) { return flg + (31 - (cmf * 256 + flg) % 31) % 31; };
  EXPECT_TRUE(inflate_exact(with_header(0x08, fcheck(0x08, 0)), text.size(), &out))
      << "smallest window";
  EXPECT_FALSE(inflate_exact(with_header(0x77, fcheck(0x77, 0)), text.size(), &out))
      << "method 7";
  EXPECT_FALSE(inflate_exact(with_header(0x88, fcheck(0x88, 0)), text.size(), &out))
      << "window above 32 KiB";
  EXPECT_FALSE(inflate_exact(with_header(0x78, fcheck(0x78, 0x20)), text.size(), &out))
      << "preset dictionary";
  // 0x789C is a multiple of 31, so 0x9D leaves a remainder of 1.
  EXPECT_FALSE(inflate_exact(with_header(0x78, 0x9D), text.size(), &out)) << "check bits";

  bytes bad_adler = good;
  bad_adler.back() ^= 1;
  EXPECT_FALSE(inflate_exact(bad_adler, text.size(), &out));

  // Block type 3 does not exist.
  bit_writer w;
  w.put(1, 1);
  w.put(3, 2);
  w.put(0, 16);
  EXPECT_FALSE(inflate_exact(zlib_wrap(w.out, {}), 0, &out));
}

TEST(DecompressInflate, InputShorterThanFiveBytes) {
  bytes out;
  // The Adler-32 of no data is 1, so these four bytes pass as a bare trailer, but only for an
  // empty output.
  EXPECT_TRUE(inflate_exact({0, 0, 0, 1}, 0, &out));
  EXPECT_FALSE(inflate_exact({0, 0, 0, 1}, 1, &out));
  EXPECT_FALSE(inflate_exact({0, 0, 0, 2}, 0, &out));
  EXPECT_FALSE(inflate_exact({0, 0, 1}, 0, &out));
  EXPECT_FALSE(inflate_exact({}, 0, &out));
}

// Dynamic blocks, written with a code-length code that gives every
// code-length symbol 5 bits (so symbol s is sent as the 5-bit value s).
struct dynamic_writer {
  bit_writer w;
  // HLIT counts from 257 and HDIST from 1, so zeros announce 257 + 1 = 258 lengths. The 15
  // announces 15 + 4 = 19 code-length lengths; since all are 5, their transmission order does not
  // matter.
  dynamic_writer(unsigned hlit, unsigned hdist) {
    w.put(1, 1);
    w.put(2, 2);
    w.put(hlit, 5);
    w.put(hdist, 5);
    w.put(15, 4);
    for (int i = 0; i < 19; ++i)
      w.put(5, 3);
  }
  void length_symbol(unsigned symbol, unsigned extra = 0, unsigned extra_bits = 0) {
    w.put_code(symbol, 5);
    w.put(extra, extra_bits);
  }
  // 'a' (97) and end of block get 1-bit codes 0 and 1; the one distance
  // code gets 1 bit; HLIT 0 and HDIST 0.
  void two_symbol_lengths() {
    // Symbol 18 repeats zero 11 times plus its 7-bit extra value, at most 138 times. The 158 zeros
    // between 'a' and 256 therefore take two repeats, of 138 and 20. In all, 97 + 1 + 158 + 1 + 1
    // = 258 lengths.
    length_symbol(18, 97 - 11, 7);
    length_symbol(1);
    length_symbol(18, 138 - 11, 7);
    length_symbol(18, 158 - 138 - 11, 7);
    length_symbol(1);
    length_symbol(1);
  }
};

TEST(DecompressInflate, DynamicBlockOfTwoSymbols) {
  dynamic_writer d(0, 0);
  d.two_symbol_lengths();
  // Three times 'a', then end of block; the distance code stays unused.
  d.w.put_code(0, 1);
  d.w.put_code(0, 1);
  d.w.put_code(0, 1);
  d.w.put_code(1, 1);
  bytes expected = to_bytes("aaa");
  bytes out;
  ASSERT_TRUE(inflate_exact(zlib_wrap(d.w.out, expected), 3, &out));
  EXPECT_EQ(out, expected);
}

TEST(DecompressInflate, DynamicBlockDamage) {
  bytes out;
  {
    // 257 + 30 = 287 literal/length codes, one more than the 286 that deflate gives a meaning.
    dynamic_writer d(30, 0);
    d.two_symbol_lengths();
    EXPECT_FALSE(inflate_exact(zlib_wrap(d.w.out, {}), 0, &out)) << "HLIT 30";
  }
  {
    // 1 + 30 = 31 distance codes, where only 30 have a meaning.
    dynamic_writer d(0, 30);
    d.two_symbol_lengths();
    EXPECT_FALSE(inflate_exact(zlib_wrap(d.w.out, {}), 0, &out)) << "HDIST 30";
  }
  {
    dynamic_writer d(0, 0);
    // Symbol 16 copies the length before it, and here there is none.
    d.length_symbol(16, 0, 2);
    EXPECT_FALSE(inflate_exact(zlib_wrap(d.w.out, {}), 0, &out)) << "repeat as first length";
  }
  {
    dynamic_writer d(0, 0);
    // Each repeat covers 138 lengths, so the second already reaches 276 of 258.
    d.length_symbol(18, 127, 7);
    d.length_symbol(18, 127, 7);
    d.length_symbol(18, 127, 7);
    EXPECT_FALSE(inflate_exact(zlib_wrap(d.w.out, {}), 0, &out)) << "repeat past the total";
  }
  {
    dynamic_writer d(0, 0);
    // The second run of zeros is 21 long and so covers symbol 256. The lengths still add up to
    // 258, which leaves the missing end code as the only damage.
    d.length_symbol(18, 97 - 11, 7);
    d.length_symbol(1);
    d.length_symbol(18, 138 - 11, 7);
    d.length_symbol(18, 159 - 138 - 11, 7);
    d.length_symbol(1);
    EXPECT_FALSE(inflate_exact(zlib_wrap(d.w.out, {}), 0, &out)) << "no end-of-block code";
  }
  {
    dynamic_writer d(0, 0);
    // The runs are shortened to make room for 'b', so the total is still 258 and only the code
    // itself is impossible.
    d.length_symbol(18, 97 - 11, 7);
    d.length_symbol(1);
    d.length_symbol(1);  // 'b' as well: three 1-bit codes with end of block
    d.length_symbol(18, 138 - 11, 7);
    d.length_symbol(18, 158 - 139 - 11, 7);
    d.length_symbol(1);
    d.length_symbol(1);
    EXPECT_FALSE(inflate_exact(zlib_wrap(d.w.out, {}), 0, &out)) << "over-subscribed";
  }
}

TEST(DecompressInflate, ConcatenatedStreamsContinueTheOutput) {
  bytes first = to_bytes("abc"), second = to_bytes("zz");
  bytes stream = zlib_wrap(fixed_block({{'a', 0}, {'b', 0}, {'c', 0}}), first);
  // Each stream has its own header and an Adler-32 over its own bytes alone, here "zzzz" and not
  // "abczzzz".
  bytes tail = zlib_wrap(fixed_block({{'z', 0}, match(1 + 2, 1)}), to_bytes("zzzz"));
  bytes both = stream;
  both.insert(both.end(), tail.begin(), tail.end());
  bytes out;
  ASSERT_TRUE(inflate_exact(both, 7, &out));
  EXPECT_EQ(out, to_bytes("abczzzz"));
  // A match of the second stream may not reach into the first one.
  bytes reaching = stream;
  // Size and Adler-32 fit what the match would give by copying the 'c' of the first stream, so
  // only the distance can cause the refusal.
  bytes back = zlib_wrap(fixed_block({match(3, 1)}), to_bytes("ccc"));
  reaching.insert(reaching.end(), back.begin(), back.end());
  EXPECT_FALSE(inflate_exact(reaching, 6, &out));
}

}  // namespace
