// Include search over small header trees in a temporary directory: the
// quote and bracket chains, the caches, missing files and their
// diagnostics, once-only files, remap files and precompiled headers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "libprep/errors.h"
#include "libprep/directives.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/pch-list.h"
#include "libprep/reader-fixture.h"
#include "support/alloc.h"
#include "testlib/capture.h"
#include "testlib/test-files.h"

namespace {

// What BODY writes on standard error, sent to the captured standard output.
template <typename Body>
std::string capture_stderr(Body body) {
  return capture_stdout([&] {
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    body();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
  });
}

void set_mtime(const std::string &path, time_t when) {
  struct timeval times[2] = {{when, 0}, {when, 0}};
  utimes(path.c_str(), times);
}

class IncludeSearch : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    clear_pch_file_list();
    for (const char *sub : {"src", "q1", "q2", "b1", "b2"})
      mkdir((tmp.path() + "/" + sub).c_str(), 0755);
  }
  void TearDown() override {
    ReaderFixture::TearDown();
    clear_pch_file_list();
    for (include_dir *dir : dirs) {
      free(dir->name);
      delete dir;
    }
  }

  std::string at(const std::string &name) const { return tmp.path() + "/" + name; }
  void write(const std::string &name, const std::string &text) { tmp.write(name, text); }

  include_dir *client_dir(const std::string &name, uint8_t level = 0) {
    include_dir *dir = new include_dir();
    dir->name = checked_strdup(at(name).c_str());
    dir->system_level = level;
    dirs.push_back(dir);
    return dir;
  }

  // The chains q1 -> q2 -> b1 -> b2, the bracket chain starting at b1 (b1
  // and b2 are system directories), and src/main.c as the main file.
  void standard_chains() {
    include_dir *q1 = client_dir("q1"), *q2 = client_dir("q2");
    include_dir *b1 = client_dir("b1", 1), *b2 = client_dir("b2", 1);
    q1->next = q2;
    q2->next = b1;
    b1->next = b2;
    set_search_chains(reader, q1, b1, false);
    write("src/main.c", "int main;\n");
    reader->main_file = find_main_file(reader, &reader->no_search_path, at("src/main.c").c_str());
    ASSERT_NE(reader->main_file, nullptr);
  }

  source_file *find(const char *name, bool angle, int type = INCLUDE_PLAIN,
                    int kind = FIND_NORMAL) {
    include_dir *start = first_search_dir(reader, name, angle, type);
    if (!start) return nullptr;
    return find_file_record(reader, name, start, angle, kind, 0);
  }

  // Makes FILE the file of the current buffer.
  void inside(source_file *file) {
    push_text("");
    buffer.file = file;
  }

  TempDir tmp;
  std::vector<include_dir *> dirs;
};

TEST_F(IncludeSearch, ChainsFindTheFirstMatchFromTheirStart) {
  write("src/h.h", "");
  write("q1/h.h", "");
  write("q2/h.h", "");
  write("q2/q.h", "");
  write("b1/h.h", "");
  write("b2/b.h", "");
  standard_chains();
  struct {
    const char *name;
    bool angle;
    const char *found;
  } cases[] = {
      {"h.h", false, "src/h.h"},  // the source directory comes first
      {"h.h", true, "b1/h.h"},    // angle brackets start at the bracket chain
      {"q.h", false, "q2/q.h"},
      {"q.h", true, nullptr},  // the bracket chain does not see the quote directories
      {"b.h", false, "b2/b.h"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.angle ? " <>" : " \"\""));
    recorded_diagnostics().clear();
    source_file *file = find(c.name, c.angle);
    ASSERT_NE(file, nullptr);
    if (c.found) {
      EXPECT_EQ(file->open_errno, 0);
      EXPECT_EQ(std::string(file->path), at(c.found));
    } else {
      EXPECT_EQ(file->open_errno, ENOENT);
      EXPECT_EQ(messages(), std::vector<std::string>{"q.h: No such file or directory"});
      EXPECT_EQ(recorded_diagnostics()[0].level, DL_FATAL);
    }
  }
}

