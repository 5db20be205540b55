// The xz container's fields one by one, its multibyte integers and the
// CRC-32 it shares with the debug-link check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stackwalk/decompress-test-support.h"
#include "stackwalk/internal.h"

namespace {

TEST(DecompressXz, Crc32OfTheStandardCheckString) {
  const unsigned char *text = reinterpret_cast<const unsigned char *>("123456789");
  EXPECT_EQ(stackwalk_crc32(0, text, 9), 0xCBF43926u);
  EXPECT_EQ(stackwalk_crc32(stackwalk_crc32(0, text, 4), text + 4, 5), 0xCBF43926u);
  EXPECT_EQ(stackwalk_crc32(0, text, 0), 0u);
}

std::string hex(const unsigned char *data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += "0123456789abcdef"[data[i] >> 4];
    text += "0123456789abcdef"[data[i] & 15];
  }
  return text;
}

// The standard's examples, and messages whose padding ends exactly at, or
// just spills over, a 64-byte block.
TEST(DecompressXz, Sha256Digests) {
  struct {
    std::string message;
    const char *digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (auto &c : cases) {
    unsigned char digest[32];
    stackwalk_sha256(reinterpret_cast<const unsigned char *>(c.message.data()), c.message.size(),
                     digest);
    EXPECT_EQ(hex(digest, 32), c.digest) << c.message.size();
  }
}

TEST(DecompressXz, MultibyteIntegers) {
  struct {
    bytes input;
    int ok;
    uint64_t value;
    size_t end;
  } cases[] = {
      {{0x00}, 1, 0, 1},
      {{0x7F, 0xFF}, 1, 127, 1},
      {{0x80, 0x01}, 1, 128, 2},
      {{0xFF, 0xFF, 0x03}, 1, 0xFFFF, 3},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 1, 0x7FFFFFFFFFFFFFFFull, 9},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 0, 0, 0},  // tenth byte
      {{0x80, 0x80}, 0, 0, 0},                                                // past the end
      {{}, 0, 0, 0},
  };
  for (auto &c : cases) {
    size_t pos = 0;
    uint64_t value = 12345;
    int ok = xz_read_varint(c.input.data(), c.input.size(), &pos, &value);
    EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.input);
    if (ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(pos, c.end);
    }
  }
  bytes at_offset = {0xAA, 0x85, 0x02};
  size_t pos = 1;
  uint64_t value;
  ASSERT_TRUE(xz_read_varint(at_offset.data(), at_offset.size(), &pos, &value));
  EXPECT_EQ(value, 0x105u);
}

const test_vector &vector_named(const std::string &name) {
  static const std::vector<test_vector> all = read_test_vectors();
  for (const test_vector &v : all)
    if (v.name == name)
      return v;
  static test_vector none;
  ADD_FAILURE() << "no vector " << name;
  return none;
}

void store_le32(unsigned char *p, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(value >> (8 * i));
}

int decode(const bytes &stream, bytes *output) {
  failure_log failures;
  stackwalk_context *context = test_context();
  unsigned char *out;
  size_t size;
  int ok = xz_decompress(context, stream.data(), stream.size(), record_failure, &failures, &out,
                         &size);
  if (ok && out != nullptr) {
    output->assign(out, out + size);
    stackwalk_free(context, out, size, record_failure, &failures);
  }
  EXPECT_TRUE(failures.messages.empty());
  return ok;
}

// Stream header and footer damage, with the CRC made right again where the
// damage is to a field the CRC covers (so that the field itself is judged).
TEST(DecompressXz, StreamHeaderAndFooter) {
  const test_vector &v = vector_named("xz_hand_good");
  bytes out;
  ASSERT_TRUE(decode(v.input, &out));
  EXPECT_TRUE(out == v.output);
  size_t footer = v.input.size() - 12;

  auto with_flags = [&](unsigned char first, unsigned char second, bool in_footer_too) {
    bytes s = v.input;
    s[6] = first;
    s[7] = second;
    store_le32(&s[8], stackwalk_crc32(0, &s[6], 2));
    if (in_footer_too) {
      s[footer + 8] = first;
      s[footer + 9] = second;
      store_le32(&s[footer], stackwalk_crc32(0, &s[footer + 4], 6));
    }
    return s;
  };
  EXPECT_FALSE(decode(with_flags(1, 1, true), &out)) << "first flag byte";
  EXPECT_FALSE(decode(with_flags(0, 0x11, true), &out)) << "reserved bits of the check byte";
  EXPECT_FALSE(decode(with_flags(0, 0x0A, true), &out)) << "SHA-256 with a CRC-32's check field";
  EXPECT_FALSE(decode(with_flags(0, 8, true), &out)) << "check type 8";
  EXPECT_FALSE(decode(with_flags(0, 0, false), &out)) << "footer flags differ";
  EXPECT_FALSE(decode(with_flags(0, 2, true), &out)) << "check type 2 is not supported";

  bytes magic = v.input;
  magic[1] ^= 1;
  EXPECT_FALSE(decode(magic, &out));
  bytes header_crc = v.input;
  header_crc[8] ^= 1;
  EXPECT_FALSE(decode(header_crc, &out));
  bytes yz = v.input;
  yz.back() = 'y';
  EXPECT_FALSE(decode(yz, &out));
  bytes footer_crc = v.input;
  footer_crc[footer] ^= 1;
  EXPECT_FALSE(decode(footer_crc, &out));
  // A backward size that puts the index inside, or before, the header.
  for (uint32_t backward : {uint32_t(footer / 4 - 3), uint32_t(footer / 4), 0xFFFFFFFFu}) {
    bytes s = v.input;
    store_le32(&s[footer + 4], backward);
    store_le32(&s[footer], stackwalk_crc32(0, &s[footer + 4], 6));
    EXPECT_FALSE(decode(s, &out)) << backward;
  }
  EXPECT_FALSE(decode(bytes(v.input.begin(), v.input.begin() + 23), &out));
}

TEST(DecompressXz, EmptyStreamGivesNoOutput) {
  const test_vector &v = vector_named("xz_empty");
  ASSERT_EQ(v.input.size(), 32u);
  failure_log failures;
  unsigned char *out = reinterpret_cast<unsigned char *>(1);
  size_t size = 1;
  EXPECT_TRUE(xz_decompress(test_context(), v.input.data(), v.input.size(),
                            record_failure, &failures, &out, &size));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(DecompressXz, BlockHeaderCrcAndReservedFlags) {
  const test_vector &v = vector_named("xz_hand_good");
  bytes out;
  size_t header_size = (v.input[12] + 1) * 4;
  bytes crc = v.input;
  crc[12 + header_size - 1] ^= 1;
  EXPECT_FALSE(decode(crc, &out));
  for (unsigned char flag : {0x04, 0x20}) {
    bytes s = v.input;
    s[13] |= flag;
    store_le32(&s[12 + header_size - 4], stackwalk_crc32(0, &s[12], header_size - 4));
    EXPECT_FALSE(decode(s, &out)) << int(flag);
  }
}

TEST(DecompressXz, CorruptedDataNeverDecodesWrongly) {
  // Every single-byte change of a CRC-32 stream either fails or (in bytes
  // no check covers, such as block padding) still yields the right output.
  const test_vector &v = vector_named("xz_crc32");
  ASSERT_LT(v.input.size(), 40000u);
  for (size_t i = 0; i < v.input.size(); i += 31) {
    bytes s = v.input;
    s[i] ^= 0x21;
    bytes out;
    if (decode(s, &out))
      EXPECT_TRUE(out == v.output) << i;
  }
}

}  // namespace
