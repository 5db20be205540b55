// The edit context: fix-it hints applied to in-memory copies of source
// files, without touching the files, printed as the new contents of a file
// or as a unified diff.
//
// Files live in a splay tree keyed by name and each file's edited lines in
// a splay tree keyed by line number; a line is read through the source-file
// cache when the first hint reaches it.  A hint replaces a run of bytes of
// the line's copy and records a column event {start, delta}, so that the
// columns of later hints, which are given in terms of the unedited line,
// can be moved to where that text now is.  A hint whose text is longer than
// one byte and ends in a newline is not spliced into the line: it becomes a
// whole line inserted before it.  The first hint that cannot be applied
// invalidates the context; from then on it yields no content and no diff.
//
// A diff is a unified diff with three lines of context: a hunk starts three
// lines before its first edited line and takes in each following edited
// line that lies within reach of its trailing context.
#ifndef VORN_EDIT_CONTEXT_H
#define VORN_EDIT_CONTEXT_H

#include <cstddef>
#include <cstdint>

#include "libprep/line-map-annotated.h"
#include "pretty-print.h"
#include "vec.h"

// Splay trees: self-adjusting binary search trees (Sleator and Tarjan).
// A lookup splays the node with the key, or the last node of the search
// path, to the root by zig, zig-zig and zig-zag steps.  Keys and values are
// words; the tree's destructors run on them when a value is replaced and
// when the tree is destroyed.

typedef uintptr_t splay_key;
typedef uintptr_t splay_value;
// Negative, zero or positive as A sorts before, with or after B.
typedef int (*splay_compare_fn)(splay_key a, splay_key b);
typedef void (*splay_delete_fn)(uintptr_t word);

struct splay_node {
  splay_key key;
  splay_value value;
  splay_node *left;
  splay_node *right;
  splay_node *parent;
};

struct splay_tree {
  splay_node *root;
  splay_compare_fn compare;
  splay_delete_fn delete_key;    // may be null
  splay_delete_fn delete_value;  // may be null
};

void splay_tree_init(splay_tree *tree, splay_compare_fn compare, splay_delete_fn delete_key,
                     splay_delete_fn delete_value);
// Runs the destructors on every key and value and frees the nodes.
void splay_tree_destroy(splay_tree *tree);
// The node with KEY, now the root; null when there is none (the last node
// of the search path is then the root).
splay_node *splay_tree_lookup(splay_tree *tree, splay_key key);
// Gives KEY the value VALUE and makes its node the root.  A present key
// keeps its node and key; its old value goes to the value destructor.
splay_node *splay_tree_insert(splay_tree *tree, splay_key key, splay_value value);
// In-order traversal, which leaves the tree as it is.
splay_node *splay_tree_first(const splay_tree *tree);
splay_node *splay_tree_next(const splay_node *node);

// Key comparisons of the edit context's trees.
int splay_compare_strings(splay_key a, splay_key b);
int splay_compare_ints(splay_key a, splay_key b);

// The edit context's records.

// A replacement applied to a line: columns at or after COLUMN moved by DELTA.
struct line_event {
  int column;
  int delta;
};

// A whole line to be printed before an edited line.
struct inserted_line {
  char *text;  // owned, NUL-terminated
  int length;
};

struct edited_line_record {
  int line_num;
  char *content;  // owned, NUL-terminated
  int length;
  int capacity;                  // 2 * length + 2 at creation and after each growth
  vec<line_event> *events;       // every replacement applied, in order
  vec<inserted_line> *inserted;  // printed before the line
};

struct edited_file_record {
  char *file_name;             // owned copy
  splay_tree lines;            // line number -> edited_line_record
  int num_lines;               // -1 until counted
  bool missing_final_newline;  // known once the lines are counted
};

struct edit_session {
  edit_session();
  ~edit_session();
  edit_session(const edit_session &) = delete;
  edit_session &operator=(const edit_session &) = delete;

  bool valid;        // once false, stays false
  splay_tree files;  // file name -> edited_file_record
};

// Applies the fix-it hints of LOCATION; a location whose hints were
// refused, or a hint that cannot be applied, invalidates SESSION.
void edit_session_add_fixits(edit_session *session, annotated_location *location);
// Applies one hint; false when it cannot be applied (or SESSION is invalid).
bool edit_session_apply_fixit(edit_session *session, const fixit_edit *fixit);

edited_file_record *get_or_insert_file(edit_session *session, const char *file_name);
edited_file_record *get_file(edit_session *session, const char *file_name);

// The edited text of a file (owned by the caller), or null when the file
// cannot be read or the session is invalid.
char *edit_session_get_content(edit_session *session, const char *file_name);
char *edited_file_get_content(edited_file_record *file);

// Where COLUMN of the unedited LINE now is.
int edit_session_get_effective_column(edit_session *session, const char *file_name, int line,
                                      int column);
int edited_file_get_effective_column(edited_file_record *file, int line, int column);

// The diff of every edited file in name order (owned by the caller), or
// null when the session is invalid.  SHOW_FILE_NAMES adds the "---" and
// "+++" lines.
char *edit_session_generate_diff(edit_session *session, bool show_file_names);
void edit_session_print_diff(edit_session *session, pp_printer *pp, bool show_file_names);

// Operations on one edited file.

// The record of LINE, or null when it was never edited.
edited_line_record *get_line(edited_file_record *file, int line);
// The record of LINE, made from the file's text when needed; null when the
// line cannot be read.
edited_line_record *get_or_insert_line(edited_file_record *file, int line);
bool edited_file_apply_fixit(edited_file_record *file, int line, int start_column, int next_column,
                             const char *text, size_t length);
// The number of lines of the file; *MISSING_FINAL_NEWLINE tells whether
// its last line lacks a newline.
int get_num_lines(edited_file_record *file, bool *missing_final_newline);
bool print_content(edited_file_record *file, pp_printer *pp);
void print_diff(edited_file_record *file, pp_printer *pp, bool show_file_names);
// Prints the hunk of old lines OLD_START to OLD_END, starting at NEW_START
// in the new text; returns the change in the number of lines.
int print_diff_hunk(edited_file_record *file, pp_printer *pp, int old_start, int old_end,
                    int new_start);
void print_run_of_changed_lines(edited_file_record *file, pp_printer *pp, int first, int last);
// The number of lines that old lines OLD_START to OLD_END become.
int get_effective_line_count(edited_file_record *file, int old_start, int old_end);

// Operations on one edited line.

bool apply_fixit(edited_line_record *line, int start_column, int next_column, const char *text,
                 size_t length);
int get_effective_column(const edited_line_record *line, int column);
void ensure_terminated(edited_line_record *line);
// Prints the inserted lines, each followed by a newline, then the text.
void print_line(const edited_line_record *line, pp_printer *pp);

#endif