TEST_F(IncludeSearch, QuoteIgnoringSourceDirAndIncludeNext) {
  write("src/h.h", "");
  write("q1/h.h", "");
  write("b1/h.h", "");
  write("b2/h.h", "");
  standard_chains();
  reader->quote_ignores_source_dir = true;
  source_file *first = find("h.h", false);
  EXPECT_EQ(std::string(first->path), at("q1/h.h"));
  // #include_next from q1/h.h continues after q1; from b1/h.h after b1.
  inside(first);
  EXPECT_EQ(std::string(find("h.h", false, INCLUDE_NEXT)->path), at("b1/h.h"));
  buffer.file = find("h.h", true);
  EXPECT_EQ(std::string(find("h.h", true, INCLUDE_NEXT)->path), at("b2/h.h"));
  // A file named with a full path has no chain: #include_next is #include.
  buffer.file = reader->main_file;
  EXPECT_EQ(std::string(find("h.h", true, INCLUDE_NEXT)->path), at("b1/h.h"));
}

TEST_F(IncludeSearch, NoChainReportsNoIncludePath) {
  set_search_chains(reader, nullptr, nullptr, true);
  EXPECT_EQ(find("x.h", true), nullptr);
  EXPECT_FALSE(header_exists(reader, "x.h", false, INCLUDE_PLAIN));
  enter_default_include(reader, "x.h");
  EXPECT_EQ(messages(), std::vector<std::string>(3, "no include path in which to search for x.h"));
}

// A search without a start directory is a broken invariant of its caller:
// an internal error given through the diagnostic hook, after which the
// search has found nothing and the reader goes on (it aborted).
TEST_F(IncludeSearch, ANullStartDirectoryIsAnInternalErrorAndTheReaderGoesOn) {
  EXPECT_EQ(find_file_record(reader, "x.h", nullptr, false, FIND_NORMAL, 0), nullptr);
  // The main file searched for in a chain that was never set up.
  write("m.c", "int m;\n");
  reader->opts.main_file_search = 2;
  EXPECT_EQ(preproc_enter_main_file(reader, at("m.c").c_str(), false), nullptr);
  ASSERT_EQ(recorded_diagnostics().size(), 2u);
  for (const recorded_diagnostic &d : recorded_diagnostics()) {
    EXPECT_EQ(d.level, DL_ICE);
    EXPECT_EQ(d.message, "NULL directory in find_file");
  }
  // Searches with a directory still work.
  reader->opts.main_file_search = 0;
  EXPECT_NE(preproc_enter_main_file(reader, at("m.c").c_str(), false), nullptr);
  EXPECT_EQ(recorded_diagnostics().size(), 2u);
}

TEST_F(IncludeSearch, RepeatedSearchesHitTheFileHash) {
  // A header beyond both chain heads, in the bracket head, and in the
  // quote head.  The first search starts beside the main file; after the
  // header is gone from the disk it is still known from that start, from
  // beside a file in another directory (through the quote head) and, when
  // the bracket chain holds it, from the bracket head: every head the
  // first walk reached, the one that held the file included, recorded it.
  mkdir(at("q2/deep").c_str(), 0755);
  write("q2/deep/other.h", "");
  struct {
    const char *path;
    bool in_bracket_chain;
  } cases[] = {{"b2/s1.h", true}, {"b1/s2.h", true}, {"q1/s3.h", false}};
  for (const auto &c : cases) write(c.path, "");
  standard_chains();
  source_file *other = find("deep/other.h", false);
  ASSERT_EQ(other->open_errno, 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    const char *name = strchr(c.path, '/') + 1;
    source_file *quoted = find(name, false);
    ASSERT_EQ(quoted->open_errno, 0);
    close(quoted->fd);
    quoted->fd = -1;
    unlink(at(c.path).c_str());
    EXPECT_EQ(find(name, false), quoted);
    if (c.in_bracket_chain) EXPECT_EQ(find(name, true), quoted);
    inside(other);
    EXPECT_EQ(find(name, false), quoted);
    release_buffer();
  }
  EXPECT_TRUE(file_was_included(reader, "s1.h"));
  EXPECT_FALSE(file_was_included(reader, "t.h"));
}

