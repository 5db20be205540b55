// Traditional mode: where the text a line's scan reads comes from, so that
// a macro invoking itself is told from a macro invoked again through the
// arguments it was given.
//
// The text of a function-like macro's expansion, but for the arguments put
// in it, has an origin: the macro, and the origin of the text its
// invocation's name was read from.  An object-like macro's text keeps the
// origin of its name's text (only function-like macros are asked whether
// they refer to themselves).  The origins of a line form a tree whose root,
// 0, is the buffer's own text.  An argument keeps, stretch by stretch, the
// origins of the text it was collected from.  Text derives from a macro when
// its origin or one above it is that macro's: an invocation of the macro
// read there is the macro referring to itself, however many other expansions
// lie between.
#ifndef VORN_LIBPREP_TRADITIONAL_ORIGIN_H
#define VORN_LIBPREP_TRADITIONAL_ORIGIN_H

#include <cstddef>
#include <cstdint>

struct ident_node;
struct trad_inserted_args;

struct trad_origin {
  const ident_node *macro;
  uint32_t parent;
};

// The origins of a line's scan; 0, the buffer's text, has no record.
struct trad_origin_tree {
  trad_origin *nodes = nullptr;
  uint32_t count = 1;
  uint32_t capacity = 0;
};

// The origin of a text's stretch from OFFSET up to the next run's offset.
struct trad_origin_run {
  size_t offset;
  uint32_t origin;
};

// Runs in order of offset, from FIRST on: the runs below FIRST, if any,
// belong to other texts.
struct trad_origin_runs {
  trad_origin_run *runs = nullptr;
  unsigned first = 0;
  unsigned count = 0;
  unsigned capacity = 0;
};

// The origin of the text of an expansion of MACRO whose name was read from
// text of origin PARENT.
uint32_t trad_origin_add(trad_origin_tree *tree, const ident_node *macro, uint32_t parent);

// Whether text of ORIGIN derives from an expansion of MACRO.
bool trad_origin_derives_from(const trad_origin_tree *tree, uint32_t origin,
                              const ident_node *macro);

// Forgets every origin but the buffer's: none is referred to any more.
void trad_origin_tree_clear(trad_origin_tree *tree);

// Makes room for more runs.
void trad_origin_runs_grow(trad_origin_runs *runs);

// Text from OFFSET on has ORIGIN, up to the next run added: a run of the
// origin of the last one adds nothing, and one at the last one's offset
// replaces it.
inline void trad_origin_runs_add(trad_origin_runs *runs, size_t offset, uint32_t origin) {
  unsigned count = runs->count;
  // An empty last run gives way.
  if (count > runs->first && runs->runs[count - 1].offset == offset)
    --count;
  runs->count = count;
  if (count > runs->first && runs->runs[count - 1].origin == origin)
    return;
  if (count == runs->capacity)
    trad_origin_runs_grow(runs);
  runs->runs[runs->count++] = {offset, origin};
}

// Adds, after the runs there are, those of a replacement whose own text
// has origin BODY, offsets counted from its start: the stretch of each
// argument of INSERTED takes the runs COLLECTED gave the argument's text
// where it was collected (argument k from offset ARG_OFFSETS[2k] up to
// ARG_OFFSETS[2k + 1] of that text).  An argument escaped inside a string
// literal, whose bytes no longer match the text collected and whose names
// are not read, counts as BODY.  A replacement all of BODY adds none.
void trad_origin_runs_of_replacement(trad_origin_runs *runs, uint32_t body,
                                     const trad_inserted_args *inserted,
                                     const trad_origin_runs *collected,
                                     const size_t *arg_offsets);

#endif
