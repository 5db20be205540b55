// Statistics and text dumps of a line-map set.
#include <cstdio>

#include "libprep/line-map.h"

namespace {

// A map's numeric reason is the index here, so the order of the names has to follow the order of
// the lc_reason values.
const char *const REASON_NAMES[] = {"LC_ENTER",           "LC_LEAVE",       "LC_RENAME",
                                    "LC_RENAME_VERBATIM", "LC_ENTER_MACRO", "LC_MODULE"};

// The bound is taken from the array itself; with six names, a reason of 6 or more gives question
// marks.
const char *reason_name(unsigned reason) {
  return reason < sizeof REASON_NAMES / sizeof REASON_NAMES[0] ? REASON_NAMES[reason] : "???";
}

// printf shows a missing text this way on the hosts the suite runs on.
const char *text_or_null(const char *text) { return text ? text : "(null)"; }

}  // namespace

// The record is cleared first because the token byte totals below are built up with +=.
void linemap_collect_stats(const linemap_set *set, linemap_stats *stats) {
  *stats = {};
  stats->ordinary_maps_allocated = set->ordinary_allocated;
  stats->ordinary_maps_used = static_cast<uint64_t>(set->ordinary_used);
  stats->ordinary_map_bytes_allocated = set->ordinary_allocated * sizeof(ordinary_map);
  stats->ordinary_map_bytes_used = set->ordinary_used * sizeof(ordinary_map);
  // These two totals come from process-wide counters, not from SET, so with several sets they do
  // not describe this one alone.
  stats->macro_expansions = expanded_macro_count;
  stats->macro_tokens = macro_token_count;
  stats->macro_maps_used = static_cast<uint64_t>(set->macro_used);
  stats->macro_map_bytes_allocated = set->macro_allocated * sizeof(macro_map);
  stats->macro_map_bytes_used = set->macro_used * sizeof(macro_map);
  for (int i = 0; i < set->macro_used; ++i) {
    const macro_map &map = set->macro_maps[i];
    // A token owns a pair of locations, so 3 tokens add six. Widening the count first keeps the
    // product in 64 bits.
    stats->token_location_bytes += 2 * uint64_t{map.token_count} * sizeof(location_t);
    // When spelling and definition are the same location, one of the pair is redundant, and that
    // one is counted.
    for (uint32_t t = 0; t < map.token_count; ++t)
      if (map.token_locations[2 * t] == map.token_locations[2 * t + 1])
        stats->duplicated_location_bytes += sizeof(location_t);
  }
  stats->adhoc_bytes_allocated = set->adhoc_allocated * sizeof(adhoc_location_entry);
  stats->adhoc_entries_used = set->adhoc_used;
}

// INDEX is not checked against the used count; the caller keeps it in range, as the loops in
// linemap_dump do.
void linemap_dump_map(FILE *stream, linemap_set *set, unsigned index, bool is_macro) {
  if (!stream) stream = stderr;
  if (is_macro) {
    const macro_map *map = &set->macro_maps[index];
    fprintf(stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n", index,
            static_cast<const void *>(map), map->start, "LC_ENTER_MACRO", "no");
    fprintf(stream, "Macro: %s (%u tokens)\n", text_or_null(linemap_macro_map_name(map)),
            map->token_count);
  } else {
    const ordinary_map *map = &set->ordinary_maps[index];
    fprintf(stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n", index,
            static_cast<const void *>(map), map->start, reason_name(map->reason),
            map->sysp ? "yes" : "no");
    fprintf(stream, "File: %s:%d\n", text_or_null(map->file), static_cast<int>(map->first_line));
    // The includer points into the ordinary array, so subtracting the array start gives its index.
    // A map without one shows -1.
    const ordinary_map *includer = linemap_includer_map(set, map);
    fprintf(stream, "Included from: [%d] %s\n",
            includer ? static_cast<int>(includer - set->ordinary_maps) : -1,
            includer ? text_or_null(includer->file) : "None");
  }
  fputc('\n', stream);
}

// The counts are upper limits: asking for 5 ordinary maps when 3 exist prints maps 0 to 2. Zero
// drops that section, heading included.
void linemap_dump(FILE *stream, linemap_set *set, unsigned ordinary_count,
                  unsigned macro_count) {
  if (!set) return;
  if (!stream) stream = stderr;
  fprintf(stream, "# of ordinary maps:  %d\n", set->ordinary_used);
  fprintf(stream, "# of macro maps:     %d\n", set->macro_used);
  fprintf(stream, "Include stack depth: %d\n", static_cast<int>(set->depth));
  fprintf(stream, "Highest location:    %u\n", set->highest_location);
  if (ordinary_count) {
    fprintf(stream, "\nOrdinary line maps\n");
    for (unsigned i = 0; i < ordinary_count && i < static_cast<unsigned>(set->ordinary_used); ++i)
      linemap_dump_map(stream, set, i, false);
    fputc('\n', stream);
  }
  if (macro_count) {
    fprintf(stream, "\nMacro line maps\n");
    for (unsigned i = 0; i < macro_count && i < static_cast<unsigned>(set->macro_used); ++i)
      linemap_dump_map(stream, set, i, true);
    fputc('\n', stream);
  }
}

void linemap_dump_location(linemap_set *set, location_t loc, FILE *stream) {
  // Stripping the ad-hoc part first lets the unknown location be recognised even when it carries
  // ad-hoc data.
  loc = linemap_resolve_adhoc(set, loc);
  if (loc == UNKNOWN_LOCATION) return;
  if (!stream) stream = stderr;
  const char *path = "";
  const char *from = "";
  int line = -1, column = -1, sysp = -1, expanded = -1, reached = -1;
  const ordinary_map *map = nullptr;
  // Reserved locations belong to no map, so they print with the -1 values and the null map set
  // above.
  if (loc >= RESERVED_LOCATION_COUNT) {
    // For a macro token, the file, line and column therefore describe its place in the macro
    // definition, while E still tells that LOC came from an expansion.
    location_t resolved =
        linemap_resolve_location(set, loc, LRK_MACRO_DEFINITION_LOCATION, &map);
    reached = static_cast<int>(resolved);
    if (map) {
      expanded_source_location where = linemap_expand_location(set, map, resolved);
      path = text_or_null(map->file);
      line = where.line;
      column = where.column;
      sysp = where.sysp ? 1 : 0;
      if (linemap_is_macro_location(set, loc)) {
        expanded = 1;
        from = "N/A";
      } else {
        expanded = 0;
        const ordinary_map *includer = linemap_includer_map(set, map);
        from = includer ? text_or_null(includer->file) : "<NULL>";
      }
    }
  }
  fprintf(stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%d,R:%d}", path, from, line, column,
          sysp, static_cast<const void *>(map), expanded, static_cast<int>(loc), reached);
}
