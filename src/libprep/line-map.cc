// The line-map set: ordinary maps, line and column locations, and lookup.
//
// Ordinary maps are kept in one array in increasing order of their start.
// A new map starts just above the highest location handed out (aligned to
// the range bits).  Beginning a line reuses the current map when the new
// line fits its column and range bits and the jump is short; otherwise it
// picks new bits (at least 7 column bits, enough for the expected width)
// and, unless the current map still holds only its first line, starts a
// new map.  When the location space runs short, lines lose their range
// bits, then their column bits; once it is exhausted, line starts are 0 and
// the highest location stays pinned just below the limit.
//
// Lookup tries the map found last and otherwise binary-searches the maps on
// the side of it where the location lies.
#include "libprep/line-map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "invariant.h"
#include "support/alloc.h"
#include "support/filenames.h"

namespace {

// The highest location and line while the location space is exhausted.
const location_t PINNED_LOCATION = LINE_MAP_LOCATION_LIMIT - 1;

// The hash adds up exactly the fields that adhoc_entry_equal compares, so equal entries hash
// alike. A field added to one has to be added to the other.
uint32_t adhoc_entry_hash(const void *p) {
  const auto *entry = static_cast<const adhoc_location_entry *>(p);
  return entry->locus + entry->start + entry->finish +
         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->data));
}

// DATA is compared as a pointer, so two entries with equal contents at different addresses stay
// distinct.
int adhoc_entry_equal(const void *a, const void *b) {
  const auto *x = static_cast<const adhoc_location_entry *>(a);
  const auto *y = static_cast<const adhoc_location_entry *>(b);
  return x->locus == y->locus && x->start == y->start && x->finish == y->finish &&
         x->data == y->data;
}

ptr_hash_table *new_adhoc_table() {
  return ptr_hash_table_create(100, adhoc_entry_hash, adhoc_entry_equal, nullptr);
}

// The start of the last line of MAP that begins before END.
location_t last_line_start(const ordinary_map *map, location_t end) {
  // END is exclusive and must lie above the start of MAP. The shifts clear the column and range
  // bits: with start 4096, 12 bits and END 12300, the offset 8203 becomes 8192 and the result is
  // 12288.
  location_t offset = end - 1 - map->start;
  return map->start + ((offset >> map->column_and_range_bits) << map->column_and_range_bits);
}

void trace_include(const linemap_set *set, const ordinary_map *map) {
  // The depth has already been raised for the file being entered, so the main file prints no dot
  // and a file it includes prints one.
  for (uint32_t i = 1; i < set->depth; ++i) putc('.', stderr);
  fprintf(stderr, " %s\n", map->file ? map->file : "(null)");
}

// The ordinary map containing LOC, searched in the half of the array on
// LOC's side of the cached map.
int find_ordinary_index(linemap_set *set, location_t loc) {
  int used = set->ordinary_used;
  // An empty set is the one case that yields -1; a location below the first map yields index 0.
  if (used == 0) return -1;
  int cache = set->ordinary_cache;
  if (cache < 0 || cache >= used) cache = 0;
  const ordinary_map *maps = set->ordinary_maps;
  // The last map has no upper bound, so it takes every location from its start on.
  if (loc >= maps[cache].start && (cache == used - 1 || loc < maps[cache + 1].start)) {
    set->ordinary_cache = cache;
    return cache;
  }
  int lo, hi;
  if (loc >= maps[cache].start) {
    lo = cache;
    hi = used;
  } else {
    lo = 0;
    hi = cache;
  }
  // The answer stays in lo and hi is exclusive. With starts 32, 4096 and 8192 and location 5000,
  // lo moves from 0 to 1, then hi drops to 2, leaving index 1.
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (loc < maps[mid].start)
      hi = mid;
    else
      lo = mid;
  }
  set->ordinary_cache = lo;
  return lo;
}

}  // namespace

// Old contents are overwritten without being freed, so SET should own nothing at this point.
// Options such as default_range_bits are zeroed too and have to be set afterwards.
void linemap_prepare_set(linemap_set *set, location_t builtin_location) {
  memset(static_cast<void *>(set), 0, sizeof *set);
  set->reallocator = checked_realloc;
  // Starting at 1 puts the first map above it: at 32 with 5 range bits, at 2 with none.
  set->highest_location = 1;
  set->highest_line = 1;
  set->adhoc_table = new_adhoc_table();
  set->builtin_location = builtin_location;
}

