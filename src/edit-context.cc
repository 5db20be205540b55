// The edit context and the splay trees that hold its files and lines.
//
// Splaying is bottom-up over parent pointers, so neither a lookup nor the
// destruction of a deep tree recurses.  A hint is applied to a line's copy
// by moving the bytes after the replaced run and copying the new text in;
// its column event lets later hints find their place.  Diffs are formed
// from the edited lines in line order (see print_diff).
#include "edit-context.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic-color.h"
#include "diagnostic.h"
#include "input.h"
#include "support/alloc.h"

// Splay trees.

namespace {

// Puts NEW_CHILD where OLD_CHILD hung below PARENT (null: at the root).
void replace_child(splay_tree *tree, splay_node *parent, splay_node *old_child,
                   splay_node *new_child) {
  // Only the downward link changes here. rotate_up has already set the new child's parent pointer,
  // and splay_tree_destroy passes a null child, which has none.
  if (!parent)
    tree->root = new_child;
  else if (parent->left == old_child)
    parent->left = new_child;
  else
    parent->right = new_child;
}

// Rotates X above its parent.
void rotate_up(splay_tree *tree, splay_node *x) {
  // X must have a parent; splay calls this only while it has one. The grandparent may be null, and
  // X then becomes the root.
  splay_node *parent = x->parent;
  splay_node *grandparent = parent->parent;
  if (parent->left == x) {
    // X's inner subtree holds the keys between X and its parent, so it changes sides to keep the
    // order. With parent 10, X 5 and X's right child 7, 7 becomes the left child of 10 and 10 the
    // right child of 5.
    parent->left = x->right;
    if (x->right) x->right->parent = parent;
    x->right = parent;
  } else {
    parent->right = x->left;
    if (x->left) x->left->parent = parent;
    x->left = parent;
  }
  parent->parent = x;
  x->parent = grandparent;
  // The grandparent still points to the old parent at this moment, which is how replace_child
  // finds out which side to relink.
  replace_child(tree, grandparent, parent, x);
}

// Moves X to the root.
void splay(splay_tree *tree, splay_node *x) {
  // Each round lifts X by one or two levels, and the loop ends when X has no parent left, that is,
  // at the root.
  while (splay_node *parent = x->parent) {
    splay_node *grandparent = parent->parent;
    if (!grandparent) {
      rotate_up(tree, x);  // zig
    } else if ((grandparent->left == parent) == (parent->left == x)) {
      // With X and its parent on the same side, the parent must go up first. Rotating X twice
      // would also bring it up, but would leave a long chain nearly as deep as before and lose the
      // amortized logarithmic cost.
      rotate_up(tree, parent);  // zig-zig
      rotate_up(tree, x);
    } else {
      // The first rotation puts X in its parent's place below the grandparent, so the second one
      // lifts it above the grandparent.
      rotate_up(tree, x);  // zig-zag
      rotate_up(tree, x);
    }
  }
}

// The node with KEY, or the last node of the search path (null for an
// empty tree); *ORDER gets the comparison of KEY with that node's key.
splay_node *descend(const splay_tree *tree, splay_key key, int *order) {
  // The last node is returned even on a miss, because lookup and insert splay it either way; the
  // sign of *ORDER then tells insert on which side of that node KEY belongs.
  splay_node *node = tree->root;
  *order = 0;
  while (node) {
    *order = tree->compare(key, node->key);
    splay_node *child = *order < 0 ? node->left : node->right;
    // Stopping before a null child keeps NODE on a real node, so null comes back only for an empty
    // tree.
    if (*order == 0 || !child) break;
    node = child;
  }
  return node;
}

splay_node *leftmost(splay_node *node) {
  while (node && node->left) node = node->left;
  return node;
}

}  // namespace

// A null deletion callback means that the tree does not own that half of its entries and leaves it
// alone on destruction.
void splay_tree_init(splay_tree *tree, splay_compare_fn compare, splay_delete_fn delete_key,
                     splay_delete_fn delete_value) {
  tree->root = nullptr;
  tree->compare = compare;
  tree->delete_key = delete_key;
  tree->delete_value = delete_value;
}

