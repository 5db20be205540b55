// Streams made by Python's zlib and lzma modules (and xz streams assembled
// around their raw LZMA2 output): outputs compared byte for byte, damaged
// and unsupported forms refused.
#include <gtest/gtest.h>

#include "stackwalk/decompress-test-support.h"
#include "stackwalk/internal.h"

namespace {

// The file is read on first use and the list is then shared by the tests below.
const std::vector<test_vector> &vectors() {
  static const std::vector<test_vector> all = read_test_vectors();
  return all;
}

// A file that cannot be opened gives an empty list, over which the loops of the other tests would
// pass without checking anything.
TEST(DecompressVectors, FileWasGenerated) {
  size_t zlib = 0, xz = 0;
  for (const test_vector &v : vectors())
    ++(v.kind == 'z' || v.kind == 'Z' ? zlib : xz);
  EXPECT_GT(zlib, 600u);
  EXPECT_GT(xz, 30u);
}

TEST(DecompressVectors, ZlibStreamsInflateExactly) {
  for (const test_vector &v : vectors()) {
    if (v.kind != 'z' && v.kind != 'Z')
      continue;
    SCOPED_TRACE(v.name);
    bytes out;
    // A bad vector also brings the output size to try it with.
    int ok = inflate_exact(v.input, v.output.size(), &out);
    if (v.kind == 'Z') {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_TRUE(out == v.output);
    // One byte more or less of output is refused.
    EXPECT_FALSE(inflate_exact(v.input, v.output.size() + 1, &out));
    // Without this check the size of an empty output would wrap around to the largest size_t.
    if (!v.output.empty())
      EXPECT_FALSE(inflate_exact(v.input, v.output.size() - 1, &out));
    // So is a wrong Adler-32.
    bytes damaged = v.input;
    // The trailer is the last four bytes, most significant first, so this flips one bit in its
    // third byte.
    damaged[damaged.size() - 2] ^= 0x10;
    EXPECT_FALSE(inflate_exact(damaged, v.output.size(), &out));
  }
}

// Tries every proper prefix, the empty one included. That is one inflation per input byte, so long
// streams are left out.
TEST(DecompressVectors, ZlibStreamsCutShortFail) {
  for (const test_vector &v : vectors()) {
    if (v.kind != 'z' || v.input.size() > 2000)
      continue;
    SCOPED_TRACE(v.name);
    for (size_t size = 0; size < v.input.size(); ++size) {
      // The prefix gets a buffer of its own, so a read past the cut does not quietly find the rest
      // of the stream.
      bytes cut(v.input.begin(), v.input.begin() + size);
      bytes out;
      EXPECT_FALSE(inflate_exact(cut, v.output.size(), &out)) << size;
    }
  }
}

TEST(DecompressVectors, XzStreamsDecode) {
  failure_log failures;
  stackwalk_context *context = test_context();
  ASSERT_NE(context, nullptr);
  for (const test_vector &v : vectors()) {
    if (v.kind != 'x' && v.kind != 'X')
      continue;
    SCOPED_TRACE(v.name);
    // Preset to values that a refusal must replace with null and 0.
    unsigned char *out = reinterpret_cast<unsigned char *>(1);
    size_t size = 1;
    int ok = xz_decompress(context, v.input.data(), v.input.size(), record_failure, &failures,
                           &out, &size);
    if (v.kind == 'X') {
      EXPECT_FALSE(ok);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(size, 0u);
      continue;
    }
    ASSERT_TRUE(ok);
    ASSERT_EQ(size, v.output.size());
    // An empty stream succeeds without a buffer, so there is nothing to compare or free.
    if (size == 0) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    EXPECT_TRUE(bytes(out, out + size) == v.output);
    stackwalk_free(context, out, size, record_failure, &failures);
  }
  // Refused streams count here as well: they are told by the return value, not through the
  // callback.
  EXPECT_TRUE(failures.messages.empty());
}

TEST(DecompressVectors, XzStreamsCutShortFail) {
  failure_log failures;
  stackwalk_context *context = test_context();
  for (const test_vector &v : vectors()) {
    if (v.kind != 'x' || v.input.size() > 1000)
      continue;
    SCOPED_TRACE(v.name);
    for (size_t size = 0; size < v.input.size(); ++size) {
      // Left unset because only the return value is checked; with each call expected to fail,
      // there is no buffer to free.
      unsigned char *out;
      size_t out_size;
      EXPECT_FALSE(xz_decompress(context, v.input.data(), size, record_failure, &failures, &out,
                                 &out_size))
          << size;
    }
  }
  EXPECT_TRUE(failures.messages.empty());
}

}  // namespace