TEST_F(IncludeSearch, MissingPathsAreNotOpenedAgain) {
  write("q2/n.h", "");
  standard_chains();
  source_file *found = find("n.h", true, INCLUDE_PLAIN);  // bracket chain: missing
  EXPECT_EQ(found->open_errno, ENOENT);
  EXPECT_TRUE(path_known_missing(reader, at("b1/n.h").c_str()));
  recorded_diagnostics().clear();
  // Made afterwards, b1/n.h stays unseen by a search from another start
  // that walks through b1.
  write("b1/n.h", "");
  include_dir *extra = client_dir("b1x");
  mkdir(at("b1x").c_str(), 0755);
  extra->next = dirs[2];  // b1
  source_file *again = find_file_record(reader, "n.h", extra, true, FIND_EXISTENCE, 0);
  EXPECT_EQ(again->open_errno, ENOENT);
  EXPECT_TRUE(messages().empty());
}

TEST_F(IncludeSearch, ADirectoryIsReportedAsMissing) {
  standard_chains();
  mkdir(at("q1/sub.h").c_str(), 0755);
  source_file *file = find("sub.h", false);
  EXPECT_EQ(file->open_errno, ENOENT);
  EXPECT_EQ(messages(), std::vector<std::string>{"sub.h: No such file or directory"});
}

TEST_F(IncludeSearch, MissingHeaderDiagnosticsFollowDependencyOptions) {
  struct {
    int dep_style;
    bool missing_files;
    bool missing_fatal;
    bool angle;
    int level;  // -1: no message
  } cases[] = {
      {0, false, false, false, DL_FATAL},
      {1, true, false, false, -1},          // becomes a dependency
      {1, true, true, false, DL_FATAL},     // a dependency, and still fatal
      {1, true, false, true, DL_WARNING},   // system headers are not wanted at style 1
      {2, true, false, true, -1},
      // Without missing files a header whose dependency is wanted cannot
      // be left out of the rule: fatal.  Only one not wanted is a warning.
      {1, false, false, false, DL_FATAL},
      {2, false, false, true, DL_FATAL},
      {1, false, false, true, DL_WARNING},
  };
  standard_chains();
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(n);
    reader->opts.dep_style = c.dep_style;
    reader->opts.dep_missing_files = c.missing_files;
    reader->opts.dep_missing_fatal = c.missing_fatal;
    recorded_diagnostics().clear();
    std::string name = "missing" + std::to_string(n++) + ".h";
    find(name.c_str(), c.angle);
    if (c.level < 0) {
      EXPECT_TRUE(messages().empty());
    } else {
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(recorded_diagnostics()[0].level, c.level);
      EXPECT_EQ(messages()[0], name + ": No such file or directory");
    }
  }
}