// The entries in adhoc_array stay, which is what lets linemap_rebuild_adhoc_table hash them again.
// A second call does no harm, as the pointers are nulled.
void linemap_free_adhoc_table(linemap_set *set) {
  free(set->adhoc_runs);
  set->adhoc_runs = nullptr;
  set->adhoc_runs_used = set->adhoc_runs_allocated = 0;
  if (!set->adhoc_table) return;
  ptr_hash_table_destroy(set->adhoc_table);
  set->adhoc_table = nullptr;
}

// A table already present would be lost here, so linemap_free_adhoc_table comes first. The slots
// hold pointers into adhoc_array and are valid only while that array stays in place.
void linemap_rebuild_adhoc_table(linemap_set *set) {
  set->adhoc_table = new_adhoc_table();
  set->adhoc_hashed_locus_max = 0;
  for (uint32_t i = 0; i < set->adhoc_used; ++i) {
    adhoc_location_entry *entry = &set->adhoc_array[i];
    *ptr_hash_table_slot(set->adhoc_table, entry, 1) = entry;
    // Macro locations are left out, so the maximum speaks for ordinary loci alone.
    if (entry->locus < LINE_MAP_LOCATION_LIMIT && entry->locus > set->adhoc_hashed_locus_max)
      set->adhoc_hashed_locus_max = entry->locus;
  }
  set->adhoc_runs_used = 0;
}

// Appends COUNT records to one of the two arrays and returns the first. Growing can move the
// array, so map pointers obtained earlier may dangle after this call; callers that need a map
// across it keep its index.
line_map *linemap_new_raw_maps(linemap_set *set, bool macro, unsigned count) {
  size_t record = macro ? sizeof(macro_map) : sizeof(ordinary_map);
  // These are references, so the updates below reach the fields of the chosen kind in SET.
  uint32_t &allocated = macro ? set->macro_allocated : set->ordinary_allocated;
  int32_t &used = macro ? set->macro_used : set->ordinary_used;
  void *maps = macro ? static_cast<void *>(set->macro_maps) : set->ordinary_maps;
  uint64_t needed = static_cast<uint64_t>(used) + count;
  if (needed > allocated) {
    uint64_t base = allocated ? allocated : 128;
    // Capacity at least doubles: the first request for one map gives 256 records, and needing a
    // 257th gives 514.
    uint64_t records = 2 * (needed > base ? needed : base);
    size_t bytes = records * record;
    if (set->round_alloc_size) bytes = set->round_alloc_size(bytes);
    // Rounding may have enlarged the block, and the whole records that fit in the extra room are
    // used.
    uint64_t capacity = bytes / record;
    VORN_ASSERT(capacity >= needed && capacity <= INT32_MAX,
                "map counts stay far below 2^31, and the rounding only adds room");
    linemap_realloc_fn reallocate = set->reallocator ? set->reallocator : checked_realloc;
    maps = reallocate(maps, capacity * record);
    // Only the added tail is cleared. The old capacity marks where it begins, so allocated is
    // updated afterwards.
    memset(static_cast<char *>(maps) + allocated * record, 0, (capacity - allocated) * record);
    allocated = static_cast<uint32_t>(capacity);
    if (macro)
      set->macro_maps = static_cast<macro_map *>(maps);
    else
      set->ordinary_maps = static_cast<ordinary_map *>(maps);
  }
  line_map *first = macro ? static_cast<line_map *>(&set->macro_maps[used])
                          : static_cast<line_map *>(&set->ordinary_maps[used]);
  used += count;
  return first;
}

