// The global options records, their initialisation and the application of
// the generated option implications.
//
// Initialising an options record is one copy of the generated image followed
// by the few settings that depend on the target rather than on an option's
// declared default.
//
// Implications: each table is sorted by trigger, so the rules of an option
// are one binary search away; each rule is applied through
// apply_generated_option, which runs the handlers again and so the
// implied option's own rules.  The chains end because the rules form no
// cycle.
#include "options.h"

#include <algorithm>
#include <cstring>

#include "diagnostic.h"
#include "hooks.h"

options_struct global_opts;
options_struct global_opts_set;

void init_options_struct(options_struct *options, options_struct *options_set) {
  // String options point into the option obstack, which decoding fills.
  VORN_ASSERT(option_obstack_begun(), "a run begins that obstack before it makes any options record");
  memcpy(options, &options_initial_image, sizeof *options);
  if (options_set) memset(options_set, 0, sizeof *options_set);
  // ARM's plain char is unsigned; the C front ends decide short enums from
  // the target's default (the value 2).
  options->flag_signed_char = 0;
  options->flag_short_enums = 2;
  options->target_flags = common_target_hooks.default_target_flags;
  options->flag_unwind_tables = common_target_hooks.unwind_tables_default;
  common_target_hooks.init_options(options);
}

namespace {

// Whether OPTIONS_SET marks the field of option IDENTIFIER as given: a
// non-zero field, or for bit options one of the option's bits.
bool option_given(options_struct *options_set, size_t identifier) {
  const option_row &row = option_table[identifier];
  if (!options_set || row.variable == option_no_variable) return false;
  const void *field = option_field_address(options_set, row.variable);
  if (row.kind == OPTION_KIND_BIT_SET || row.kind == OPTION_KIND_BIT_CLEAR)
    return (*static_cast<const int32_t *>(field) & row.value) != 0;
  if (row.kind == OPTION_KIND_STRING || row.kind == OPTION_KIND_DEFERRED)
    return *static_cast<const void *const *>(field) != nullptr;
  option_value_state state;
  get_option_value_state(options_set, identifier, &state);
  const unsigned char *bytes = static_cast<const unsigned char *>(state.data);
  for (size_t i = 0; i < state.size; ++i)
    if (bytes[i]) return true;
  return false;
}

int64_t implied_value_of(implied_value kind, int64_t value, const options_struct *options) {
  switch (kind) {
    case IMPLIED_VALUE: return value;
    case IMPLIED_1_OR_0: return value ? 1 : 0;
    case IMPLIED_2_OR_0: return value ? 2 : 0;
    case IMPLIED_3_OR_0: return value ? 3 : 0;
    // The format level is the run's, whichever record is processed.
    case IMPLIED_FORMAT_1: return value && global_opts.warn_format > 0;
    case IMPLIED_FORMAT_2: return value && global_opts.warn_format > 1;
    case IMPLIED_UNUSED_AND_EXTRA: return options->warn_unused && options->warn_extra;
  }
  VORN_UNREACHABLE("the generated implication tables hold only the kinds above");
}

void apply_implications(const implication_table &table, options_struct *options, options_struct *options_set,
                        size_t identifier, int64_t value, unsigned class_mask, diagnostic_kind kind,
                        location_t location, const option_handlers *handlers, diagnostic_engine *engine) {
  const implication_rule *end = table.rules + table.count;
  const implication_rule *rule = std::lower_bound(
      table.rules, end, identifier, [](const implication_rule &r, size_t id) { return r.trigger < id; });
  for (; rule != end && rule->trigger == identifier; ++rule) {
    if (option_given(options_set, rule->implied)) continue;
    apply_generated_option(options, options_set, rule->implied, nullptr, implied_value_of(rule->value, value, options),
                           class_mask, kind, location, handlers, true, engine);
  }
}

}  // namespace

bool common_handle_option_auto(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                               unsigned class_mask, diagnostic_kind kind, location_t location,
                               const option_handlers *handlers, diagnostic_engine *engine) {
  if (decoded->canonical_count > 2)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "common_handle_option_auto",
                        "a common option takes at most one argument: two canonical words at most");
  apply_implications(implication_tables[0], options, options_set, decoded->identifier, decoded->value, class_mask,
                     kind, location, handlers, engine);
  return true;
}

bool lang_handle_option_auto(unsigned language, options_struct *options, options_struct *options_set,
                             size_t identifier, const char *, int64_t value, unsigned class_mask,
                             diagnostic_kind kind, location_t location, const option_handlers *handlers,
                             diagnostic_engine *engine) {
  VORN_ASSERT(language < option_language_count, "callers pass a language index of the option table");
  apply_implications(implication_tables[1 + language], options, options_set, identifier, value, class_mask, kind,
                     location, handlers, engine);
  return true;
}