TEST_F(IncludeSearch, ExistenceQueries) {
  standard_chains();
  write("q1/here.h", "");
  symlink(at("q1/loop1.h").c_str(), at("q1/loop2.h").c_str());
  symlink(at("q1/loop2.h").c_str(), at("q1/loop1.h").c_str());
  EXPECT_TRUE(header_exists(reader, "here.h", false, INCLUDE_PLAIN));
  EXPECT_FALSE(header_exists(reader, "nowhere.h", true, INCLUDE_PLAIN));
  // A file that is there but cannot be opened exists, without a message.
  EXPECT_TRUE(header_exists(reader, "loop1.h", false, INCLUDE_PLAIN));
  EXPECT_TRUE(messages().empty());
  // A normal search reports it.
  source_file *loop = find("loop2.h", false);
  EXPECT_EQ(loop->open_errno, ELOOP);
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(IncludeSearch, MissingPreIncludeIsSilentAndForgotten) {
  standard_chains();
  enter_default_include(reader, "absent.h");
  EXPECT_TRUE(messages().empty());
  write("b2/absent.h", "");
  // Nothing was cached for the missing pre-include.
  source_file *file = find("absent.h", true);
  EXPECT_EQ(file->open_errno, 0);
}

TEST_F(IncludeSearch, EnteringCountsAndGuards) {
  write("q1/a.h", "a\n");
  standard_chains();
  source_file *file = find("a.h", false);
  EXPECT_TRUE(enter_file_buffer(reader, file, INCLUDE_PLAIN, 0));
  EXPECT_EQ(file->times_entered, 1);
  EXPECT_TRUE(reader->guard.valid);
  EXPECT_EQ(file->flags & SOURCE_FILE_UNIT_STATE, SOURCE_FILE_ORDINARY);
  // The file is left with a guard macro detected; once that macro is
  // defined the file is not entered again.
  ident_node *guard = lookup_identifier(reader, reinterpret_cast<const unsigned char *>("A_H"), 3);
  reader->guard.guard_macro = guard;
  pop_input_buffer(reader);
  EXPECT_EQ(file->guard_macro, guard);
  EXPECT_EQ(file->buffer, nullptr);
  EXPECT_FALSE(reader->guard.valid);
  EXPECT_TRUE(enter_file_buffer(reader, file, INCLUDE_PLAIN, 0));
  ident_set_kind(guard, IDENT_MACRO);
  EXPECT_FALSE(enter_file_buffer(reader, file, INCLUDE_PLAIN, 0));
  ident_set_kind(guard, IDENT_VOID);
}

TEST_F(IncludeSearch, OnceOnlyFilesAndTheirCopies) {
  write("q1/once.h", "#pragma once\nint x;\n");
  write("q1/copy.h", "#pragma once\nint x;\n");
  write("q1/other.h", "#pragma once\nint y;\n");
  write("q1/plain.h", "int z;\n");
  write("q1/plain2.h", "int z;\n");
  for (const char *name : {"q1/once.h", "q1/copy.h", "q1/other.h", "q1/plain.h", "q1/plain2.h"})
    set_mtime(at(name), 1000000);
  standard_chains();
  source_file *once = find("once.h", false);
  ASSERT_TRUE(enter_file_buffer(reader, once, INCLUDE_PLAIN, 0));
  mark_once_only(reader, once);
  EXPECT_FALSE(enter_file_buffer(reader, once, INCLUDE_PLAIN, 0));
  // Another path with the same text and time is the same header.
  EXPECT_FALSE(enter_file_buffer(reader, find("copy.h", false), INCLUDE_PLAIN, 0));
  EXPECT_TRUE(enter_file_buffer(reader, find("other.h", false), INCLUDE_PLAIN, 0));
  // #import: entered once, then never, and copies of any file are skipped.
  source_file *plain = find("plain.h", false);
  EXPECT_TRUE(enter_file_buffer(reader, plain, INCLUDE_IMPORT, 0));
  EXPECT_FALSE(enter_file_buffer(reader, plain, INCLUDE_IMPORT, 0));
  EXPECT_FALSE(enter_file_buffer(reader, find("plain2.h", false), INCLUDE_IMPORT, 0));
}

TEST_F(IncludeSearch, GuardReportListsUnguardedFilesOnce) {
  write("q1/z.h", "");
  write("q1/a.h", "");
  write("q1/once.h", "");
  write("q1/guarded.h", "");
  write("q1/twice.h", "");
  standard_chains();
  for (const char *name : {"z.h", "a.h", "once.h", "guarded.h", "twice.h"})
    enter_file_buffer(reader, find(name, false), INCLUDE_PLAIN, 0);
  enter_file_buffer(reader, find("twice.h", false), INCLUDE_PLAIN, 0);
  mark_once_only(reader, find("once.h", false));
  find("guarded.h", false)->guard_macro =
      lookup_identifier(reader, reinterpret_cast<const unsigned char *>("G"), 1);
  enter_file_buffer(reader, reader->main_file, INCLUDE_MAIN_FILE, 0);
  std::string report = capture_stderr([&] { print_guard_report(reader); });
  EXPECT_EQ(report, "Multiple include guards may be useful for:\n" + at("q1/a.h") + "\n" +
                        at("q1/z.h") + "\n");
}

TEST_F(IncludeSearch, NothingToReportPrintsNothing) {
  standard_chains();
  EXPECT_EQ(capture_stderr([&] { print_guard_report(reader); }), "");
}

TEST_F(IncludeSearch, RemapFilesMapNames) {
  write("q1/header.vorn", "a.h sub/b.h\n  c.h /abs/c.h trailing words\n\nd.h\nsub/e.h f.h");
  mkdir(at("q1/sub").c_str(), 0755);
  write("q1/sub/b.h", "");
  write("q1/sub/header.vorn", "g.h real-g.h\n");
  write("q1/sub/real-g.h", "");
  standard_chains();
  reader->opts.use_remap_files = true;
  reader->quote_ignores_source_dir = true;
  struct {
    const char *name;
    std::string path;
  } cases[] = {
      {"a.h", at("q1/sub/b.h")},
      {"c.h", "/abs/c.h"},
      {"d.h", at("q1/")},
      {"sub/e.h", at("q1/f.h")},
      {"sub/g.h", at("q1/sub/real-g.h")},  // through the subdirectory's own file
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    source_file *file = find(c.name, false);
    // The mapped path is opened, or, missing, entered in the negative table.
    if (file->open_errno == 0)
      EXPECT_EQ(std::string(file->path), c.path);
    else
      EXPECT_TRUE(path_known_missing(reader, c.path.c_str()));
  }
  EXPECT_EQ(std::string(find_remap_path(dirs[0]->remap_pairs, "d.h")), at("q1/"));
  EXPECT_EQ(std::string(find_remap_path(dirs[0]->remap_pairs, "c.h")), "/abs/c.h");
  // A directory without a remap file gets an empty map.
  find("nothing.h", false);
  ASSERT_NE(dirs[1]->remap_pairs, nullptr);
  EXPECT_EQ(dirs[1]->remap_pairs[0].key, nullptr);
}

TEST_F(IncludeSearch, ChainOfReaderMadeDirectoriesIsFreedOnce) {
  // Directories made by the reader belong to its directory hash; passed to
  // set_search_chains, with remap pairs loaded, destroying the reader must
  // free each record and its pairs once.
  write("q1/header.vorn", "a.h b.h\n");
  write("q1/b.h", "");
  EXPECT_EXIT(
      {
        include_dir *q1 = make_include_dir(reader, checked_strdup(at("q1").c_str()), 0);
        include_dir *q2 = make_include_dir(reader, checked_strdup(at("q2").c_str()), 0);
        q1->next = q2;
        q2->next = nullptr;
        set_search_chains(reader, q1, q2, true);
        reader->opts.use_remap_files = true;
        source_file *file = find("a.h", false);
        find("missing.h", false);
        bool remapped = file && file->open_errno == 0 && q1->remap_pairs && q2->remap_pairs;
        release_buffer();
        preproc_reader_destroy(reader);
        // Past the destruction under test: the fixture's other records are
        // not for the leak check.
        _exit(remapped ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// A precompiled-header check that accepts files whose text starts with
// "good".
int check_pch(preproc_reader *, const char *, int fd) {
  char head[4] = {};
  return pread(fd, head, 4, 0) == 4 && memcmp(head, "good", 4) == 0;
}

std::vector<std::string> &pch_reads() {
  static std::vector<std::string> list;
  return list;
}

void read_pch(preproc_reader *, const char *name, int fd, const char *) {
  pch_reads().push_back(name);
  close(fd);
}

TEST_F(IncludeSearch, PrecompiledHeaderCandidates) {
  write("q1/p.h", "int p;\n");
  mkdir(at("q1/p.h.vch").c_str(), 0755);
  write("q1/p.h.vch/bad", "bad!");
  write("q1/p.h.vch/good", "good");
  standard_chains();
  reader->cb.on_check_pch = check_pch;
  reader->cb.on_read_pch = read_pch;
  reader->opts.list_included_names = true;
  set.depth = 3;
  pch_reads().clear();
  source_file *file = nullptr;
  std::string listed = capture_stderr([&] { file = find("p.h", false); });
  ASSERT_NE(file->pch_name, nullptr);
  EXPECT_EQ(std::string(file->pch_name), at("q1/p.h.vch/good"));
  EXPECT_NE(listed.find("..! " + at("q1/p.h.vch/good") + "\n"), std::string::npos) << listed;
  // The precompiled header is read instead of the header.
  EXPECT_FALSE(enter_file_buffer(reader, file, INCLUDE_PLAIN, 0));
  EXPECT_EQ(pch_reads(), std::vector<std::string>{at("q1/p.h.vch/good")});
  EXPECT_EQ(file->pch_name, nullptr);

  // Once another header was found, candidates are no longer looked for.
  write("q1/later.h", "");
  write("q1/later.h.vch", "good");
  EXPECT_EQ(find("later.h", false)->pch_name, nullptr);
}

TEST_F(IncludeSearch, InvalidCandidatesAreReported) {
  write("q1/bad.h.vch", "nope");
  standard_chains();
  reader->cb.on_check_pch = check_pch;
  reader->opts.list_included_names = true;
  std::string listed;
  listed = capture_stderr([&] { find("bad.h", false); });
  EXPECT_EQ(listed, "x " + at("q1/bad.h.vch") + "\n");
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "one or more PCH files were found, but they were invalid",
                            "use -Winvalid-pch for more information",
                            "bad.h: No such file or directory"}));
}

TEST_F(IncludeSearch, PchFileListRoundTrip) {
  // No entered file: only the header.
  std::string empty = capture([&](FILE *stream) { EXPECT_TRUE(write_pch_file_list(reader, stream)); });
  EXPECT_EQ(empty, std::string(16, '\0'));

  write("q1/once.h", "once\n");
  write("q1/plain.h", "plain\n");
  standard_chains();
  source_file *once = find("once.h", false);
  source_file *plain = find("plain.h", false);
  enter_file_buffer(reader, once, INCLUDE_PLAIN, 0);
  mark_once_only(reader, once);
  enter_file_buffer(reader, plain, INCLUDE_PLAIN, 0);
  // plain.h's buffer is given up, so it is digested from the file.
  pop_input_buffer(reader);
  std::string saved = capture([&](FILE *stream) { EXPECT_TRUE(write_pch_file_list(reader, stream)); });
  ASSERT_EQ(saved.size(), 16u + 32 * 2);
  EXPECT_EQ(saved[0], 2);
  EXPECT_EQ(saved[8], 1);

  // A new run with that list: the same texts elsewhere are skipped by a
  // plain #include only when the entry is once-only, by #import always.
  FILE *in = fmemopen(saved.data(), saved.size(), "rb");
  EXPECT_TRUE(read_pch_file_list(reader, in));
  fclose(in);
  write("q2/once-copy.h", "once\n");
  write("q2/plain-copy.h", "plain\n");
  write("q2/plain-copy2.h", "plain\n");
  write("q2/new.h", "new\n");
  struct {
    const char *name;
    int type;
    bool entered;
  } cases[] = {
      {"once-copy.h", INCLUDE_PLAIN, false},
      {"plain-copy.h", INCLUDE_PLAIN, true},
      {"plain-copy2.h", INCLUDE_IMPORT, false},
      {"new.h", INCLUDE_PLAIN, true},
  };
  reader->seen_once_only = false;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enter_file_buffer(reader, find(c.name, false), c.type, 0), c.entered);
  }
}