// Adds a map above all locations handed out so far and makes it current. Null comes back only when
// the main file is left without naming a file. Column bits are still zero; linemap_begin_line
// picks them.
const ordinary_map *linemap_start_map(linemap_set *set, lc_reason reason, unsigned sysp,
                                      const char *file, uint32_t first_line) {
  // Close to the column limit, range bits are dropped, so the start needs no alignment there.
  unsigned range_bits =
      static_cast<uint64_t>(set->highest_location) + 1 >= LINE_MAP_MAX_LOCATION_WITH_COLS
          ? 0
          : set->default_range_bits;
  int previous = set->ordinary_used - 1;
  if (reason == LC_LEAVE && !file &&
      (previous < 0 || set->ordinary_maps[previous].included_from == 0)) {
    // Leaving the main file.
    if (set->depth > 0) set->depth--;
    return nullptr;
  }
  // Moves to the next multiple of the range size: highest 100 with 5 range bits gives 132, cut
  // down to 128. The 64-bit sum cannot wrap before the limit test.
  uint64_t start = (static_cast<uint64_t>(set->highest_location) + (1u << range_bits)) &
                   ~static_cast<uint64_t>((1u << range_bits) - 1);
  // Out of ordinary locations: the map starts at the last one, so that the
  // array stays sorted.
  if (start >= LINE_MAP_LOCATION_LIMIT) start = PINNED_LOCATION;

  int from = -1;
  if (reason == LC_LEAVE) {
    VORN_ASSERT(previous >= 0, "leaving a file needs a map of it");
    // The includer is kept as an index because adding the new map below may move the array.
    from = find_ordinary_index(set, set->ordinary_maps[previous].included_from);
    VORN_ASSERT(from >= 0, "the includer's map is still in the set");
  }

  auto *map = static_cast<ordinary_map *>(linemap_new_raw_maps(set, false, 1));
  map->start = static_cast<location_t>(start);
  if (file && *file == '\0' && reason != LC_RENAME_VERBATIM) file = "<stdin>";
  // The verbatim form matters only for the file name, so from here on it is treated as a plain
  // rename.
  if (reason == LC_RENAME_VERBATIM) reason = LC_RENAME;
  map->reason = reason;

  if (reason == LC_LEAVE && !file) {
    const ordinary_map *from_map = &set->ordinary_maps[from];
    file = from_map->file;
    sysp = from_map->sysp;
    first_line = ordinary_map_line(from_map, set->ordinary_maps[from + 1].start);
  }
  map->sysp = static_cast<uint8_t>(sysp);
  map->file = file;
  map->first_line = first_line;
  map->column_and_range_bits = 0;
  map->range_bits = 0;
  set->ordinary_cache = set->ordinary_used - 1;
  set->highest_location = map->start;
  set->highest_line = map->start;
  // With a hint of 0, the first column asked for goes through linemap_begin_line, which chooses
  // real column bits.
  set->max_column_hint = 0;

  map->included_from = 0;
  if (reason == LC_RENAME) {
    // A rename stays in the same file, so the includer carries over from the previous map.
    if (previous >= 0) map->included_from = set->ordinary_maps[previous].included_from;
  } else if (reason == LC_ENTER) {
    // The main file keeps an includer of 0, which the early test for leaving it depends on. Others
    // point at the start of the line that was current when they were entered.
    if (set->depth > 0 && previous >= 0)
      map->included_from = last_line_start(&set->ordinary_maps[previous], map->start);
    set->depth++;
    if (set->trace_includes) trace_include(set, map);
  } else if (reason == LC_LEAVE) {
    set->depth--;
    // Back in the includer, the new map takes over that file's own includer.
    map->included_from = set->ordinary_maps[from].included_from;
  }
  return map;
}

location_t linemap_add_module_map(linemap_set *set, location_t from, const char *name) {
  auto *map = const_cast<ordinary_map *>(linemap_start_map(set, LC_MODULE, 0, name, 0));
  map->included_from = from;
  return linemap_begin_line(set, 0, 0);
}

// Continues, at the top of the location range, the file and line that were current just before map
// INDEX. Index 0 has no predecessor and gives 0, as does an index past the end.
location_t linemap_reenter_map(linemap_set *set, unsigned index) {
  if (index == 0 || index >= static_cast<unsigned>(set->ordinary_used)) return 0;
  const ordinary_map *before = &set->ordinary_maps[index - 1];
  // These values are copied out now because starting the new map may move the array BEFORE points
  // into.
  unsigned sysp = before->sysp;
  const char *file = before->file;
  location_t included_from = before->included_from;
  uint32_t line = ordinary_map_line(before, set->ordinary_maps[index].start - 1);
  auto *map = const_cast<ordinary_map *>(
      linemap_start_map(set, LC_RENAME_VERBATIM, sysp, file, line));
  // The rename took the includer of the latest map, which can belong to another file, so it is
  // replaced.
  map->included_from = included_from;
  return map->start;
}

