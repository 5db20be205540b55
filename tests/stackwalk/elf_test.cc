/*
 * Checks the ELF reader on small images that the tests build byte by byte, and the search for
 * separate debug files in temporary directories. An image is built whole, then patched at fixed
 * offsets of the 64-bit ELF layout, and read through an object_read whose context afterwards holds
 * the symbol table. Symbols are then looked up in that context, so the read has to come first.
 * Failures of a read or a search are collected in a failure_log, which lets a test tell a reported
 * error from a silent refusal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stackwalk/decompress.h"
#include "stackwalk/elf-builder.h"
#include "stackwalk/elf.h"
#include "stackwalk/test-callbacks.h"
#include "testlib/test-files.h"

namespace {

const uint8_t STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3;
const uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3;

struct symbol_seen {
  uint64_t pc;
  std::string name;
  uint64_t address;
  uint64_t size;
};

void on_symbol(void *data, uint64_t pc, const char *name, uint64_t address, uint64_t size) {
  static_cast<std::vector<symbol_seen> *>(data)->push_back(
      {pc, name ? name : "<none>", address, size});
}

// The parameter is passed to the image builder as its `big` argument, so each TEST_P body runs
// once per byte order.
class ElfTest : public ::testing::TestWithParam<bool> {
 protected:
  object_read object;
  // Bound to a member of object, so object must stay declared before it.
  stackwalk_context &context = object.context;
  failure_log log;

  // A descriptor of -1 together with an image pointer makes this a read from memory. The base is
  // added to the symbols' addresses: with 0x10000, a symbol of value 0x100 is found at 0x10100.
  int read_image(const std::string &image, uint64_t base = 0) {
    return object.read("image", -1, &image, base, record_failure, &log);
  }
  std::vector<symbol_seen> symbols_at(uint64_t pc) {
    std::vector<symbol_seen> seen;
    elf_lookup_symbol(&context, pc, on_symbol, record_failure, &seen);
    return seen;
  }
};

// A text section, a symbol table of every kind of entry, its strings and
// the section names.
elf_image symbol_image(bool big) {
  // The length is given because the text starts with a NUL and would otherwise be cut to nothing.
  // Names sit at the odd offsets: f at 1, o at 3, n at 5, s at 7, u at 9 and z at 11, the numbers
  // the symbols below use.
  std::string strings("\0f\0o\0n\0s\0u\0z\0", 13);
  // ELF reserves entry 0 of a symbol table as a null symbol, so the real ones start after it.
  std::string symbols = elf_symbol(0, 0, 0, 0, 0, big);
  symbols += elf_symbol(1, STT_FUNC, 1, 0x100, 0x10, big);
  symbols += elf_symbol(3, STT_OBJECT, 1, 0x200, 8, big);
  symbols += elf_symbol(5, STT_NOTYPE, 1, 0x300, 8, big);
  symbols += elf_symbol(7, STT_SECTION, 1, 0x400, 8, big);
  // Section index 0 means undefined: u is a function by type, yet has no place in this object and
  // must be dropped.
  symbols += elf_symbol(9, STT_FUNC, 0, 0x500, 8, big);
  symbols += elf_symbol(11, STT_FUNC, 1, 0x600, 0, big);
  std::vector<elf_section_def> sections{
      {".text", SHT_PROGBITS, std::string(16, '\x90')},
      {".symtab", SHT_SYMTAB, symbols, 3},
      {".strtab", SHT_STRTAB, strings},
      {".shstrtab"},
  };
  // Section 0 is the null section, so the list above is numbered from 1: .symtab is 2, its link 3
  // is .strtab, and 4 names .shstrtab. The tests that patch headers rely on this order.
  return build_elf(sections, 4, big);
}

TEST_P(ElfTest, SymbolTableKeepsFunctionsAndObjects) {
  elf_image image = symbol_image(GetParam());
  ASSERT_EQ(read_image(image.bytes, 0x10000), 1) << (log.messages.empty() ? "" : log.messages[0]);
  EXPECT_EQ(object.found_symbols, 1);
  EXPECT_EQ(object.found_dwarf, 0);
  auto *table = static_cast<elf_symbol_table *>(context.symbol_data);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 3u);  // f, o and the zero-sized z
  auto seen = symbols_at(0x10105);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "f");
  EXPECT_EQ(seen[0].address, 0x10100u);
  EXPECT_EQ(seen[0].size, 0x10u);
  // The last byte of o, which covers 0x10200 to 0x10207. Below, 0x10110 is the first byte past f,
  // and 0x10600 is the start of z, which is in the table but covers no address.
  EXPECT_EQ(symbols_at(0x10207)[0].name, "o");
  for (uint64_t pc : {0x10300, 0x10400, 0x10500, 0x10600, 0x10110})
    EXPECT_EQ(symbols_at(pc)[0].name, "<none>") << std::hex << pc;
  EXPECT_TRUE(log.messages.empty());
}

TEST_P(ElfTest, ExtendedSectionCount) {
  elf_image image = symbol_image(GetParam());
  // The image has 5 sections, the null one included, with their names in section 4. Moving both
  // numbers to section 0 changes only where they are stored, so the read must succeed as before.
  image.set(60, 0, 2);                              // e_shnum
  image.set(image.header_offset(0) + 32, 5, 8);     // the count in section 0's sh_size
  image.set(62, 0xffff, 2);                         // e_shstrndx
  image.set(image.header_offset(0) + 40, 4, 4);     // the index in section 0's sh_link
  ASSERT_EQ(read_image(image.bytes), 1) << (log.messages.empty() ? "" : log.messages[0]);
  EXPECT_EQ(object.found_symbols, 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ElfTest, ::testing::Values(false, true));

// 0x10050 sections, the names at 0x10000, named by sh_link 0x10100.
TEST(ElfLargeTest, SectionNameIndexBeyondSixteenBits) {
  // The builder adds the null section, which makes 0x10050. Element i of the vector is therefore
  // section i + 1, hence the - 1 where the name table is placed.
  std::vector<elf_section_def> sections(0x10050 - 1);
  std::string strings("\0f\0", 3);
  sections[0] = {".symtab", SHT_SYMTAB,
                 elf_symbol(0, 0, 0, 0, 0, false) + elf_symbol(1, STT_FUNC, 1, 0x40, 4, false), 2};
  sections[1] = {".strtab", SHT_STRTAB, strings};
  sections[0x10000 - 1].name = ".shstrtab";
  elf_image image = build_elf(sections, 0x10000);
  image.set(image.header_offset(0) + 32, 0x10050, 8);
  // 0x10100 lies beyond the last section, 0x1004f, and is 0x100 more than the real index 0x10000.
  // The read must still find the names, so the reader has to allow for an index that is too high
  // by that amount.
  image.set(image.header_offset(0) + 40, 0x10100, 4);
  object_read object;
  failure_log log;
  EXPECT_EQ(object.read("image", -1, &image.bytes, 0, record_failure, &log), 1)
      << (log.messages.empty() ? "" : log.messages[0]);
  EXPECT_EQ(object.found_symbols, 1);
}

// Damaged images: each fails with its message and keeps nothing.
TEST(ElfDamageTest, DamagedImagesAreReported) {
  struct damage {
    const char *what;
    void (*apply)(elf_image &);
    const char *message;
  };
  // Each case breaks one thing in a good image. Cutting .strtab to 2 bytes leaves f at offset 1
  // readable but puts o at 3 outside. A header table at UINT64_MAX - 70 has room for one 64-byte
  // header before the address wraps, so it tests the overflow check, while 1 << 20 is merely past
  // the end.
  std::vector<damage> cases{
      {"magic", [](elf_image &i) { i.bytes[1] = 'X'; }, "executable file is not ELF"},
      {"version", [](elf_image &i) { i.bytes[6] = 2; }, "executable file is unrecognized ELF version"},
      {"class", [](elf_image &i) { i.bytes[4] = 1; }, "executable file is unexpected ELF class"},
      {"byte order", [](elf_image &i) { i.bytes[5] = 3; }, "executable file has unknown endianness"},
      {"short", [](elf_image &i) { i.bytes.resize(40); }, "out of range for in-memory file"},
      {"section name", [](elf_image &i) { i.set(i.header_offset(2), 5000, 4); },
       "ELF section name out of range"},
      {"strtab link", [](elf_image &i) { i.set(i.header_offset(2) + 40, 99, 4); },
       "ELF symbol table strtab link out of range"},
      {"symbol name", [](elf_image &i) { i.set(i.header_offset(3) + 32, 2, 8); },
       "symbol string index out of range"},
      {"section offset", [](elf_image &i) { i.set(i.header_offset(2) + 24, 1u << 30, 8); },
       "out of range for in-memory file"},
      {"header table", [](elf_image &i) { i.set(40, UINT64_MAX - 70, 8); },
       "ELF section headers out of range"},
      {"header count", [](elf_image &i) { i.set(40, 1u << 20, 8); },
       "out of range for in-memory file"},
  };
  for (const damage &d : cases) {
    // Built afresh for each case, so that one damage cannot hide another.
    elf_image image = symbol_image(false);
    d.apply(image);
    object_read object;
    failure_log log;
    EXPECT_EQ(object.read("image", -1, &image.bytes, 0, record_failure, &log), 0) << d.what;
    ASSERT_EQ(log.messages.size(), 1u) << d.what;
    EXPECT_EQ(log.messages[0], d.message) << d.what;
    // An errnum of 0 marks a fault in the data, not a failed system call.
    EXPECT_EQ(log.errnums[0], 0) << d.what;
    EXPECT_EQ(object.context.symbol_data, nullptr) << d.what;
  }
}

TEST(ElfFileTest, SectionBeyondTheEndOfTheFileIsReported) {
  elf_image image = symbol_image(false);
  // Offset 32 of a section header is sh_size. The same kind of damage has a different message here
  // because the bytes come from a descriptor instead of memory.
  image.set(image.header_offset(2) + 32, 1u << 20, 8);  // the symbol table runs past the end
  TempDir dir;
  std::string path = dir.write("object", image.bytes);
  failure_log log;
  object_read object;
  int descriptor = stackwalk_open_file(path.c_str(), record_failure, &log, nullptr);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(object.read(path.c_str(), descriptor, nullptr, 0, record_failure, &log), 0);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "ELF section beyond end of file");
  // The descriptor was closed by the reader.
  EXPECT_EQ(close(descriptor), -1);
}

TEST(ElfSymbolsTest, LookupWithoutSymbolTables) {
  stackwalk_context context{};
  failure_log log;
  int frames = 0;
  auto count_frame = [](void *data, uint64_t, const char *, int, const char *) {
    ++*static_cast<int *>(data);
    return 0;
  };
  EXPECT_EQ(elf_nodebug_lookup(&context, 0x1000, count_frame, record_failure, &log), 0);
  // The first lookup ran with a null symbol_lookup, this one runs with the function that stands
  // for having no symbols. Both must report and return 0.
  context.symbol_lookup = elf_no_symbols;
  EXPECT_EQ(elf_nodebug_lookup(&context, 0x1000, count_frame, record_failure, &log), 0);
  EXPECT_EQ(frames, 0);
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[1], "no debug info in ELF executable");
  // The errnum -1 tells missing debug information apart from a real error, which carries 0 or an
  // errno value.
  EXPECT_EQ(log.errnums[1], -1);
  elf_no_symbols(&context, 0x1000, nullptr, record_failure, &log);
  EXPECT_EQ(log.messages.back(), "no symbol table in ELF executable");
}

class DebugLinkTest : public ::testing::Test {
 protected:
  TempDir dir;
  stackwalk_context context{};
  failure_log log;
  // Takes over the descriptor and closes it. Reads from offset 0 whatever the file position is,
  // and at most 63 bytes, enough for the short texts used here; an error or an empty file gives
  // "".
  std::string contents_of(int descriptor) {
    char buffer[64] = {};
    ssize_t got = pread(descriptor, buffer, sizeof buffer - 1, 0);
    close(descriptor);
    return got > 0 ? std::string(buffer, got) : "";
  }
};

TEST_F(DebugLinkTest, FollowsSymbolicLinksToTheObjectsDirectory) {
  ASSERT_TRUE(make_directories(dir.path() + "/opt/b") && make_directories(dir.path() + "/usr/bin"));
  dir.write("opt/b/prog", "program");
  dir.write("opt/b/x.debug", "beside the program");
  // The link's target is relative, so it has to be resolved against usr/bin, the link's own
  // directory. No x.debug exists there, only beside the real program.
  ASSERT_EQ(symlink("../../opt/b/prog", (dir.path() + "/usr/bin/prog").c_str()), 0);
  std::string object = dir.path() + "/usr/bin/prog";
  elf_opened_path opened{};
  int descriptor = elf_open_debuglink(&context, object.c_str(), "x.debug", 0, nullptr,
                                      record_failure, &log, &opened);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(contents_of(descriptor), "beside the program");
  // The path it was found by, beside the program the link resolves to.
  ASSERT_NE(opened.path, nullptr);
  EXPECT_EQ(std::string(opened.path), dir.path() + "/usr/bin/../../opt/b/x.debug");
  // The size counts the terminating NUL.
  EXPECT_EQ(opened.size, strlen(opened.path) + 1);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(DebugLinkTest, LooksInTheDebugSubdirectoryAndChecksTheCrc) {
  ASSERT_TRUE(make_directories(dir.path() + "/.debug"));
  dir.write("prog", "program");
  std::string text = "in the debug directory";
  dir.write(".debug/x.debug", text);
  std::string object = dir.path() + "/prog";
  // Taken over exactly the bytes written to the file, starting from 0, since the search compares
  // it with the file's contents.
  uint32_t crc = stackwalk_crc32(0, reinterpret_cast<const unsigned char *>(text.data()), text.size());
  elf_opened_path opened{};
  int descriptor = elf_open_debuglink(&context, object.c_str(), "x.debug", crc, nullptr,
                                      record_failure, &log, &opened);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(contents_of(descriptor), text);
  ASSERT_NE(opened.path, nullptr);
  EXPECT_EQ(std::string(opened.path), dir.path() + "/.debug/x.debug");
  // A file refused or missing leaves no path.
  for (auto [link, wanted] : {std::pair<const char *, uint32_t>{"x.debug", crc ^ 1},
                              {"missing.debug", 0}}) {
    // Zeroed for each try, so a path left by the earlier success cannot be mistaken for one from
    // this call. Flipping the lowest bit of the CRC guarantees a mismatch.
    elf_opened_path none{};
    EXPECT_EQ(elf_open_debuglink(&context, object.c_str(), link, wanted, nullptr, record_failure,
                                 &log, &none),
              -1);
    EXPECT_EQ(none.path, nullptr);
  }
  // A wrong CRC and a missing file both count as not found: the result is -1 and nothing is
  // reported.
  EXPECT_TRUE(log.messages.empty());
}

TEST(BuildIdTest, MissingDebugFileIsSilent) {
  stackwalk_context context{};
  failure_log log;
  const unsigned char id[] = {0xab, 0xcd, 0xef};
  elf_opened_path opened{};
  EXPECT_EQ(elf_open_by_build_id(&context, id, 3, nullptr, record_failure, &log, &opened), -1);
  // An empty id must be refused just as quietly, and the caller may pass null when it does not
  // want the path.
  EXPECT_EQ(elf_open_by_build_id(&context, id, 0, nullptr, record_failure, &log, nullptr), -1);
  EXPECT_EQ(opened.path, nullptr);
  EXPECT_TRUE(log.messages.empty());
}

}  // namespace
