// ARM name lookups and '+feature' suffixes.
//
// Architectures, processors (with their aliases) and FPUs are found by an
// exact comparison of the name before the first '+'.  The suffix is a run of
// '+name' pieces, each looked up exactly in the row's own feature list and
// applied in the order written: a remove feature clears its bits, any other
// sets them, so '+nofp+fp' ends with the bits of "fp".  Unknown names and
// features are errors followed by a note that lists the valid spellings and,
// when one is close enough, the closest.
#include "common/config/arm/arm-common.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "spellcheck.h"
#include "support/alloc.h"
#include "vec.h"

namespace {

// The length of the name before the first '+' of TEXT.
size_t name_length(const char *text) {
  const char *plus = strchr(text, '+');
  return plus ? static_cast<size_t>(plus - text) : strlen(text);
}

bool name_is(const char *name, const char *text, size_t length) {
  return strncmp(name, text, length) == 0 && name[length] == '\0';
}

// The notes after an unknown name: every valid spelling, and the one closest
// to TEXT when there is one.  FEATURES selects the wording for feature
// names.
void inform_valid_names(const char *text, vec<const char *> *&candidates, bool features) {
  char *joined = nullptr;
  const char *hint = join_candidates_and_hint(text, &joined, candidates);
  if (features && hint)
    inform(UNKNOWN_LOCATION, "valid feature names are: %s; did you mean %qs?", joined, hint);
  else if (features)
    inform(UNKNOWN_LOCATION, "valid feature names are: %s", joined);
  else if (hint)
    inform(UNKNOWN_LOCATION, "valid arguments are: %s; did you mean %qs?", joined, hint);
  else
    inform(UNKNOWN_LOCATION, "valid arguments are: %s", joined);
  free(joined);
  vec_release(candidates);
}

const arm_feature_row *find_feature(const arm_feature_row *list, const char *name, size_t length) {
  for (const arm_feature_row *f = list; f->name; ++f)
    if (name_is(f->name, name, length)) return f;
  return nullptr;
}

}  // namespace

sbitmap *arm_isa_create(void) {
  sbitmap *set = sbitmap_create(arm_isa_bit_count);
  sbitmap_clear_all(set);
  return set;
}

void isa_list_to_bitmap(sbitmap *set, const uint8_t *list) {
  sbitmap_clear_all(set);
  for (; *list; ++list) sbitmap_set_bit(set, *list);
}

const arm_arch_row *find_arch_by_name(const arm_arch_row *table, const char *option,
                                      const char *text, bool complain) {
  size_t length = name_length(text);
  for (const arm_arch_row *row = table; row->common.name; ++row)
    if (name_is(row->common.name, text, length)) return row;
  if (!complain) return nullptr;
  error_at(UNKNOWN_LOCATION, "unrecognized %s target: %s", option, text);
  vec<const char *> *candidates = nullptr;
  for (const arm_arch_row *row = table; row->common.name; ++row) vec_push(candidates, row->common.name);
  inform_valid_names(text, candidates, false);
  return nullptr;
}

const arm_cpu_row *find_cpu_by_name(const arm_cpu_row *table, const char *option, const char *text,
                                    bool complain) {
  size_t length = name_length(text);
  for (const arm_cpu_row *row = table; row->common.name; ++row) {
    if (name_is(row->common.name, text, length)) return row;
    for (const arm_cpu_alias *alias = row->aliases; alias && alias->name; ++alias)
      if (name_is(alias->name, text, length)) return row;
  }
  if (!complain) return nullptr;
  error_at(UNKNOWN_LOCATION, "unrecognized %s target: %s", option, text);
  vec<const char *> *candidates = nullptr;
  for (const arm_cpu_row *row = table; row->common.name; ++row) {
    vec_push(candidates, row->common.name);
    for (const arm_cpu_alias *alias = row->aliases; alias && alias->name; ++alias)
      if (alias->visible) vec_push(candidates, alias->name);
  }
  inform_valid_names(text, candidates, false);
  return nullptr;
}

const arm_fpu_row *find_fpu_by_name(const char *name) {
  for (const arm_fpu_row &row : arm_all_fpus)
    if (strcmp(row.name, name) == 0) return &row;
  error_at(UNKNOWN_LOCATION, "unrecognized %<-mfpu%> target: %s", name);
  vec<const char *> *candidates = nullptr;
  for (const arm_fpu_row &row : arm_all_fpus) vec_push(candidates, row.name);
  inform_valid_names(name, candidates, false);
  return nullptr;
}

// Rule: features = { "+" name } ; each name is looked up exactly.
void arm_parse_option_features(sbitmap *set, const arm_option_row *row, const char *text) {
  if (!text) return;
  if (!row->features) {
    error_at(UNKNOWN_LOCATION, "%s does not take any feature options", row->name);
    return;
  }
  sbitmap *bits = set ? arm_isa_create() : nullptr;
  for (const char *piece = text; piece;) {
    if (*piece == '+') ++piece;
    const char *end = strchr(piece, '+');
    size_t length = end ? static_cast<size_t>(end - piece) : strlen(piece);
    const arm_feature_row *feature = find_feature(row->features, piece, length);
    if (!feature) {
      report_unknown_feature(piece, length, row);
    } else if (set) {
      isa_list_to_bitmap(bits, feature->isa_bits);
      if (feature->remove)
        bitmap_and_compl(set, set, bits);
      else
        sbitmap_ior_changed(set, set, bits);
    }
    piece = end;
  }
  free(bits);
}

void report_unknown_feature(const char *name, size_t length, const arm_option_row *row) {
  char *piece = checked_strndup(name, length);
  error_at(UNKNOWN_LOCATION, "%qs does not support feature %qs", row->name, piece);
  vec<const char *> *candidates = nullptr;
  for (const arm_feature_row *f = row->features; f->name; ++f) vec_push(candidates, f->name);
  inform_valid_names(piece, candidates, true);
  free(piece);
}

const char *truncate_cpu_name(const char *text) {
  static char buffer[21];
  strncpy(buffer, text, 20);
  buffer[20] = '\0';
  if (char *dot = strchr(buffer, '.')) *dot = '\0';
  if (char *plus = strchr(buffer, '+')) *plus = '\0';
  return buffer;
}
