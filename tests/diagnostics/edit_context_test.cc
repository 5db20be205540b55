/*
 * Tests a splay tree and the edit session that turns fix-it hints into edited text and diffs. The
 * tree tests compare the exact shape below the root, since lookups and insertions rearrange it.
 * The session tests write real source files, make locations for them in a line table and apply
 * hints whose columns refer to the unedited line. A hint passes from the session to a file record
 * and then to a line record. Hints added through edit_session_add_fixits invalidate the whole
 * session on failure, while a direct apply just returns false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit-context.h"
#include "testlib/input-fixture.h"
#include "input.h"
#include "libprep/line-map-annotated.h"

namespace {

// Splay trees.

std::vector<uintptr_t> deleted_keys;
// The tree's destructor callbacks receive a key or a value and no context pointer, so they can
// report only through globals.
std::vector<uintptr_t> deleted_values;

void note_key(uintptr_t key) { deleted_keys.push_back(key); }
void note_value(uintptr_t value) { deleted_values.push_back(value); }

// The tree as KEY(LEFT,RIGHT), a leaf as its key, an empty child as "-".
std::string shape(const splay_node *node) {
  if (!node) return "-";
  std::string key = std::to_string(node->key);
  // A node with one child falls through to the long form, where "-" shows which side is empty:
  // "2(1,-)" differs from "2(-,1)".
  if (!node->left && !node->right) return key;
  return key + "(" + shape(node->left) + "," + shape(node->right) + ")";
}

class SplayTree : public testing::Test {
 protected:
  // The two lists are global and still hold what the previous test's TearDown recorded, so they
  // are emptied before the new tree is set up.
  void SetUp() override {
    deleted_keys.clear();
    deleted_values.clear();
    splay_tree_init(&tree, splay_compare_ints, note_key, note_value);
  }
  void TearDown() override { splay_tree_destroy(&tree); }

  // A rotation that broke the key order would show here, whatever shape the tree has.
  std::vector<uintptr_t> in_order() {
    std::vector<uintptr_t> keys;
    for (splay_node *node = splay_tree_first(&tree); node; node = splay_tree_next(node))
      keys.push_back(node->key);
    return keys;
  }

  splay_tree tree;
};

TEST_F(SplayTree, InsertionMakesTheNewNodeTheRoot) {
  for (uintptr_t key = 1; key <= 7; ++key) splay_tree_insert(&tree, key, key * 10);
  // Each key sorts after the old root, which becomes its left child.
  EXPECT_EQ(shape(tree.root), "7(6(5(4(3(2(1,-),-),-),-),-),-)");
  // A new key first splays the last node of its search path, then takes
  // the root with that node on its side.
  splay_tree_insert(&tree, 0, 0);
  // The search for 0 runs down to 1. Three double rotations bring 1 to the root as
  // 1(-,6(4(2(-,3),5),7)), and since 0 is smaller, it takes the root with 1 as its right child.
  EXPECT_EQ(shape(tree.root), "0(-,1(-,6(4(2(-,3),5),7)))");
}

TEST_F(SplayTree, LookupSplaysWithZigZigAndZigZagSteps) {
  for (uintptr_t key = 1; key <= 7; ++key) splay_tree_insert(&tree, key, key * 10);
  splay_node *found = splay_tree_lookup(&tree, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, 10u);
  // Three zig-zig steps halve the depth of the path.
  EXPECT_EQ(shape(tree.root), "1(-,6(4(2(-,3),5),7))");
  // The path is 1, 6, 4, 2, 3. The first step lifts 3 over 2 and 4, with 2 on its left and 4 on
  // its right; the second lifts it over 6 and 1 in the same way.
  ASSERT_NE(splay_tree_lookup(&tree, 3), nullptr);
  // Two zig-zag steps.
  EXPECT_EQ(shape(tree.root), "3(1(-,2),6(4(-,5),7))");
  // A missing key brings the last node of its search path up (one zig).
  EXPECT_EQ(splay_tree_lookup(&tree, 0), nullptr);
  EXPECT_EQ(shape(tree.root), "1(-,3(2,6(4(-,5),7)))");
  // The rotations relink nodes without losing or freeing one: the order is complete and no
  // destructor has run.
  EXPECT_EQ(in_order(), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(deleted_values.empty());
}

TEST_F(SplayTree, ReplacingAValueRunsTheValueDestructor) {
  splay_tree_insert(&tree, 5, 50);
  splay_tree_insert(&tree, 3, 30);
  // An equal key does not add a node. The old value 50 goes to the value destructor, the key
  // destructor stays silent, and the node with the new value becomes the root.
  splay_node *node = splay_tree_insert(&tree, 5, 51);
  EXPECT_EQ(tree.root, node);
  EXPECT_EQ(node->value, 51u);
  EXPECT_EQ(deleted_values, (std::vector<uintptr_t>{50}));
  EXPECT_TRUE(deleted_keys.empty());
  EXPECT_EQ(in_order(), (std::vector<uintptr_t>{3, 5}));
}

TEST_F(SplayTree, DestroyRunsBothDestructorsOnEveryNode) {
  for (uintptr_t key : {4, 2, 6, 1, 3, 5, 7}) splay_tree_insert(&tree, key, key + 100);
  // TearDown destroys the same tree again, so this call has to leave an empty root that a second
  // one can handle.
  splay_tree_destroy(&tree);
  EXPECT_EQ(tree.root, nullptr);
  std::vector<uintptr_t> keys = deleted_keys, values = deleted_values;
  // The order in which nodes are destroyed is not being tested, so both lists are sorted before
  // the comparison.
  std::sort(keys.begin(), keys.end());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(keys, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(values, (std::vector<uintptr_t>{101, 102, 103, 104, 105, 106, 107}));
}

TEST(SplayTreeStrings, OrdersFileNamesWithStrcmp) {
  splay_tree tree;
  // Keys are pointers stored as integers, but they are compared by the text they point to. The
  // literals need no cleanup, so both destructors are null.
  splay_tree_init(&tree, splay_compare_strings, nullptr, nullptr);
  const char *names[] = {"b.c", "a.h", "a.c", "c"};
  for (const char *name : names) splay_tree_insert(&tree, reinterpret_cast<splay_key>(name), 0);
  std::string joined;
  for (splay_node *node = splay_tree_first(&tree); node; node = splay_tree_next(node))
    joined += std::string(reinterpret_cast<const char *>(node->key)) + " ";
  EXPECT_EQ(joined, "a.c a.h b.c c ");
  std::string probe = "a.h";  // another pointer to equal text
  EXPECT_NE(splay_tree_lookup(&tree, reinterpret_cast<splay_key>(probe.c_str())), nullptr);
  splay_tree_destroy(&tree);
}

// The edit context over real files and a real line table.

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Takes an owned result; "<null>" for none.
std::string take(char *text) {
  // Null and empty mean different things: an invalid session or an unknown file gives null, while
  // a valid session without edits gives an empty diff.
  if (!text) return "<null>";
  std::string copy = text;
  free(text);
  return copy;
}

class EditContext : public InputFixture {
 protected:
  // Applies one hint replacing columns START up to NEXT of LINE.
  bool apply(const char *file, int line, int start, int next, const char *text) {
    // NEXT is exclusive: equal columns insert before START, and an empty text deletes. Columns
    // count from 1, so the position after a six-byte line is 7.
    fixit_edit edit(loc(file, line, start), loc(file, line, next), text);
    return edit_session_apply_fixit(&session, &edit);
  }
  std::string diff(bool show_file_names = false) {
    return take(edit_session_generate_diff(&session, show_file_names));
  }
  std::string content(const char *file) { return take(edit_session_get_content(&session, file)); }

  // A member, so each test begins without edits and then collects its own.
  edit_session session;
};

TEST_F(EditContext, ReplacementOnLineTwoOfTenLines) {
  const char *file = add_source("ten.c", numbered_lines(10));
  ASSERT_TRUE(apply(file, 2, 1, 5, "LINE"));
  EXPECT_EQ(diff(),
            "@@ -1,5 +1,5 @@\n"
            " line 1\n"
            "-line 2\n"
            "+LINE 2\n"
            " line 3\n"
            " line 4\n"
            " line 5\n");
  // File names add the two header lines and change nothing else. The repeated call also shows that
  // printing does not use up the edits.
  EXPECT_EQ(diff(true), std::string("--- ") + file + "\n+++ " + file + "\n" + diff());
  EXPECT_EQ(content(file), "line 1\nLINE 2\n" + numbered_lines(10).substr(14));
}

TEST_F(EditContext, ReplacementsOnOneLineApplyInEitherOrder) {
  const char *text = "int foo = bar;\n";
  const char *forward = add_source("forward.c", text);
  const char *backward = add_source("backward.c", text);
  ASSERT_TRUE(apply(forward, 1, 5, 8, "value"));
  ASSERT_TRUE(apply(forward, 1, 11, 14, "other"));
  ASSERT_TRUE(apply(backward, 1, 11, 14, "other"));
  ASSERT_TRUE(apply(backward, 1, 5, 8, "value"));
  EXPECT_EQ(content(forward), "int value = other;\n");
  EXPECT_EQ(content(backward), "int value = other;\n");
  // Columns are given in terms of the unedited line.
  EXPECT_EQ(edit_session_get_effective_column(&session, forward, 1, 10), 12);
  EXPECT_EQ(edit_session_get_effective_column(&session, backward, 1, 10), 12);
  EXPECT_EQ(edit_session_get_effective_column(&session, forward, 1, 3), 3);
  EXPECT_EQ(edit_session_get_effective_column(&session, forward, 1, 14), 18);
  EXPECT_EQ(edit_session_get_effective_column(&session, backward, 1, 14), 18);
  EXPECT_EQ(edit_session_get_effective_column(&session, forward, 2, 11), 11);
  EXPECT_EQ(edit_session_get_effective_column(&session, "elsewhere.c", 1, 11), 11);
}

TEST_F(EditContext, InsertionsDeletionsAndGrowth) {
  const char *file = add_source("edits.c", "abcdef\n");
  ASSERT_TRUE(apply(file, 1, 1, 1, "<"));                           // insertion at the start
  ASSERT_TRUE(apply(file, 1, 7, 7, ">"));                           // insertion at the end
  ASSERT_TRUE(apply(file, 1, 3, 5, ""));                            // deletion of "cd"
  // Column 2 still means the original "b", although "<" has moved it to 3. The earlier edits
  // further right do not affect it.
  ASSERT_TRUE(apply(file, 1, 2, 2, std::string(40, 'x').c_str()));  // growth
  EXPECT_EQ(content(file), "<a" + std::string(40, 'x') + "bef>\n");
  edited_line_record *line = get_line(get_file(&session, file), 1);
  ASSERT_NE(line, nullptr);
  // The six bytes gain one at each end, lose "cd" and gain 40: 6 + 2 - 2 + 40 = 46.
  EXPECT_EQ(line->length, 46);
  // The last edit is the one that outgrew the buffer, so the capacity follows from the final
  // length: 94. One event is kept per applied edit, deletions and insertions included.
  EXPECT_EQ(line->capacity, 2 * 46 + 2);
  EXPECT_EQ(vec_length(line->events), 4u);
}

TEST_F(EditContext, HintsThatDoNotFitTheLineFail) {
  const char *file = add_source("short.c", "abcdef\nabcdef\n");
  EXPECT_FALSE(apply(file, 1, 5, 3, "x"));   // next before start
  EXPECT_FALSE(apply(file, 1, 3, 9, "x"));   // next beyond the end of the line
  EXPECT_TRUE(apply(file, 1, 5, 7, "EF!"));  // next just after the last byte
  // A hint inside text an earlier one removed would map before column 1:
  // it fails instead of ending the process.
  ASSERT_TRUE(apply(file, 2, 1, 6, ""));
  EXPECT_FALSE(apply(file, 2, 3, 3, "x"));
  // The refused hints left the text alone and the session valid, so the content still shows the
  // two edits that succeeded.
  EXPECT_EQ(content(file), "abcdEF!\nf\n");
}

TEST_F(EditContext, LineBreaksAndInsertedLines) {
  const char *file = add_source("lines.c", "abcd\nefgh\nijkl\n");
  // Exactly a newline: spliced into the line like any text.
  fixit_edit split(loc(file, 1, 3), loc(file, 1, 3), "\n");
  ASSERT_TRUE(edit_session_apply_fixit(&session, &split));
  // A longer text ending in a newline: a line of its own before line 3.
  annotated_location rich(&set, loc(file, 3, 1));
  rich.add_fixit_insert_before("#include <x>\n");
  // Makes sure that the location accepted the hint, since a refused one would invalidate the
  // session instead.
  ASSERT_EQ(rich.fixit_count(), 1u);
  edit_session_add_fixits(&session, &rich);
  ASSERT_TRUE(session.valid);
  EXPECT_EQ(content(file), "ab\ncd\nefgh\n#include <x>\nijkl\n");
  // Line 3 has no column events: it keeps two lines of trailing context.
  EXPECT_EQ(diff(),
            "@@ -1,3 +1,4 @@\n"
            "-abcd\n"
            "+ab\ncd\n"
            " efgh\n"
            "+#include <x>\n"
            " ijkl\n");
}

TEST_F(EditContext, InsertedLinesShiftLaterHunks) {
  const char *file = add_source("long.c", numbered_lines(30));
  annotated_location rich(&set, loc(file, 3, 1));
  // Two insertions before the same line must come out in the order in which they were added.
  rich.add_fixit_insert_before("new\n");
  rich.add_fixit_insert_before("newer\n");
  edit_session_add_fixits(&session, &rich);
  ASSERT_TRUE(apply(file, 20, 6, 8, "XX"));
  // The two new lines raise the first hunk's new count from 5 to 7. They also move the later hunk:
  // it starts at 20 - 3 = 17 in the old file and at 17 + 2 = 19 in the new one.
  EXPECT_EQ(diff(),
            "@@ -1,5 +1,7 @@\n"
            " line 1\n"
            " line 2\n"
            "+new\n"
            "+newer\n"
            " line 3\n"
            " line 4\n"
            " line 5\n"
            "@@ -17,7 +19,7 @@\n"
            " line 17\n"
            " line 18\n"
            " line 19\n"
            "-line 20\n"
            "+line XX\n"
            " line 21\n"
            " line 22\n"
            " line 23\n");
}

TEST_F(EditContext, NearbyEditsShareAHunk) {
  struct {
    int first;
    int second;
    const char *headers;
  } cases[] = {
      {10, 16, "@@ -7,13 +7,13 @@\n"},
      {10, 17, "@@ -7,7 +7,7 @@\n@@ -14,7 +14,7 @@\n"},
      {2, 3, "@@ -1,6 +1,6 @@\n"},
      {25, 29, "@@ -22,9 +22,9 @@\n"},  // the last hunk stops at the end of the file
  };
  int n = 0;
  for (const auto &c : cases) {
    // A session of its own for each case, because earlier edits would otherwise appear in the
    // later diffs.
    edit_session fresh;
    const char *file = add_source("f" + std::to_string(n++) + ".c", numbered_lines(30));
    fixit_edit one(loc(file, c.first, 1), loc(file, c.first, 2), "L");
    fixit_edit two(loc(file, c.second, 1), loc(file, c.second, 2), "L");
    ASSERT_TRUE(edit_session_apply_fixit(&fresh, &one));
    ASSERT_TRUE(edit_session_apply_fixit(&fresh, &two));
    std::string text = take(edit_session_generate_diff(&fresh, false));
    std::string headers;
    // The search resumes after the whole header line, so the closing "@@" is not taken for another
    // header.
    for (size_t at = text.find("@@"); at != std::string::npos; at = text.find("@@", at)) {
      size_t end = text.find('\n', at) + 1;
      headers += text.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(headers, c.headers) << c.first << " " << c.second;
  }
}

TEST_F(EditContext, SharedHunkShowsBothChanges) {
  const char *file = add_source("pair.c", numbered_lines(20));
  // The later line is edited first on purpose: the hunk must follow line order, not the order of
  // the edits. The lines between the two changes appear once.
  ASSERT_TRUE(apply(file, 16, 1, 5, "LINE"));
  ASSERT_TRUE(apply(file, 10, 1, 5, "LINE"));
  EXPECT_EQ(diff(),
            "@@ -7,13 +7,13 @@\n"
            " line 7\n line 8\n line 9\n"
            "-line 10\n+LINE 10\n"
            " line 11\n line 12\n line 13\n line 14\n line 15\n"
            "-line 16\n+LINE 16\n"
            " line 17\n line 18\n line 19\n");
}

TEST_F(EditContext, ConsecutiveEditedLinesFormOneRun) {
  const char *file = add_source("run.c", "a\nb\nc\n");
  ASSERT_TRUE(apply(file, 1, 1, 2, "A"));
  ASSERT_TRUE(apply(file, 2, 1, 2, "B"));
  // Neighbouring edited lines are printed as all the removals followed by all the additions, not
  // in pairs.
  EXPECT_EQ(diff(), "@@ -1,3 +1,3 @@\n-a\n-b\n+A\n+B\n c\n");
}

TEST_F(EditContext, FileWithoutFinalNewline) {
  const char *file = add_source("open.c", "first\nlast");
  ASSERT_TRUE(apply(file, 2, 1, 2, "L"));
  // The content keeps the open end, while the diff ends its last line with a newline. The
  // unterminated line counts as a line, so the total below is 2.
  EXPECT_EQ(content(file), "first\nLast");
  EXPECT_EQ(diff(), "@@ -1,2 +1,2 @@\n first\n-last\n+Last\n");
  bool missing = false;
  EXPECT_EQ(get_num_lines(get_file(&session, file), &missing), 2);
  EXPECT_TRUE(missing);
}

// The source-file cache only knows the final-newline flag of the line it
// handed out last, and forgets it when the file leaves the cache; the
// edit context keeps its own.
TEST_F(EditContext, FinalNewlineIsRememberedWithTheLineCount) {
  const char *file = add_source("kept.c", "one\ntwo\n");
  ASSERT_TRUE(apply(file, 1, 1, 2, "O"));
  EXPECT_EQ(content(file), "One\ntwo\n");
  // The call before this one has settled the line count and the flag. The call after it must give
  // the same text although the file has to be read again.
  diagnostics_file_cache_forcibly_evict_file(file);
  EXPECT_EQ(content(file), "One\ntwo\n");
}

TEST_F(EditContext, FilesPrintInNameOrder) {
  const char *second = add_source("b.c", "x\n");
  const char *first = add_source("a.c", "y\n");
  // The edits are made in the opposite order to show that the names decide the output order, as in
  // the string-keyed tree above.
  ASSERT_TRUE(apply(second, 1, 1, 2, "X"));
  ASSERT_TRUE(apply(first, 1, 1, 2, "Y"));
  EXPECT_EQ(diff(true), std::string("--- ") + first + "\n+++ " + first +
                            "\n@@ -1,1 +1,1 @@\n-y\n+Y\n--- " + second + "\n+++ " + second +
                            "\n@@ -1,1 +1,1 @@\n-x\n+X\n");
}

TEST_F(EditContext, DiffColours) {
  const char *file = add_source("c.c", "x\n");
  ASSERT_TRUE(apply(file, 1, 1, 2, "X"));
  pp_printer pp(0);
  pp.colour_on = true;
  edit_session_print_diff(&session, &pp, true);
  const std::string stop = "\033[m\033[K";
  // Each part has its own start and reset, and the newlines lie inside the coloured stretch. The
  // two file-name lines share one stretch.
  EXPECT_EQ(std::string(pp_finished_text(&pp)),
            "\033[01m\033[K--- " + std::string(file) + "\n+++ " + file + "\n" + stop +
                "\033[36m\033[K@@ -1,1 +1,1 @@\n" + stop + "\033[31m\033[K-x\n" + stop +
                "\033[32m\033[K+X\n" + stop);
}

TEST_F(EditContext, TheFileNameIsCopied) {
  std::string name = dir.path() + "/copied.c";
  dir.write("copied.c", "text\n");
  edited_file_record *file = get_or_insert_file(&session, name.c_str());
  EXPECT_NE(file->file_name, name.c_str());
  std::string original = name;
  // The new text has the same length, so it overwrites the characters in place. A record that had
  // kept the caller's pointer would now read "zzz..." and could not be found by its original name.
  name.assign(name.size(), 'z');
  EXPECT_EQ(get_file(&session, original.c_str()), file);
  EXPECT_STREQ(file->file_name, original.c_str());
  // Works on the record directly, below the session, and passes the length of the new text
  // explicitly.
  ASSERT_TRUE(edited_file_apply_fixit(file, 1, 1, 5, "TEXT", 4));
  EXPECT_EQ(take(edited_file_get_content(file)), "TEXT\n");
  EXPECT_EQ(get_or_insert_file(&session, original.c_str()), file);
}

TEST_F(EditContext, UnreadableLinesFail) {
  const char *file = add_source("two.c", "a\nb\n");
  // Creating a record does not read the file. That is why the missing file below also gets one,
  // and the failure comes when a line is needed.
  edited_file_record *record = get_or_insert_file(&session, file);
  EXPECT_EQ(get_or_insert_line(record, 3), nullptr);
  EXPECT_FALSE(edited_file_apply_fixit(record, 3, 1, 1, "x", 1));
  edited_file_record *missing = get_or_insert_file(&session, (dir.path() + "/none.c").c_str());
  EXPECT_FALSE(edited_file_apply_fixit(missing, 1, 1, 1, "x", 1));
  // A plain lookup does not add a record, so an unknown name stays unknown and has no content.
  EXPECT_EQ(get_file(&session, "never.c"), nullptr);
  EXPECT_EQ(content("never.c"), "<null>");
}

TEST_F(EditContext, ImpossibleHintsFailWithoutEditing) {
  const char *file = add_source("bad.c", "abc\ndef\n");
  const char *other = add_source("other.c", "xyz\n");
  fixit_edit two_lines(loc(file, 1, 2), loc(file, 2, 2), "x");
  fixit_edit two_files(loc(file, 1, 2), loc(other, 1, 2), "x");
  fixit_edit no_column(loc(file, 1, 0), loc(file, 1, 2), "x");
  EXPECT_FALSE(edit_session_apply_fixit(&session, &two_lines));
  EXPECT_FALSE(edit_session_apply_fixit(&session, &two_files));
  EXPECT_FALSE(edit_session_apply_fixit(&session, &no_column));
  // The hints span two lines, span two files or lack a column. They are rejected before a file
  // record is made, so the session stays valid and its diff is empty, not null.
  EXPECT_EQ(get_file(&session, file), nullptr);
  EXPECT_EQ(diff(), "");
}

TEST_F(EditContext, TheFirstFailureInvalidatesEverything) {
  const char *file = add_source("inval.c", "abc\ndef\n");
  annotated_location good(&set, loc(file, 1, 1));
  good.add_fixit_insert_before("X");
  annotated_location bad(&set, loc(file, 2, 1));
  bad.add_fixit_insert_before(loc(file, 2, 1), "Y");
  // Y before this hint is applied; this one fails, and W after it is not tried.
  bad.add_replacement_fixit({loc(file, 2, 3), loc(file, 2, 9)}, "Z");  // beyond the line
  bad.add_fixit_insert_before(loc(file, 2, 12), "W");
  edit_session_add_fixits(&session, &good);
  ASSERT_TRUE(session.valid);
  EXPECT_EQ(content(file), "Xabc\ndef\n");
  edit_session_add_fixits(&session, &bad);
  EXPECT_FALSE(session.valid);
  EXPECT_EQ(diff(), "<null>");
  EXPECT_EQ(content(file), "<null>");
  // Later hints change nothing.
  EXPECT_FALSE(apply(file, 1, 1, 1, "again"));
  edit_session_add_fixits(&session, &good);
  EXPECT_FALSE(session.valid);
  // Reading through the file record bypasses the session's validity and shows what was really
  // edited. X and Y are there, not rolled back, while nothing from the calls after the failure was
  // added.
  EXPECT_EQ(take(edited_file_get_content(get_file(&session, file))), "Xabc\nYdef\n");
  pp_printer pp(0);
  // An invalid session prints nothing at all, not even the file names.
  edit_session_print_diff(&session, &pp, true);
  EXPECT_STREQ(pp_finished_text(&pp), "");
}

TEST_F(EditContext, RefusedHintsInvalidate) {
  const char *file = add_source("refused.c", "abc\ndef\n");
  annotated_location rich(&set, loc(file, 1, 1));
  // The range runs over two lines, so the location itself refuses the hint before the session sees
  // it. The session has to notice that refusal, or it would show an incomplete set of changes as
  // if it were whole.
  rich.add_replacement_fixit({loc(file, 1, 2), loc(file, 2, 2)}, "x");
  ASSERT_TRUE(rich.fixits_refused());
  edit_session_add_fixits(&session, &rich);
  EXPECT_FALSE(session.valid);
  EXPECT_EQ(diff(), "<null>");
}

TEST_F(EditContext, BrokenInvariantsAreInternalErrors) {
  const char *file = add_source("abort.c", "abc\ndef\n");
  ASSERT_TRUE(apply(file, 1, 1, 2, "A"));
  edited_file_record *record = get_file(&session, file);
  pp_printer pp(0);
  // Each of these calls dies in a child process, so the session here stays usable for the next
  // one.
  EXPECT_DEATH(get_or_insert_file(&session, nullptr),
               "internal compiler error: in get_or_insert_file");
  EXPECT_DEATH(get_file(&session, nullptr), "internal compiler error: in get_file");
  EXPECT_DEATH(get_num_lines(record, nullptr), "internal compiler error: in get_num_lines");
  EXPECT_DEATH(print_run_of_changed_lines(record, &pp, 1, 2),
               "internal compiler error: in print_run_of_changed_lines");
}

}  // namespace