void splay_tree_destroy(splay_tree *tree) {
  // Post-order: a node goes once both of its subtrees are gone.
  splay_node *node = tree->root;
  while (node) {
    if (node->left) {
      node = node->left;
      continue;
    }
    if (node->right) {
      node = node->right;
      continue;
    }
    splay_node *parent = node->parent;
    // Unlinking the node before it is freed makes its parent look one subtree shorter, so the next
    // round goes on to the parent's right subtree or frees the parent itself. The climb stops
    // above the root, where the parent is null.
    replace_child(tree, parent, node, nullptr);
    if (tree->delete_key) tree->delete_key(node->key);
    if (tree->delete_value) tree->delete_value(node->value);
    free(node);
    node = parent;
  }
  tree->root = nullptr;
}

splay_node *splay_tree_lookup(splay_tree *tree, splay_key key) {
  int order;
  splay_node *node = descend(tree, key, &order);
  if (!node) return nullptr;
  // A miss is splayed too: without it, repeated searches for an absent key could walk the same
  // deep path each time. A lookup therefore changes the tree's shape, though not its order or the
  // addresses of its nodes.
  splay(tree, node);
  return order == 0 ? node : nullptr;
}

splay_node *splay_tree_insert(splay_tree *tree, splay_key key, splay_value value) {
  int order;
  splay_node *old_root = descend(tree, key, &order);
  if (old_root) splay(tree, old_root);
  // An equal key keeps its node and the key stored there; only the value is replaced, after the
  // old one went to delete_value. Both callers in this file insert only after a failed lookup,
  // which matters for the file tree, whose keys live inside its values.
  if (old_root && order == 0) {
    if (tree->delete_value) tree->delete_value(old_root->value);
    old_root->value = value;
    return old_root;
  }
  splay_node *node = static_cast<splay_node *>(checked_malloc(sizeof(splay_node)));
  node->key = key;
  node->value = value;
  node->parent = nullptr;
  node->left = node->right = nullptr;
  // The splayed node is a direct neighbour of KEY, so its subtrees can be split without further
  // comparisons. Inserting 25 into 10, 20, 30 with 30 splayed to the root gives a negative order:
  // the left subtree with 10 and 20 goes to the new node, and 30 becomes its right child.
  if (old_root && order < 0) {
    node->left = old_root->left;
    node->right = old_root;
    old_root->left = nullptr;
  } else if (old_root) {
    node->right = old_root->right;
    node->left = old_root;
    old_root->right = nullptr;
  }
  // The moved subtree and the old root still carry their former parent pointers; splay and
  // splay_tree_next both climb by these, so they must be set before the tree is used again.
  if (node->left) node->left->parent = node;
  if (node->right) node->right->parent = node;
  tree->root = node;
  return node;
}

splay_node *splay_tree_first(const splay_tree *tree) { return leftmost(tree->root); }

splay_node *splay_tree_next(const splay_node *node) {
  // The next key is the smallest in the right subtree or, without one, the nearest ancestor
  // reached from its left side. After the largest key the climb runs past the root and gives null.
  if (node->right) return leftmost(node->right);
  while (node->parent && node->parent->right == node) node = node->parent;
  return node->parent;
}

int splay_compare_strings(splay_key a, splay_key b) {
  // The keys are pointers, but the text behind them is compared, so a name finds its record
  // whatever buffer it is in. It also makes the files come out in byte order of their names.
  return strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
}

int splay_compare_ints(splay_key a, splay_key b) {
  int x = static_cast<int>(a);
  int y = static_cast<int>(b);
  // Subtracting the two ints could overflow; the difference of two comparisons is always -1, 0 or
  // 1. For 3 and 7 it is 0 - 1 = -1.
  return (x > y) - (x < y);
}

// Records.

