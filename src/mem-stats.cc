// The vector memory-usage registry and the usage table dump.
//
// A site hashes by two rounds of the lookup2 byte hash over its file and
// function pointers and a final mix with its line.  The dump sorts the
// sites of one origin by allocated bytes, peak and registrations (largest
// first) and prints them from the smallest up, followed by the totals;
// sizes above 10 KiB print in kilobytes, above 10 MiB in megabytes.
#include "mem-stats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sort.h"

// Indexed directly by usage_origin_kind, so the strings must keep the order of the enumerators.
const char *const usage_origin_names[USAGE_ORIGIN_COUNT] = {
    "Hash tables", "Hash maps", "Hash sets", "Heap vectors", "Bitmaps", "VGC memory",
    "Allocation pool"};

uint32_t usage_origin_hash(const usage_origin *site) {
  // The bytes of the pointer itself are hashed, not the text it points to. This matches
  // usage_location_traits::equal, which compares addresses; hash and equality must cover the same
  // fields, and both leave out origin.
  uint32_t c = hash_bytes_with_seed(&site->file, sizeof site->file, 0);
  c = hash_bytes_with_seed(&site->function, sizeof site->function, c);
  uint32_t a = 0x9e3779b9;
  uint32_t b = site->line;
  hash_mix(a, b, c);
  return c;
}

namespace {

memory_usage_registry<usage_record> vec_registry;
bool vec_registry_live = false;

// Builds the vector registry before main runs.
struct vec_registry_starter {
  // Has to be defined after vec_registry, because objects of one translation unit are initialised
  // in the order of their definitions.
  vec_registry_starter() { vec_memory_stats_init(); }
} starter;

// Only origin is set in the zeroed site, so file and function stay null and line stays 0. Each
// object registered here therefore shares one record, and register_descriptor frees the new site
// once an equal one is known.
usage_record *register_vec_object(const void *object) {
  auto *site = static_cast<usage_origin *>(checked_calloc(1, sizeof(usage_origin)));
  site->origin = VEC_ORIGIN;
  return register_descriptor(vec_registry, object, site);
}

}  // namespace

void vec_memory_stats_init(void) {
  if (vec_registry_live) return;
  memory_usage_registry_create(vec_registry);
  vec_registry_live = true;
  // Reached only when the registry has really been built, so repeated calls do not queue further
  // teardowns.
  atexit(vec_memory_stats_fini);
}

void vec_memory_stats_fini(void) {
  if (!vec_registry_live) return;
  memory_usage_registry_destroy(vec_registry);
  vec_registry_live = false;
}

memory_usage_registry<usage_record> &vec_usage_registry(void) { return vec_registry; }

void usage_record_add(usage_record &record, size_t elements, size_t element_size) {
  record.allocated += elements * element_size;
  record.times++;
  // The peak is raised only after the new bytes are counted. Adding 10 elements of 8 bytes gives
  // allocated 80 and peak 80; after releasing 80, adding 4 more gives allocated 32 while the peak
  // stays 80.
  if (record.allocated > record.peak) record.peak = record.allocated;
  record.element_size = element_size;
  record.items += elements;
  if (record.items > record.peak_items) record.peak_items = record.items;
}

void vec_register_overhead(const void *object, size_t elements, size_t element_size) {
  usage_record_add(*register_vec_object(object), elements, element_size);
}

void release_overhead(const void *object, size_t bytes, size_t elements, bool remove) {
  // Looks up without inserting; an object not yet known is registered on the spot, so there is
  // always a record to subtract from.
  auto *entry = vec_registry.objects.slot_for_hash(object, hash_table_pointer_hash(object), false);
  usage_record *record = entry ? entry->record : register_vec_object(object);
  // The bound is the record's running total, shared by the objects of its site, and it keeps the
  // unsigned subtraction from wrapping.
  VORN_ASSERT(bytes <= record->allocated, "an object gives back only storage it registered");
  record->allocated -= bytes;
  if (remove) {
    // Looked up afresh because register_vec_object may just have added the object. Only the
    // object's slot is emptied; the site's record keeps its peak and times for the dump.
    entry = vec_registry.objects.slot_for_hash(object, hash_table_pointer_hash(object), false);
    if (entry) vec_registry.objects.empty_slot(entry);
  }
  record->items -= elements;
}