TEST_F(IncludeSearch, ShortPchListIsRefused) {
  unsigned char data[16 + 32] = {3};  // three entries announced, one present
  FILE *in = fmemopen(data, sizeof data, "rb");
  EXPECT_FALSE(read_pch_file_list(reader, in));
  fclose(in);
  ASSERT_NE(current_pch_file_list(), nullptr);
  EXPECT_EQ(current_pch_file_list()->count, 1u);
  // A damaged count does not make the reader ask for the memory it names.
  data[7] = 0x10;
  in = fmemopen(data, sizeof data, "rb");
  EXPECT_FALSE(read_pch_file_list(reader, in));
  fclose(in);
  EXPECT_EQ(current_pch_file_list()->count, 1u);
  FILE *tiny = fmemopen(data, 8, "rb");
  EXPECT_FALSE(read_pch_file_list(reader, tiny));
  fclose(tiny);
}

TEST_F(IncludeSearch, FileDatesAndLinemarkerRecords) {
  write("q1/old.h", "");
  write("q1/new.h", "");
  set_mtime(at("q1/old.h"), 1000);
  set_mtime(at("q1/new.h"), 3000000000);
  set_mtime(at("src/main.c"), 2000000);
  standard_chains();
  set_mtime(at("src/main.c"), 2000000);
  inside(reader->main_file);
  reader->main_file->file_status.st_mtime = 2000000;
  EXPECT_EQ(file_date_compare(reader, "old.h", false), 0);
  EXPECT_EQ(file_date_compare(reader, "new.h", false), 1);
  EXPECT_EQ(file_date_compare(reader, "none.h", false), -1);
  // A linemarker's file is recorded without being looked for.
  recorded_diagnostics().clear();
  record_linemarker_include(reader, "nowhere/x.h");
  EXPECT_TRUE(messages().empty());
}