// The change applies to the whole map that holds LOC, not just to one line.
void linemap_set_includer(linemap_set *set, location_t loc, location_t from) {
  int index = find_ordinary_index(set, linemap_resolve_adhoc(set, loc));
  if (index >= 0) set->ordinary_maps[index].included_from = from;
}

namespace {

// Records an exhausted location space.
location_t pin_locations(linemap_set *set) {
  set->highest_location = PINNED_LOCATION;
  set->highest_line = PINNED_LOCATION;
  set->max_column_hint = 1;
  return 0;
}

// Whether the current line of MAP can take TO_LINE without new bits.
bool line_fits_map(const linemap_set *set, const ordinary_map *map, int64_t delta,
                   unsigned hint) {
  unsigned crb = map->column_and_range_bits;
  unsigned rb = map->range_bits;
  unsigned column_bits = crb - rb;
  location_t highest = set->highest_location;
  if (delta < 0) return false;
  // A skipped line uses up a full line of locations. With 12 bits, a jump of 20 lines costs 240
  // here and passes, while 100 lines cost 1200 and call for a new map.
  if (!(delta < 11 || delta * crb < 1001)) return false;
  // The expected column has to fit: 130 shifted right by 7 column bits is 1, so the line needs
  // wider bits.
  if ((hint >> column_bits) != 0) return false;
  // Lines of up to 80 columns do not keep a layout of 10 or more column bits, which would use up
  // space too fast.
  if (!(hint > 80 || column_bits < 10)) return false;
  // Above the packed range limit a map may no longer have range bits, and past the column limit it
  // is kept only while no column hint is set.
  return highest <= LINE_MAP_PACKED_RANGE_LIMIT ||
         (rb == 0 && (highest <= LINE_MAP_MAX_LOCATION_WITH_COLS ||
                      (set->max_column_hint == 0 && highest < LINE_MAP_LOCATION_LIMIT)));
}

}  // namespace

// Returns the location of column 0 of TO_LINE, or 0 when the space is used up. Columns on this
// line are then handed out by linemap_location_for_wide_column.
location_t linemap_begin_line(linemap_set *set, uint32_t to_line, unsigned hint) {
  VORN_ASSERT(set->ordinary_used > 0, "a line begins only inside an entered file");
  ordinary_map *map = linemap_last_ordinary_map(set);
  unsigned crb = map->column_and_range_bits;
  unsigned rb = map->range_bits;
  location_t highest = set->highest_location;
  location_t line_start = set->highest_line;
  uint32_t last_line = ordinary_map_line(map, line_start);
  // The difference is signed because a line number can go backwards; that rules out the current
  // map.
  int64_t delta = static_cast<int64_t>(to_line) - last_line;

  uint64_t result;
  unsigned new_hint = set->max_column_hint;
  if (line_fits_map(set, map, delta, hint)) {
    // The shift is done in 64 bits so that the limit test below sees overshoot instead of a
    // wrapped value. From 4096 with 12 bits, two lines on gives 12288.
    result = line_start + (static_cast<uint64_t>(delta) << crb);
  } else {
    unsigned column_bits, range_bits;
    // Past the column limit, or for a line that is too wide, lines are still told apart but
    // columns are not.
    if (hint > LINE_MAP_MAX_COLUMN || highest > LINE_MAP_MAX_LOCATION_WITH_COLS) {
      if (highest > PINNED_LOCATION) return pin_locations(set);
      column_bits = 0;
      range_bits = 0;
      new_hint = 1;
    } else {
      range_bits = highest <= LINE_MAP_PACKED_RANGE_LIMIT ? set->default_range_bits : 0;
      // A hint equal to a power of two needs the next bit as well: 128 and 130 both end at 8 bits,
      // and the new hint is then 256.
      column_bits = 7;
      while ((1u << column_bits) <= hint) column_bits++;
      new_hint = 1u << column_bits;
    }
    unsigned new_crb = column_bits + range_bits;
    uint32_t column_of_highest = ((highest - map->start) & ((1u << crb) - 1)) >> rb;
    // Changing the bits in place would alter the meaning of locations already given out. It is
    // therefore allowed only while the map holds just its first line, the columns used still fit,
    // and no range bits are lost. Going backwards or running out of line bits also forces a new
    // map.
    bool new_map = delta < 0 || ((line_start - map->start) >> crb) != 0 ||
                   (column_of_highest >> column_bits) != 0 ||
                   (static_cast<uint64_t>(to_line - map->first_line) >> (32 - new_crb)) != 0 ||
                   range_bits < rb;
    if (new_map)
      map = const_cast<ordinary_map *>(
          linemap_start_map(set, LC_RENAME, map->sysp, map->file, to_line));
    map->column_and_range_bits = static_cast<uint8_t>(new_crb);
    map->range_bits = static_cast<uint8_t>(range_bits);
    // A fresh map begins at TO_LINE, so the result is its start; a reused one may have to skip
    // some lines.
    result = map->start + (static_cast<uint64_t>(to_line - map->first_line) << new_crb);
  }
  if (result >= LINE_MAP_LOCATION_LIMIT) return pin_locations(set);
  location_t r = static_cast<location_t>(result);
  set->highest_line = r;
  // Beginning the same line again can give a start below columns already handed out, so the
  // highest location must not drop.
  if (r > set->highest_location) set->highest_location = r;
  set->max_column_hint = new_hint;
  return r;
}