namespace {

// Lines longer than this are not edited: their sizes stay far from
// overflowing an int.
const int MAX_EDITED_LINE_LENGTH = INT_MAX / 4;

// splay_compare_ints converts the key back to int, so the lines tree is ordered by line number.
splay_key line_key(int line) { return static_cast<splay_key>(line); }

edited_line_record *line_of(const splay_node *node) {
  return reinterpret_cast<edited_line_record *>(node->value);
}

edited_file_record *file_of(const splay_node *node) {
  return reinterpret_cast<edited_file_record *>(node->value);
}

void delete_line_record(uintptr_t word) {
  edited_line_record *line = reinterpret_cast<edited_line_record *>(word);
  free(line->content);
  vec_release(line->events);
  // The record owns each inserted text, so the texts are freed before the vector that holds their
  // pointers.
  for (uint32_t i = 0; i < vec_length(line->inserted); ++i) free((*line->inserted)[i].text);
  vec_release(line->inserted);
  free(line);
}

void delete_file_record(uintptr_t word) {
  edited_file_record *file = reinterpret_cast<edited_file_record *>(word);
  // Destroying the lines tree releases the line records through delete_line_record; it must happen
  // before the file record that contains the tree is freed.
  splay_tree_destroy(&file->lines);
  free(file->file_name);
  free(file);
}

edited_line_record *make_line_record(int line_num, const char *text, int length) {
  edited_line_record *line =
      static_cast<edited_line_record *>(checked_malloc(sizeof(edited_line_record)));
  line->line_num = line_num;
  line->length = length;
  // Leaves room for the terminator and some growth: 10 bytes of text get 22, an empty line gets 2.
  // With the length capped at MAX_EDITED_LINE_LENGTH the sum stays within an int.
  line->capacity = 2 * length + 2;
  line->content = static_cast<char *>(checked_malloc(static_cast<size_t>(line->capacity)));
  memcpy(line->content, text, static_cast<size_t>(length));
  line->content[length] = '\0';
  // Both vectors start out null and are filled by vec_push in apply_fixit; a line without events
  // counts as textually unchanged.
  line->events = nullptr;
  line->inserted = nullptr;
  return line;
}

void begin_colour(pp_printer *pp, const char *name) {
  pp_append_cstring(pp, color_start_sequence(pp->colour_on, name, strlen(name)));
}

void end_colour(pp_printer *pp) { pp_append_cstring(pp, color_stop_sequence(pp->colour_on)); }

void append_bytes(pp_printer *pp, const char *text, size_t length) {
  pp_append_text(pp, text, text + length);
}

// MARK and then line NUMBER of FILE as it is on disk.
void print_unedited_line(edited_file_record *file, pp_printer *pp, char mark, int number) {
  pp_put_char(pp, mark);
  char_span text = read_source_line(file->file_name, number);
  // If the line cannot be read, the mark and the newline are still printed, so the hunk keeps the
  // number of lines its header gives.
  if (text) append_bytes(pp, text.text, text.length);
  pp_end_line(pp);
}

// Lines of context after an edited line: one fewer for a line that only
// has lines inserted before it.
int trailing_context(const edited_line_record *line) {
  return vec_length(line->events) > 0 ? 3 : 2;
}

edited_line_record *changed_line(edited_file_record *file, int number) {
  edited_line_record *line = get_line(file, number);
  if (!line)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "print_run_of_changed_lines",
                        "a hunk passes only a run of lines that all have a record");
  return line;
}

}  // namespace

// The session.

edit_session::edit_session() : valid(true) {
  // No callback for the keys: each key is the file_name inside the record that is its value, and
  // delete_file_record frees it there.
  splay_tree_init(&files, splay_compare_strings, nullptr, delete_file_record);
}

edit_session::~edit_session() { splay_tree_destroy(&files); }

void edit_session_add_fixits(edit_session *session, annotated_location *location) {
  if (!session->valid) return;
  if (location->fixits_refused()) {
    session->valid = false;
    return;
  }
  for (unsigned i = 0; i < location->fixit_count(); ++i) {
    // Hints applied before the failing one stay in their line records. Clearing the flag keeps
    // that half-edited state out of the content and the diffs, whose session-level functions test
    // it first; nothing here sets it again.
    if (!edit_session_apply_fixit(session, location->fixit_at(i))) {
      session->valid = false;
      return;
    }
  }
}

bool edit_session_apply_fixit(edit_session *session, const fixit_edit *fixit) {
  if (!session->valid) return false;
  expanded_source_location start = expand_source_location(fixit->start());
  expanded_source_location next = expand_source_location(fixit->next());
  // The replaced text runs from start up to, but not including, next, so equal positions mean a
  // pure insertion. Both ends must lie on one line, since edits are recorded per line.
  if (!same_file(start.file, next.file) || start.line != next.line) return false;
  // Columns count from 1, as apply_fixit uses start - 1 as a byte offset; a location with column 0
  // gives no place to edit.
  if (start.column == 0 || next.column == 0) return false;
  edited_file_record *file = get_or_insert_file(session, start.file);
  return edited_file_apply_fixit(file, start.line, start.column, next.column, fixit->text(),
                                 fixit->length());
}