char *translate_to_unit(preproc_reader *, linemap_set *, location_t, const char *path) {
  return strstr(path, "unit") ? checked_strdup("import unit;") : nullptr;
}

TEST_F(IncludeSearch, HeaderUnitsAreImportedOnce) {
  write("q1/unit.h", "int u;\n");
  write("q1/plain.h", "int p;\n");
  standard_chains();
  reader->cb.on_translate_include = translate_to_unit;
  source_file *unit = find("unit.h", false);
  EXPECT_TRUE(enter_file_buffer(reader, unit, INCLUDE_PLAIN, 0));
  EXPECT_EQ(unit->flags & SOURCE_FILE_UNIT_STATE, SOURCE_FILE_HEADER_UNIT);
  EXPECT_EQ(unit->times_entered, 0);  // its text is never read
  EXPECT_FALSE(enter_file_buffer(reader, unit, INCLUDE_PLAIN, 0));
  source_file *plain = find("plain.h", false);
  EXPECT_TRUE(enter_file_buffer(reader, plain, INCLUDE_PLAIN, 0));
  EXPECT_EQ(plain->flags & SOURCE_FILE_UNIT_STATE, SOURCE_FILE_ORDINARY);
  // A claimed header becomes a header unit without being entered.
  write("q1/claimed.h", "");
  const char *path = find_and_claim_header(reader, "claimed.h", false, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), at("q1/claimed.h"));
  EXPECT_FALSE(enter_file_buffer(reader, find("claimed.h", false), INCLUDE_PLAIN, 0));
}

