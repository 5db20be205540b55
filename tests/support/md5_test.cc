/*
 * Checks MD5 digests for whole buffers, for data fed in pieces and for stdio streams, largely
 * against fixed hexadecimal strings. The incremental path goes through md5_init, md5_feed_bytes
 * and md5_finish on one md5_state and must agree with md5_digest_buffer however the data is
 * divided. For streams, Source supplies short reads and errors on demand through fopencookie.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/md5.h"
#include "testlib/test-files.h"

namespace {

std::string hex(const unsigned char *digest) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
    // The high four bits come first, so byte 0xd4 prints as "d4".
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

std::string digest_of(const std::string &data) {
  unsigned char digest[MD5_DIGEST_SIZE];
  md5_digest_buffer(data.data(), data.size(), digest);
  return hex(digest);
}

// Since 7 and 256 have no common factor, the bytes 3, 10, 17 and so on repeat only after 256.
// Neighbouring 64-byte blocks therefore differ, and mixing them up changes the digest.
std::string pattern(size_t length) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = char((i * 7 + 3) % 256);
  return data;
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    std::string input;
    const char *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case &c : cases) EXPECT_EQ(digest_of(c.input), c.digest) << c.input.size();
}

// Lengths around the one-block / two-block padding limit; the expected
// values come from an independent implementation.
TEST(Md5, PaddingBoundaries) {
  // Padding takes at least 9 bytes, a marker and an 8-byte length. 55 + 9 = 64 still fits one
  // block while 56 needs a second; likewise 119 fills two blocks and 120 needs a third.
  struct Case {
    size_t length;
    const char *digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
      {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
      {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
      {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(digest_of(std::string(c.length, 'a')), c.digest) << c.length;
}

// Feeding in pieces of every awkward size, from aligned and unaligned
// memory, gives the one-shot digest.
TEST(Md5, IncrementalEqualsOneShot) {
  const std::string message = pattern(1000);
  const std::string expected = "10046f077f2082ac19676b8079f1cb1a";
  // Pins the one-shot digest to a fixed value first, so the two ways of hashing cannot merely
  // agree on a wrong answer.
  ASSERT_EQ(digest_of(message), expected);
  const size_t pieces[] = {1, 3, 63, 64, 65, 127, 128, 129, 200, 1000};
  for (size_t offset = 0; offset < 4; ++offset) {
    // The 8 spare bytes leave room for shifting the message by up to 3.
    std::vector<unsigned char> storage(message.size() + 8);
    unsigned char *data = storage.data() + offset;
    memcpy(data, message.data(), message.size());
    for (size_t piece : pieces) {
      md5_state state;
      md5_init(&state);
      // The last piece is cut to what remains: with pieces of 3, 333 of them cover 999 bytes and
      // the last holds 1.
      for (size_t done = 0; done < message.size(); done += piece)
        md5_feed_bytes(data + done, std::min(piece, message.size() - done), &state);
      unsigned char digest[MD5_DIGEST_SIZE];
      md5_finish(&state, digest);
      EXPECT_EQ(hex(digest), expected) << "offset " << offset << " piece " << piece;
    }
  }
  // Uneven pieces that leave the buffer partly full across block edges.
  md5_state state;
  md5_init(&state);
  // 1 + 63 fills a block exactly, 64 passes through an empty buffer, 65 leaves 1 byte behind, 7
  // makes that 8, and 120 completes it to 128. The final 680 are ten blocks and 40 bytes, for a
  // total of 1000.
  size_t sizes[] = {1, 63, 64, 65, 7, 120, 680};
  size_t done = 0;
  for (size_t size : sizes) {
    md5_feed_bytes(message.data() + done, size, &state);
    done += size;
  }
  ASSERT_EQ(done, message.size());
  unsigned char digest[MD5_DIGEST_SIZE];
  md5_finish(&state, digest);
  EXPECT_EQ(hex(digest), expected);
}

TEST(Md5, BlockFeedCountsBytesWithCarry) {
  md5_state state;
  md5_init(&state);
  // Sets the byte count 64 below 2^32 directly, which saves feeding 4 GiB. Adding 128 then leaves
  // 0x40 in the low word and carries 1 into the high one.
  state.total[0] = 0xffffffc0u;
  unsigned char block[128] = {};
  md5_feed_block(block, 128, &state);
  EXPECT_EQ(state.total[0], 0x40u);
  EXPECT_EQ(state.total[1], 1u);
}

TEST(Md5, ReadDigestOfFreshStateIsTheInitialWords) {
  md5_state state;
  md5_init(&state);
  unsigned char digest[MD5_DIGEST_SIZE];
  md5_read_digest(&state, digest);
  // No padding is applied, so these are the four starting words of MD5 written low byte first:
  // 0x67452301 appears as 01234567.
  EXPECT_EQ(hex(digest), "0123456789abcdeffedcba9876543210");
}

// A stream over a string that hands out at most CHUNK bytes per read and,
// with FAIL set, reports an error once the data is used up.
struct Source {
  std::string data;
  size_t position = 0;
  size_t chunk = 0;
  bool fail = false;
};

// Follows the fopencookie read convention: 0 means end of file and -1 an error, with errno set.
ssize_t source_read(void *cookie, char *buffer, size_t size) {
  Source *source = static_cast<Source *>(cookie);
  size_t left = source->data.size() - source->position;
  // The error waits until the data is used up, so the reader has already taken in valid bytes when
  // it strikes.
  if (left == 0 && source->fail) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min(std::min(size, left), source->chunk);
  memcpy(buffer, source->data.data() + source->position, n);
  source->position += n;
  return ssize_t(n);
}

FILE *open_source(Source *source) {
  // The other callbacks stay null, so closing the stream leaves the Source alone; it must outlive
  // the stream, which holds a pointer to it.
  cookie_io_functions_t functions = {};
  functions.read = source_read;
  return fopencookie(source, "r", functions);
}

TEST(Md5, StreamDigest) {
  // The lengths cover no data, exactly 64 blocks of 64 bytes, and 156 blocks with 16 bytes left
  // over.
  for (size_t length : {size_t(0), size_t(4096), size_t(10000)}) {
    for (size_t chunk : {size_t(100), size_t(5000)}) {
      Source source;
      source.data = pattern(length);
      source.chunk = chunk;
      FILE *stream = open_source(&source);
      ASSERT_NE(stream, nullptr);
      // Turns off stdio's own buffer, which would otherwise gather the chunks before they are
      // handed on.
      setvbuf(stream, nullptr, _IONBF, 0);
      unsigned char digest[MD5_DIGEST_SIZE];
      EXPECT_EQ(md5_digest_stream(stream, digest), 0);
      EXPECT_EQ(hex(digest), digest_of(source.data)) << length << " " << chunk;
      fclose(stream);
    }
  }
  TempDir dir;
  std::string file = dir.write("data", pattern(10000));
  FILE *stream = fopen(file.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  unsigned char digest[MD5_DIGEST_SIZE];
  EXPECT_EQ(md5_digest_stream(stream, digest), 0);
  EXPECT_EQ(hex(digest), "941546d1c333e2f0d9efd902e5cb94b7");
  fclose(stream);
}

TEST(Md5, StreamErrorLeavesResultUntouched) {
  unsigned char digest[MD5_DIGEST_SIZE];
  // A recognizable fill, copied into digest before each failing call, so that even a partly
  // written result is noticed.
  const unsigned char untouched[MD5_DIGEST_SIZE] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
                                                    0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
                                                    0xaa, 0xaa, 0xaa, 0xaa};
  // An error after some data, both within the first block and after it.
  for (size_t length : {size_t(10), size_t(5000)}) {
    Source source;
    source.data = pattern(length);
    // The 5000 bytes arrive in five good reads of 1000 before the error, whereas the 10 bytes fail
    // after a single read.
    source.chunk = 1000;
    source.fail = true;
    FILE *stream = open_source(&source);
    ASSERT_NE(stream, nullptr);
    memcpy(digest, untouched, sizeof digest);
    EXPECT_EQ(md5_digest_stream(stream, digest), 1) << length;
    EXPECT_EQ(memcmp(digest, untouched, sizeof digest), 0);
    fclose(stream);
  }
  // A stream that cannot be read at all.
  TempDir dir;
  std::string file = dir.write("w", "text");
  // A stream opened for writing refuses to be read, so the error comes before any data.
  FILE *stream = fopen(file.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  memcpy(digest, untouched, sizeof digest);
  EXPECT_EQ(md5_digest_stream(stream, digest), 1);
  EXPECT_EQ(memcmp(digest, untouched, sizeof digest), 0);
  fclose(stream);
}

}  // namespace