edited_file_record *get_or_insert_file(edit_session *session, const char *file_name) {
  VORN_ASSERT(file_name, "fix-its are applied only at a column, which lies in a file");
  if (edited_file_record *file = get_file(session, file_name)) return file;
  edited_file_record *file =
      static_cast<edited_file_record *>(checked_malloc(sizeof(edited_file_record)));
  // The record keeps its own copy of the name, and the tree's key below points to that copy, so
  // the key lives exactly as long as the record.
  file->file_name = checked_strdup(file_name);
  splay_tree_init(&file->lines, splay_compare_ints, nullptr, delete_line_record);
  // -1 marks the lines as not yet counted; get_num_lines does so on first use.
  file->num_lines = -1;
  file->missing_final_newline = false;
  splay_tree_insert(&session->files, reinterpret_cast<splay_key>(file->file_name),
                    reinterpret_cast<splay_value>(file));
  return file;
}

edited_file_record *get_file(edit_session *session, const char *file_name) {
  VORN_ASSERT(file_name, "callers ask for a file by its name");
  splay_node *node = splay_tree_lookup(&session->files, reinterpret_cast<splay_key>(file_name));
  return node ? file_of(node) : nullptr;
}

char *edit_session_get_content(edit_session *session, const char *file_name) {
  // Null means an invalid session, a file without a record, or a line that could not be read;
  // otherwise the caller gets a copy of its own.
  if (!session->valid) return nullptr;
  edited_file_record *file = get_file(session, file_name);
  return file ? edited_file_get_content(file) : nullptr;
}

char *edited_file_get_content(edited_file_record *file) {
  pp_printer pp(0);
  if (!print_content(file, &pp)) return nullptr;
  // The printer is local to this function, so its text is copied before it goes away.
  return checked_strdup(pp_finished_text(&pp));
}

int edit_session_get_effective_column(edit_session *session, const char *file_name, int line,
                                      int column) {
  edited_file_record *file = get_file(session, file_name);
  // A file or line without edits has not shifted, so its columns map to themselves. The session's
  // valid flag is not consulted here.
  return file ? edited_file_get_effective_column(file, line, column) : column;
}

int edited_file_get_effective_column(edited_file_record *file, int line, int column) {
  edited_line_record *record = get_line(file, line);
  return record ? get_effective_column(record, column) : column;
}

char *edit_session_generate_diff(edit_session *session, bool show_file_names) {
  if (!session->valid) return nullptr;
  pp_printer pp(0);
  edit_session_print_diff(session, &pp, show_file_names);
  return checked_strdup(pp_finished_text(&pp));
}

void edit_session_print_diff(edit_session *session, pp_printer *pp, bool show_file_names) {
  if (!session->valid) return;
  for (splay_node *node = splay_tree_first(&session->files); node; node = splay_tree_next(node))
    print_diff(file_of(node), pp, show_file_names);
}

// Files.

edited_line_record *get_line(edited_file_record *file, int line) {
  splay_node *node = splay_tree_lookup(&file->lines, line_key(line));
  return node ? line_of(node) : nullptr;
}

edited_line_record *get_or_insert_line(edited_file_record *file, int line) {
  if (edited_line_record *record = get_line(file, line)) return record;
  char_span text = read_source_line(file->file_name, line);
  // No record is made for a line that cannot be read or is too long; the hint then fails and the
  // tree gains no entry.
  if (!text || text.length > static_cast<size_t>(MAX_EDITED_LINE_LENGTH)) return nullptr;
  edited_line_record *record = make_line_record(line, text.text, static_cast<int>(text.length));
  splay_tree_insert(&file->lines, line_key(line), reinterpret_cast<splay_value>(record));
  return record;
}

bool edited_file_apply_fixit(edited_file_record *file, int line, int start_column, int next_column,
                             const char *text, size_t length) {
  edited_line_record *record = get_or_insert_line(file, line);
  return record && apply_fixit(record, start_column, next_column, text, length);
}

// The count and the final-newline flag are taken together, right after the
// last line was read: the source-file cache only remembers the flag of the
// line it handed out last.
int get_num_lines(edited_file_record *file, bool *missing_final_newline) {
  VORN_ASSERT(missing_final_newline, "callers take the flag with the count, as the cache requires");
  if (file->num_lines == -1) {
    int count = 0;
    while (count < INT_MAX && read_source_line(file->file_name, count + 1)) ++count;
    file->num_lines = count;
    file->missing_final_newline = source_file_lacks_final_newline(file->file_name);
  }
  *missing_final_newline = file->missing_final_newline;
  return file->num_lines;
}