TEST_F(IncludeSearch, SystemHeaderLevels) {
  write("b1/main.h", "");
  standard_chains();
  source_file *main = find_file_record(reader, at("b1/main.h").c_str(), &reader->no_search_path,
                                       false, FIND_NORMAL, 0);
  reader->main_file = main;
  inside(main);
  retrofit_main_file_dir(reader);
  EXPECT_EQ(main->dir, dirs[2]);  // b1, a system directory
  EXPECT_EQ(buffer.sysp, 1);
  EXPECT_TRUE(reader->guard.valid);
  struct {
    bool system;
    bool c_linkage;
    int level;
  } cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 1}, {true, true, 2}};
  for (const auto &c : cases) {
    set_system_header_level(reader, c.system, c.c_linkage);
    EXPECT_EQ(buffer.sysp, c.level);
  }
}

TEST_F(IncludeSearch, ExistenceQueriesLeaveNoDescriptorOpen) {
  write("q1/e.h", "int e;\n");
  standard_chains();
  EXPECT_TRUE(header_exists(reader, "e.h", false, INCLUDE_PLAIN));
  source_file *file = find("e.h", false);
  EXPECT_EQ(file->fd, -1);
  // Included afterwards, it is opened again and read.
  EXPECT_TRUE(enter_file_buffer(reader, file, INCLUDE_PLAIN, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file->buffer), 7), "int e;\n");
}

