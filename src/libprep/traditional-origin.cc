// Traditional mode: where scanned text comes from.
//
// The tree holds one record per function-like expansion a line's scan
// enters, each naming its macro and the origin above it; asking whether text
// derives from a macro walks up from its origin, through the expansions
// whose replacements the text came through.  A text's runs map its offsets
// to origins; a replacement's runs are its own text's origin with, at each
// argument put in it, the runs the argument's text was collected with.
#include "libprep/traditional-origin.h"

#include "libprep/traditional.h"
#include "support/alloc.h"

uint32_t trad_origin_add(trad_origin_tree *tree, const ident_node *macro, uint32_t parent) {
  if (tree->count == tree->capacity || !tree->nodes) {
    tree->capacity = tree->capacity * 2 + 16;
    tree->nodes = static_cast<trad_origin *>(
        checked_realloc(tree->nodes, tree->capacity * sizeof(trad_origin)));
  }
  tree->nodes[tree->count] = {macro, parent};
  return tree->count++;
}

bool trad_origin_derives_from(const trad_origin_tree *tree, uint32_t origin,
                              const ident_node *macro) {
  for (; origin; origin = tree->nodes[origin].parent)
    if (tree->nodes[origin].macro == macro)
      return true;
  return false;
}

void trad_origin_tree_clear(trad_origin_tree *tree) { tree->count = 1; }

void trad_origin_runs_grow(trad_origin_runs *runs) {
  runs->capacity = runs->capacity * 2 + 16;
  runs->runs = static_cast<trad_origin_run *>(
      checked_realloc(runs->runs, runs->capacity * sizeof(trad_origin_run)));
}

namespace {

// The index of the run of COLLECTED that holds OFFSET, at or after the
// first run's offset.
unsigned run_holding(const trad_origin_runs *collected, size_t offset) {
  unsigned low = collected->first, high = collected->count;
  while (high - low > 1) {
    unsigned middle = low + (high - low) / 2;
    if (collected->runs[middle].offset <= offset)
      low = middle;
    else
      high = middle;
  }
  return low;
}

} // namespace

void trad_origin_runs_of_replacement(trad_origin_runs *runs, uint32_t body,
                                     const trad_inserted_args *inserted,
                                     const trad_origin_runs *collected,
                                     const size_t *arg_offsets) {
  runs->first = runs->count;
  const unsigned from_count = collected->count;
  if (from_count == collected->first || inserted->count == 0)
    return;
  trad_origin_runs_add(runs, 0, body);
  const trad_origin_run *from = collected->runs;
  for (size_t i = 0; i < inserted->count; ++i) {
    const trad_inserted_arg arg = inserted->args[i];
    if (arg.in_string || arg.length == 0)
      continue;
    const size_t start = arg_offsets[2 * (arg.param_index - 1)];
    const size_t end = start + arg.length;
    unsigned r = run_holding(collected, start);
    trad_origin_runs_add(runs, arg.offset, from[r].origin);
    for (++r; r < from_count && from[r].offset < end; ++r)
      trad_origin_runs_add(runs, arg.offset + (from[r].offset - start), from[r].origin);
    trad_origin_runs_add(runs, arg.offset + arg.length, body);
  }
  // Arguments of no length, or all inside string literals, leave the text
  // BODY's alone: it needs no runs.
  if (runs->count - runs->first == 1)
    runs->count = runs->first;
}