namespace {

struct usage_pair {
  const usage_origin *site;
  const usage_record *record;
};

// Largest use first: allocated bytes, then peak, then registrations.
int compare_usage(const void *first, const void *second) {
  const usage_record &a = *static_cast<const usage_pair *>(first)->record;
  const usage_record &b = *static_cast<const usage_pair *>(second)->record;
  // Compared rather than subtracted, since a 64-bit difference may not fit the int result.
  if (a.allocated != b.allocated) return a.allocated > b.allocated ? -1 : 1;
  if (a.peak != b.peak) return a.peak > b.peak ? -1 : 1;
  if (a.times != b.times) return a.times > b.times ? -1 : 1;
  return 0;
}

struct scaled {
  unsigned long value;
  char unit;
};

// The shifts round down: 10239 stays 10239, 10240 becomes 10k and 20000 becomes 19k. Item and
// registration counts pass through here too, so their k also means 1024.
scaled scale(uint64_t value) {
  if (value < 10 * 1024) return {static_cast<unsigned long>(value), ' '};
  if (value < 10 * 1024 * 1024) return {static_cast<unsigned long>(value >> 10), 'k'};
  return {static_cast<unsigned long>(value >> 20), 'M'};
}

double percent(uint64_t part, uint64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(total);
}

const char *text_or_null(const char *text) { return text ? text : "(null)"; }

// The part of FILE after its last "vorn/".
const char *site_file(const char *file) {
  if (!file) return "(null)";
  const char *rest = file;
  // Restarting one character past each match leaves the last one in effect: "a/vorn/src/vorn/x.cc"
  // gives "x.cc". A path without a match is returned whole.
  for (const char *p = strstr(file, "vorn/"); p; p = strstr(p + 1, "vorn/")) rest = p + 5;
  return rest;
}

void print_dashes() {
  char line[141];
  memset(line, '-', 140);
  line[140] = '\0';
  fprintf(stderr, "%s\n", line);
}

void print_header(usage_origin_kind origin) {
  print_dashes();
  // The widths add up to the column ends of print_row, where a percentage takes up part of the
  // next heading's width; change both formats and the totals line together.
  fprintf(stderr, "%-48s %10s%11s%16s%10s%17s%11s\n", usage_origin_names[origin], "sizeof(T)",
          "Leak", "Peak", "Times", "Leak items", "Peak items");
  print_dashes();
}

void print_row(const usage_pair &pair, const usage_record &total) {
  const usage_record &r = *pair.record;
  char *site = checked_asprintf("%s:%i (%s)", site_file(pair.site->file),
                                static_cast<int>(pair.site->line),
                                text_or_null(pair.site->function));
  scaled allocated = scale(r.allocated);
  scaled peak = scale(r.peak);
  scaled items = scale(r.items);
  scaled peak_items = scale(r.peak_items);
  fprintf(stderr, "%-48s %10lu%10lu%c:%4.1f%%%9lu%c%10lu:%4.1f%%%10lu%c%10lu%c\n", site,
          static_cast<unsigned long>(r.element_size), allocated.value, allocated.unit,
          percent(r.allocated, total.allocated), peak.value, peak.unit,
          static_cast<unsigned long>(r.times), percent(r.times, total.times), items.value,
          items.unit, peak_items.value, peak_items.unit);
  free(site);
}

}  // namespace

void memory_usage_dump(memory_usage_registry<usage_record> &registry, usage_origin_kind origin) {
  fputc('\n', stderr);
  // The count covers sites of every origin, which is enough for the filtered ones, and the extra
  // element keeps the request above zero bytes for an empty registry.
  usage_pair *pairs = static_cast<usage_pair *>(
      checked_malloc((registry.locations.live_count() + 1) * sizeof(usage_pair)));
  size_t count = 0;
  usage_record total = {};
  registry.locations.for_each([&](pointer_map_entry<usage_origin, usage_record *> &entry) {
    if (entry.key->origin != origin) return;
    pairs[count++] = {entry.key, entry.value};
    total.allocated += entry.value->allocated;
    total.times += entry.value->times;
    // A sum of the sites' own peaks, which may have been reached at different times.
    total.peak += entry.value->peak;
    total.items += entry.value->items;
    total.peak_items += entry.value->peak_items;
  });
  sort_elements(pairs, count, sizeof(usage_pair), compare_usage);
  print_header(origin);
  // Testing before decrementing lets the unsigned index stop at zero and skips the loop when no
  // site matched.
  for (size_t i = count; i-- > 0;) print_row(pairs[i], total);
  print_header(origin);
  scaled allocated = scale(total.allocated);
  scaled times = scale(total.times);
  scaled items = scale(total.items);
  fprintf(stderr, "%s%64lu%c%25lu%c%16lu%c\n", "Total", allocated.value, allocated.unit,
          times.value, times.unit, items.value, items.unit);
  print_dashes();
  fputc('\n', stderr);
  // Only the array is freed; the sites and records it points to still belong to the registry.
  free(pairs);
}

void vec_memory_stats_dump(void) { memory_usage_dump(vec_registry, VEC_ORIGIN); }
