// Compressed debugging sections: the ".zdebug" and ELF compression-header
// forms settle their slot with output, or with none when the section is not
// in the expected form or does not inflate; nothing is ever reported.
#include <gtest/gtest.h>

#include <cstring>

#include "stackwalk/decompress-test-support.h"
#include "stackwalk/internal.h"

namespace {

// Returns a reference into a static list, so the file is read once and the vector outlives the
// call. If the name is missing, the test is marked as failed and gets an empty vector instead of a
// dangling reference.
const test_vector &dynamic_text() {
  static const std::vector<test_vector> all = read_test_vectors();
  for (const test_vector &v : all)
    if (v.name == "dynamic_text")
      return v;
  static test_vector none;
  ADD_FAILURE() << "no vector dynamic_text";
  return none;
}

// Puts a 12-byte header before STREAM: "ZLIB" and SIZE in 8 bytes, most significant first. SIZE is
// not checked against the stream, so callers can make it wrong.
bytes zdebug_section(const bytes &stream, uint64_t size) {
  bytes section = to_bytes("ZLIB");
  for (int shift = 56; shift >= 0; shift -= 8)
    section.push_back(static_cast<unsigned char>(size >> shift));
  section.insert(section.end(), stream.begin(), stream.end());
  return section;
}

// Lays out the 24-byte header of 64-bit ELF in the host's byte order: type at offset 0, size at
// offset 8. The reserved word and the alignment stay zero.
bytes chdr_section(const bytes &stream, uint32_t type, uint64_t size) {
  bytes section(24, 0);
  memcpy(&section[0], &type, 4);
  memcpy(&section[8], &size, 8);
  section.insert(section.end(), stream.begin(), stream.end());
  return section;
}

// Selects the function that decompress() calls; ZDEBUG_OWN_WORK_AREA is the form that takes no
// work area from the caller.
enum section_form { ZDEBUG, ZDEBUG_OWN_WORK_AREA, CHDR };

struct section_result {
  int status;
  bool has_output;
  bytes output;
};

// Runs one section through the chosen function and checks what holds for all forms: no output
// means size 0, and no failure is recorded.
section_result decompress(section_form form, const bytes &section) {
  failure_log failures;
  stackwalk_context *context = test_context();
  static inflate_work_area work;
  // Neither value is a valid "no output" result, so a function that returns without setting them
  // does not pass for one that cleared them.
  unsigned char *out = reinterpret_cast<unsigned char *>(1);
  size_t size = 1;
  section_result result;
  if (form == ZDEBUG)
    result.status = zdebug_decompress(context, section.data(), section.size(), &work,
                                      record_failure, &failures, &out, &size);
  else if (form == CHDR)
    result.status = chdr_decompress(context, section.data(), section.size(), &work,
                                    record_failure, &failures, &out, &size);
  else
    result.status = zdebug_decompress_alloc(context, section.data(), section.size(),
                                            record_failure, &failures, &out, &size);
  result.has_output = out != nullptr;
  if (out != nullptr) {
    // The bytes are copied first because the buffer goes back to the context on the next line,
    // with the same size it was handed out with.
    result.output.assign(out, out + size);
    stackwalk_free(context, out, size, record_failure, &failures);
  } else {
    EXPECT_EQ(size, 0u);
  }
  // Checked after the free, so that a failure reported there counts too.
  EXPECT_TRUE(failures.messages.empty()) << testing::PrintToString(failures.messages);
  return result;
}

TEST(DecompressSection, WellFormedSectionsInflate) {
  const test_vector &v = dynamic_text();
  for (section_form form : {ZDEBUG, ZDEBUG_OWN_WORK_AREA, CHDR}) {
    bytes section = form == CHDR ? chdr_section(v.input, 1, v.output.size())
                                 : zdebug_section(v.input, v.output.size());
    section_result r = decompress(form, section);
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.has_output) << form;
    EXPECT_TRUE(r.output == v.output) << form;
  }
}

TEST(DecompressSection, DamagedOrForeignSectionsLeaveNoOutput) {
  const test_vector &v = dynamic_text();
  bytes bad_adler = v.input;
  bad_adler.back() ^= 1;
  // The low bits of 0x03 are the final flag and type 1; the seven zero bits after them are the
  // end-of-block code. With header and trailer the stream has 8 bytes.
  bytes small_stream = zlib_wrap({0x03, 0x00}, {});  // an empty fixed block
  // The two short headers have 11 of 12 and 23 of 24 bytes. A size of 2^64 - 1 wraps around as
  // soon as anything is added to it in 64 bits.
  struct {
    const char *what;
    section_form form;
    bytes section;
  } cases[] = {
      {"size one too large", ZDEBUG, zdebug_section(v.input, v.output.size() + 1)},
      {"size one too small", ZDEBUG, zdebug_section(v.input, v.output.size() - 1)},
      {"wrong Adler-32", ZDEBUG, zdebug_section(bad_adler, v.output.size())},
      {"not ZLIB", ZDEBUG, [&] { bytes s = zdebug_section(v.input, v.output.size()); s[3] = 'b';
                                 return s; }()},
      {"header cut short", ZDEBUG, bytes{'Z', 'L', 'I', 'B', 0, 0, 0, 0, 0, 0, 0}},
      {"size no stream can reach", ZDEBUG, zdebug_section(small_stream, 1ull << 40)},
      {"size of 2^64 - 1", ZDEBUG_OWN_WORK_AREA, zdebug_section(small_stream, ~0ull)},
      {"ch_type 2", CHDR, chdr_section(v.input, 2, v.output.size())},
      {"ch_size wrong", CHDR, chdr_section(v.input, 1, v.output.size() * 2)},
      {"header cut short", CHDR, bytes(23, 0)},
      {"ch_size 2^64 - 1", CHDR, chdr_section(small_stream, 1, ~0ull)},
  };
  for (auto &c : cases) {
    section_result r = decompress(c.form, c.section);
    // Status 1 with no output: a section that cannot be used still counts as settled.
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_FALSE(r.has_output) << c.what;
  }
}

// A ".zdebug_info" that says "ZLIB" with size 0x1000 over data that
// inflates to 0x0FFF bytes.
TEST(DecompressSection, ShortInflationLeavesSlotEmpty) {
  // 0x0FFF bytes fit in one stored block, whose 16-bit length can reach 0xFFFF.
  bytes data(0x0FFF, 'd');
  bit_writer w;
  w.put(1, 1);
  w.put(0, 2);
  w.align();
  w.put(0x0FFF, 16);
  w.put(0x0FFF ^ 0xFFFF, 16);
  w.out.insert(w.out.end(), data.begin(), data.end());
  bytes stream = zlib_wrap(w.out, data);
  // The same stream with its true size inflates, so the refusal below comes from the one missing
  // byte.
  EXPECT_TRUE(decompress(ZDEBUG, zdebug_section(stream, 0x0FFF)).has_output);
  section_result r = decompress(ZDEBUG, zdebug_section(stream, 0x1000));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.has_output);
}

}  // namespace
