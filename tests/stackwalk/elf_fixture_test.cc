// Reading shared objects compiled at build time with debugging information
// in several forms: every form must give the same functions, files, lines
// and inlined frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "stackwalk/elf-builder.h"
#include "stackwalk/elf.h"
#include "stackwalk/fixture-skip.h"
#include "stackwalk/test-callbacks.h"

namespace {

// Reads compiled fixtures through object_read and checks what the lookups report for one known
// function. The parameterized test repeats the same checks for every form of debugging
// information, while the last test covers an object that has symbols only. Both open the file,
// read it into a context and only then search the symbol tables or look up addresses, since these
// depend on what the read stored. Failures and frames are gathered in one log per test.
bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Nonzero so that the check on the caller's address shows that symbol addresses are moved by the
// base.
const uint64_t load_address = 0x7f0000000000;

class FixtureTest : public ::testing::TestWithParam<const char *> {
 protected:
  object_read object;
  // An alias into object, which has to be declared first because members are initialized in
  // declaration order.
  stackwalk_context &context = object.context;
  lookup_log log;

  // Gives 0 when the file cannot be opened, so callers need only compare with 1. The descriptor is
  // not closed here: the read consumes it, as the descriptor count in the debug files test
  // confirms.
  int read(const std::string &path) {
    int descriptor = stackwalk_open_file(path.c_str(), record_lookup_failure, &log, nullptr);
    if (descriptor < 0) return 0;
    return object.read(path.c_str(), descriptor, nullptr, load_address, record_lookup_failure, &log);
  }

  // Walks the whole chain of tables, since the context may hold more than one. The name must match
  // exactly in its mangled form, and the result points into the table, not to a copy.
  const symbol_entry *symbol(const char *name) {
    for (auto *table = static_cast<elf_symbol_table *>(context.symbol_data); table;
         table = table->next)
      for (size_t i = 0; i < table->count; i++)
        if (strcmp(table->symbols[i].name, name) == 0) return &table->symbols[i];
    return nullptr;
  }
};

TEST_P(FixtureTest, InlinedCallHasBothFrames) {
  std::string path = std::string(STACKWALK_FIXTURES) + "/" + GetParam();
  if (access(path.c_str(), R_OK) != 0) STOP_FOR_MISSING_FIXTURE(path << " was not built");
  ASSERT_EQ(read(path), 1) << (log.failures.messages.empty() ? "" : log.failures.messages[0]);
  EXPECT_EQ(object.found_symbols, 1);
  ASSERT_EQ(object.found_dwarf, 1);
  EXPECT_EQ(object.lookup, dwarf_lookup);
  const symbol_entry *caller = symbol("_Z14fixture_calleri");
  ASSERT_NE(caller, nullptr);
  EXPECT_GE(caller->address, load_address);

  int inlined_line = marker_line(STACKWALK_FIXTURE_SOURCE, "FIXTURE_INLINED_LINE");
  int caller_line = marker_line(STACKWALK_FIXTURE_SOURCE, "FIXTURE_CALLER_LINE");
  bool saw_inlined = false;
  // Tries every byte of the function, not only instruction starts, so a gap in the address ranges
  // or line table shows up as a failure.
  for (uint64_t pc = caller->address; pc < caller->address + caller->size; pc++) {
    // Frames left from the previous address would spoil the size test below, which tells one frame
    // from two.
    log.frames.clear();
    dwarf_lookup(&context, pc, record_frame, record_lookup_failure, &log);
    ASSERT_FALSE(log.frames.empty());
    const frame_record &outer = log.frames.back();
    EXPECT_NE(outer.function.find("fixture_caller"), std::string::npos) << outer.function;
    EXPECT_TRUE(ends_with(outer.file, "fixture.cc")) << outer.file;
    // The suffix check alone would accept a bare "fixture.cc"; this one demands an absolute path,
    // so the compilation directory must have been joined on.
    EXPECT_EQ(outer.file.compare(0, 1, "/"), 0) << outer.file;
    // Frames come innermost first: index 0 is the inlined function and the last is the real
    // caller, whose line is then that of the call. Where there is a single frame, its line is not
    // checked.
    if (log.frames.size() == 2) {
      saw_inlined = true;
      EXPECT_NE(log.frames[0].function.find("fixture_inlined"), std::string::npos);
      EXPECT_EQ(log.frames[0].line, inlined_line);
      EXPECT_EQ(outer.line, caller_line);
    }
  }
  // Without this the loop would also pass if no address ever gave two frames.
  EXPECT_TRUE(saw_inlined);
  EXPECT_TRUE(log.failures.messages.empty())
      << (log.failures.messages.empty() ? "" : log.failures.messages[0]);
}

INSTANTIATE_TEST_SUITE_P(Forms, FixtureTest,
                         ::testing::Values("fixture-dwarf4.so", "fixture-relative.so",
                                           "fixture-zlib.so",
                                           "fixture-dwarf64.so", "fixture-linked.so",
                                           "fixture-embedded.so", "fixture-build-id-beside.so",
                                           "fixture-build-id-subdir.so",
                                           "fixture-embedded-blocks.so",
                                           "fixture-embedded-sha256.so"));

TEST(FixtureSymbolsTest, StrippedObjectNamesFunctionsFromSymbols) {
  std::string path = std::string(STACKWALK_FIXTURES) + "/fixture-linked.so";
  if (access(path.c_str(), R_OK) != 0) STOP_FOR_MISSING_FIXTURE(path << " was not built");
  // Away from its debug file, the stripped object has symbols only.
  char directory[] = "/tmp/stackwalk-fixture-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so the path has to be a writable array
  // and not a pointer to a literal.
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string copy = std::string(directory) + "/fixture-linked.so";
  {
    // The enclosing block closes both streams, which flushes the copy to disk before it is opened
    // for reading.
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  object_read object;
  stackwalk_context &context = object.context;
  lookup_log log;
  int descriptor = stackwalk_open_file(copy.c_str(), record_lookup_failure, &log, nullptr);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(object.read(copy.c_str(), descriptor, nullptr, 0, record_lookup_failure, &log), 1);
  // Cleaning up here, ahead of the remaining assertions, means a failure in one of those leaves
  // nothing behind. The file goes first because rmdir removes only empty directories.
  unlink(copy.c_str());
  rmdir(directory);
  EXPECT_EQ(object.found_symbols, 1);
  EXPECT_EQ(object.found_dwarf, 0);
  // The context starts out zeroed and this test calls the lookup directly, so it installs the
  // symbol lookup itself.
  context.symbol_lookup = elf_lookup_symbol;
  auto *table = static_cast<elf_symbol_table *>(context.symbol_data);
  ASSERT_NE(table, nullptr);
  const symbol_entry *caller = nullptr;
  for (size_t i = 0; i < table->count; i++)
    if (strcmp(table->symbols[i].name, "_Z14fixture_calleri") == 0) caller = &table->symbols[i];
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(elf_nodebug_lookup(&context, caller->address + 1, record_frame, record_lookup_failure, &log), 0);
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0].function, "_Z14fixture_calleri");
  EXPECT_EQ(log.frames[0].file, "");
  EXPECT_EQ(log.frames[0].line, 0);
}

}  // namespace