TEST_F(IncludeSearch, QuotedIncludesStartBesideTheIncludingFile) {
  mkdir(at("q2/deep").c_str(), 0755);
  write("q2/deep/outer.h", "");
  write("q2/deep/inner.h", "");
  write("q1/inner.h", "");
  standard_chains();
  source_file *outer = find("deep/outer.h", false);
  ASSERT_EQ(std::string(outer->path), at("q2/deep/outer.h"));
  inside(outer);
  EXPECT_EQ(std::string(find("inner.h", false)->path), at("q2/deep/inner.h"));
  // Angle brackets do not look beside the file.
  EXPECT_EQ(find("inner.h", true)->open_errno, ENOENT);
}

TEST_F(IncludeSearch, BracketChainOutsideTheQuoteChainIsNotUsed) {
  write("q1/x.h", "");
  include_dir *q1 = client_dir("q1"), *b1 = client_dir("b1");
  set_search_chains(reader, q1, b1, true);
  EXPECT_EQ(reader->bracket_include, q1);
  source_file *file = find("x.h", true);
  EXPECT_EQ(std::string(file->path), at("q1/x.h"));
}

TEST_F(IncludeSearch, SystemPathsAreCanonicalisedWhenShorter) {
  write("b1/c.h", "");
  for (bool canonical : {false, true}) {
    SCOPED_TRACE(canonical);
    reset_file_tables(reader);
    include_dir *roundabout = client_dir("b2/../b1", 1);
    set_search_chains(reader, roundabout, roundabout, true);
    reader->opts.canonicalise_system_paths = canonical;
    EXPECT_EQ(std::string(find("c.h", true)->path), canonical ? at("b1/c.h") : at("b2/../b1/c.h"));
  }
}

const char *supply_missing(preproc_reader *, const char *header, include_dir **) {
  static std::string path;
  path = std::string(getenv("VORN_TEST_SUPPLY_DIR")) + "/" + header;
  return path.c_str();
}

TEST_F(IncludeSearch, MissingHeaderHookSuppliesAPath) {
  mkdir(at("other").c_str(), 0755);
  write("other/supplied.h", "");
  setenv("VORN_TEST_SUPPLY_DIR", at("other").c_str(), 1);
  standard_chains();
  reader->cb.on_missing_header = supply_missing;
  source_file *file = find("supplied.h", false);
  EXPECT_EQ(std::string(file->path), at("other/supplied.h"));
  EXPECT_TRUE(messages().empty());
  // Not cached: the next search asks again (and the hook's file is new).
  EXPECT_NE(find("supplied.h", false), file);
  // A path that does not open leaves the header missing.
  find("unsupplied.h", false);
  EXPECT_EQ(messages(), std::vector<std::string>{"unsupplied.h: No such file or directory"});
  unsetenv("VORN_TEST_SUPPLY_DIR");
}

TEST_F(IncludeSearch, EnterIncludeSearchesAndEnters) {
  write("q1/e.h", "int e;\n");
  standard_chains();
  EXPECT_TRUE(enter_include(reader, "e.h", false, INCLUDE_PLAIN, 0));
  // The header's text is now the current buffer.
  ASSERT_NE(reader->buffer, nullptr);
  ASSERT_NE(reader->buffer->file, nullptr);
  EXPECT_EQ(std::string(reader->buffer->file->path), at("q1/e.h"));
  EXPECT_EQ(reader->buffer->file->times_entered, 1);
  pop_input_buffer(reader);
  EXPECT_FALSE(enter_include(reader, "gone.h", true, INCLUDE_PLAIN, 0));
  EXPECT_EQ(messages(), std::vector<std::string>{"gone.h: No such file or directory"});
  recorded_diagnostics().clear();
  EXPECT_FALSE(enter_include(reader, "gone2.h", true, INCLUDE_DEFAULT, 0));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