bool print_content(edited_file_record *file, pp_printer *pp) {
  bool missing_final_newline;
  int count = get_num_lines(file, &missing_final_newline);
  for (int number = 1; number <= count; ++number) {
    if (const edited_line_record *line = get_line(file, number)) {
      print_line(line, pp);
    } else {
      char_span text = read_source_line(file->file_name, number);
      // The printer may already hold earlier lines at this point; edited_file_get_content drops
      // that partial text when it sees false.
      if (!text) return false;
      append_bytes(pp, text.text, text.length);
    }
    // The last line gets a newline only if the file on disk ended with one, so an edit does not
    // alter the end of the file.
    if (number < count || !missing_final_newline) pp_end_line(pp);
  }
  return true;
}

// Hunks: a hunk starts 3 lines before its first edited line (at line 1 for
// lines below 5) and takes in the next edited line while that line, less 3,
// lies within the trailing context of the hunk's last edited line; it ends
// with that context or at the end of the file.  Each hunk's new start
// counts the lines added or removed by the hunks before it.
void print_diff(edited_file_record *file, pp_printer *pp, bool show_file_names) {
  if (show_file_names) {
    begin_colour(pp, "diff-filename");
    pp_append_cstring(pp, "--- ");
    pp_append_cstring(pp, file->file_name);
    pp_end_line(pp);
    pp_append_cstring(pp, "+++ ");
    pp_append_cstring(pp, file->file_name);
    pp_end_line(pp);
    end_colour(pp);
  }
  splay_node *node = splay_tree_first(&file->lines);
  if (!node) return;
  bool missing_final_newline;
  int count = get_num_lines(file, &missing_final_newline);
  int line_delta = 0;
  while (node) {
    const edited_line_record *first = line_of(node);
    const edited_line_record *last = first;
    int start = first->line_num < 5 ? 1 : first->line_num - 3;
    // Printing a hunk looks lines up and so rotates this very tree between two steps. The walk
    // survives it, because rotations neither move nodes in memory nor change which node comes next
    // in order.
    node = splay_tree_next(node);
    while (node && line_of(node)->line_num - 3 <= last->line_num + trailing_context(last)) {
      last = line_of(node);
      node = splay_tree_next(node);
    }
    int end = last->line_num + trailing_context(last);
    if (end > count) end = count;
    line_delta += print_diff_hunk(file, pp, start, end, start + line_delta);
  }
}

int print_diff_hunk(edited_file_record *file, pp_printer *pp, int old_start, int old_end,
                    int new_start) {
  int old_count = old_end - old_start + 1;
  int new_count = get_effective_line_count(file, old_start, old_end);
  begin_colour(pp, "diff-hunk");
  char header[128];
  snprintf(header, sizeof header, "%s -%i,%i +%i,%i %s", "@@", old_start, old_count, new_start,
           new_count, "@@\n");
  pp_append_text(pp, header, header + strlen(header));
  end_colour(pp);
  int number = old_start;
  while (number <= old_end) {
    if (!get_line(file, number)) {
      print_unedited_line(file, pp, ' ', number);
      ++number;
      continue;
    }
    // Neighbouring lines with records are taken as one run, so that their old texts are printed
    // together ahead of their new ones instead of alternating.
    int last = number;
    while (last < old_end && get_line(file, last + 1)) ++last;
    print_run_of_changed_lines(file, pp, number, last);
    number = last + 1;
  }
  return new_count - old_count;
}

void print_run_of_changed_lines(edited_file_record *file, pp_printer *pp, int first, int last) {
  begin_colour(pp, "diff-delete");
  // The first pass prints the old texts, read from disk. A line that only has lines inserted
  // before it is skipped, since its own text remains.
  for (int number = first; number <= last; ++number)
    if (vec_length(changed_line(file, number)->events) > 0)
      print_unedited_line(file, pp, '-', number);
  end_colour(pp);
  begin_colour(pp, "diff-insert");
  for (int number = first; number <= last; ++number) {
    const edited_line_record *line = changed_line(file, number);
    // Inserted lines come before the line they are attached to, as in print_line, so that the diff
    // and the content agree.
    for (uint32_t i = 0; i < vec_length(line->inserted); ++i) {
      const inserted_line &inserted = (*line->inserted)[i];
      pp_put_char(pp, '+');
      append_bytes(pp, inserted.text, static_cast<size_t>(inserted.length));
      pp_end_line(pp);
    }
    pp_put_char(pp, vec_length(line->events) > 0 ? '+' : ' ');
    append_bytes(pp, line->content, static_cast<size_t>(line->length));
    pp_end_line(pp);
  }
  end_colour(pp);
}