// Gives the location of COLUMN on the current line, widening the layout if needed. When columns
// can no longer be recorded, the start of the line is returned instead.
location_t linemap_location_for_wide_column(linemap_set *set, unsigned column) {
  location_t r = set->highest_line;
  const ordinary_map *map = linemap_last_ordinary_map(set);
  VORN_ASSERT(map, "a column is asked for only inside an entered file");
  if (column >= set->max_column_hint) {
    if (r > LINE_MAP_MAX_LOCATION_WITH_COLS || column > LINE_MAP_MAX_COLUMN) return r;
    // The extra 50 leaves slack for the columns that follow: column 130 asks for 180, which gives
    // 8 bits and covers columns up to 255.
    r = linemap_begin_line(set, ordinary_map_line(map, r), column + 50);
    // Beginning the line may have added a map and moved the array, so the earlier pointer is not
    // reused.
    map = linemap_last_ordinary_map(set);
    if (map->column_and_range_bits == 0 || r == 0) return r;
  }
  r += column << map->range_bits;
  if (r > set->highest_location) set->highest_location = r;
  return r;
}

// MAP need not be the latest one, but LINE must not come before its first line, or the unsigned
// difference wraps.
location_t linemap_location_for_line_column(linemap_set *set, const ordinary_map *map,
                                            uint32_t line, unsigned column) {
  unsigned crb = map->column_and_range_bits;
  unsigned rb = map->range_bits;
  uint64_t r = map->start + (static_cast<uint64_t>(line - map->first_line) << crb);
  // Only the column bits: a wide column must not spill into the line.
  if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS) r += (column & ((1u << (crb - rb)) - 1)) << rb;
  // The result stays below the macro locations, which would otherwise be found in place of MAP.
  uint64_t cap = linemap_lowest_macro_location(set) - 1;
  if (r > cap) r = cap;
  location_t result = static_cast<location_t>(r);
  if (result > set->highest_location) set->highest_location = result;
  return result;
}

// Moves LOC by COLUMNS on its line, or gives back the starting location if that cannot be
// expressed. A successful move drops the ad-hoc data.
location_t linemap_location_offset(linemap_set *set, location_t loc, int columns) {
  location_t pure = linemap_resolve_adhoc(set, loc);
  if (linemap_is_macro_location(set, pure) || columns == 0 || pure < RESERVED_LOCATION_COUNT)
    return loc;
  loc = pure;
  int index = find_ordinary_index(set, loc);
  if (index < 0) return loc;
  const ordinary_map *map = &set->ordinary_maps[index];
  // A negative count wraps in unsigned arithmetic and so subtracts: -2 columns with 5 range bits
  // lowers the location by 64.
  location_t target = loc + (static_cast<location_t>(columns) << map->range_bits);
  if (map->start >= target) return loc;
  uint32_t line = ordinary_map_line(map, loc);
  const ordinary_map *reached = map;
  // One line can continue in a later map after its column bits were widened. Such a map is
  // followed only if it is a rename of the same file that starts no later than this line.
  for (int next = index + 1; next < set->ordinary_used; ++next) {
    const ordinary_map *following = &set->ordinary_maps[next];
    if (target < following->start) break;
    if (following->reason != LC_RENAME || following->first_line > line) return loc;
    if (following->file != reached->file &&
        (!following->file || !reached->file ||
         filename_compare(following->file, reached->file) != 0))
      return loc;
    reached = following;
  }
  // The column is read with the bits of the original map and encoded again with those of the map
  // reached, as the two layouts can differ.
  int64_t column = static_cast<int64_t>(ordinary_map_column(map, loc)) + columns;
  unsigned column_bits = reached->column_and_range_bits - reached->range_bits;
  // A column outside the layout would be masked to a wrong one, so it is refused here.
  if (column < 0 || (column >> column_bits) != 0) return loc;
  location_t r =
      linemap_location_for_line_column(set, reached, line, static_cast<unsigned>(column));
  if (r > set->highest_location || linemap_find_map(set, r) != reached) return loc;
  return r;
}