int get_effective_line_count(edited_file_record *file, int old_start, int old_end) {
  int count = 0;
  for (int number = old_start; number <= old_end; ++number) {
    const edited_line_record *line = get_line(file, number);
    count += 1 + (line ? static_cast<int>(vec_length(line->inserted)) : 0);
  }
  return count;
}

// Lines.

bool apply_fixit(edited_line_record *line, int start_column, int next_column, const char *text,
                 size_t length) {
  // Text of more than one byte that ends in a newline becomes a whole line in front of this one;
  // the columns are ignored and no event is recorded. "int x;\n" is stored as 6 bytes without its
  // newline. A lone newline goes on as an ordinary edit.
  if (length > 1 && text[length - 1] == '\n') {
    size_t kept = length - 1;
    if (kept > static_cast<size_t>(MAX_EDITED_LINE_LENGTH)) return false;
    inserted_line inserted = {static_cast<char *>(checked_memdup(text, kept, kept + 1)),
                              static_cast<int>(kept)};
    inserted.text[kept] = '\0';
    // Several lines inserted before the same line are kept, and printed, in the order their hints
    // came.
    vec_push(line->inserted, inserted);
    return true;
  }
  // Hints give columns of the line as it is on disk, while the copy may have been edited already,
  // so both ends are first mapped through the earlier events.
  int start = get_effective_column(line, start_column);
  int next = get_effective_column(line, next_column);
  // A hint that falls inside text an earlier hint removed can map before
  // the start of the line; it cannot be applied.
  if (start < 1 || next < 1) return false;
  // One past the last byte is allowed, so a hint can append: in a line of length 10, next may be
  // 11.
  if (next < start || next > line->length + 1) return false;
  int removed = next - start;
  // Checked while the length is still a size_t, since the conversion to int below would not be
  // reliable for a huge value. It also caps the edited line at MAX_EDITED_LINE_LENGTH.
  if (length > static_cast<size_t>(MAX_EDITED_LINE_LENGTH - (line->length - removed))) return false;
  int added = static_cast<int>(length);
  int new_length = line->length + added - removed;
  // Equality also forces growth, because the terminator needs one byte beyond the text.
  if (new_length >= line->capacity) {
    line->capacity = 2 * new_length + 2;
    line->content =
        static_cast<char *>(checked_realloc(line->content, static_cast<size_t>(line->capacity)));
  }
  // The tail must move before the new text is written, or a longer text would overwrite it;
  // memmove is needed as the ranges can overlap. In "a.b", replacing column 2 with "->" has start
  // 2 and next 3: "b" moves from offset 2 to 3, "->" fills offsets 1 and 2, and the result is
  // "a->b". The old length is still needed for the byte count here.
  memmove(line->content + start - 1 + added, line->content + next - 1,
          static_cast<size_t>(line->length - (next - 1)));
  if (length > 0) memcpy(line->content + start - 1, text, length);
  line->length = new_length;
  ensure_terminated(line);
  // The event holds the mapped column, which is valid only after the events before it; this is why
  // get_effective_column must replay them in order.
  vec_push(line->events, line_event{start, added - removed});
  return true;
}

int get_effective_column(const edited_line_record *line, int column) {
  for (uint32_t i = 0; i < vec_length(line->events); ++i) {
    const line_event &event = (*line->events)[i];
    // After "." in "a.b" became "->", the event is column 2 with delta 1, so column 3 maps to 4
    // and column 1 stays. As the event's own column shifts too, a second insertion at the same
    // place lands after the first.
    if (column >= event.column) column += event.delta;
  }
  return column;
}

void ensure_terminated(edited_line_record *line) {
  VORN_ASSERT(line->length < line->capacity, "a line's room is always twice its length plus 2");
  line->content[line->length] = '\0';
}

void print_line(const edited_line_record *line, pp_printer *pp) {
  for (uint32_t i = 0; i < vec_length(line->inserted); ++i) {
    const inserted_line &inserted = (*line->inserted)[i];
    append_bytes(pp, inserted.text, static_cast<size_t>(inserted.length));
    pp_end_line(pp);
  }
  // The line's own newline is left to print_content, which omits it when the file's last line had
  // none.
  append_bytes(pp, line->content, static_cast<size_t>(line->length));
}