// Null means a reserved location or no map at all. The result points into the set's arrays and may
// dangle once another map is added.
const line_map *linemap_find_map(linemap_set *set, location_t loc) {
  loc = linemap_resolve_adhoc(set, loc);
  if (linemap_is_macro_location(set, loc)) {
    int index = linemap_macro_map_index(set, loc);
    return index < 0 ? nullptr : &set->macro_maps[index];
  }
  if (loc < RESERVED_LOCATION_COUNT) return nullptr;
  int index = find_ordinary_index(set, loc);
  return index < 0 ? nullptr : &set->ordinary_maps[index];
}

const ordinary_map *linemap_find_ordinary_map(linemap_set *set, location_t loc) {
  const line_map *map = linemap_find_map(set, loc);
  return linemap_is_macro_map(map) ? nullptr : static_cast<const ordinary_map *>(map);
}

// The main file has includer 0, which is reserved, so it gives null.
const ordinary_map *linemap_includer_map(linemap_set *set, const ordinary_map *map) {
  if (!set || map->included_from < RESERVED_LOCATION_COUNT) return nullptr;
  return linemap_find_ordinary_map(set, map->included_from);
}

expanded_source_location linemap_expand_location(linemap_set *set, const line_map *map,
                                                 location_t loc) {
  expanded_source_location result = {};
  // The data is taken before the location is replaced by its locus, so it is reported even when
  // that locus is reserved and the rest stays zero.
  if (is_adhoc_location(loc)) {
    result.data = linemap_adhoc_data(set, loc);
    loc = linemap_adhoc_locus(set, loc);
  }
  if (loc < RESERVED_LOCATION_COUNT) return result;
  // The reserved case has returned above, so MAP may be null only for those locations.
  VORN_ASSERT(map && !linemap_is_macro_location(set, loc),
              "callers expand an ordinary location with the map they found for it");
  const auto *ordinary = static_cast<const ordinary_map *>(map);
  result.file = ordinary->file;
  result.line = static_cast<int>(ordinary_map_line(ordinary, loc));
  result.column = static_cast<int>(ordinary_map_column(ordinary, loc));
  result.sysp = ordinary->sysp != 0;
  return result;
}

// Searches from the newest map back, so a file entered several times gives its latest stretch.
// *LOC is left alone when the file is not found.
bool linemap_last_location_of_file(linemap_set *set, const char *file, location_t *loc) {
  for (int i = set->ordinary_used - 1; i >= 0; --i) {
    const ordinary_map *map = &set->ordinary_maps[i];
    if (!map->file || filename_compare(map->file, file) != 0) continue;
    *loc = i == set->ordinary_used - 1 ? set->highest_location
                                       : set->ordinary_maps[i + 1].start - 1;
    return true;
  }
  return false;
}

// Walks from the last map out through its includers, printing one line per file still open. The
// main file is not printed, since its includer is 0.
void linemap_report_unclosed_files(linemap_set *set) {
  int index = set->ordinary_used - 1;
  while (index >= 0 && set->ordinary_maps[index].included_from != 0) {
    const ordinary_map *map = &set->ordinary_maps[index];
    fprintf(stderr, "line-map: file \"%s\" entered but not left\n", map->file);
    int includer = find_ordinary_index(set, map->included_from);
    // An includer lies before what it includes; anything else would loop.
    if (includer >= index) break;
    // The index falls on every round, so the walk ends.
    index = includer;
  }
}
