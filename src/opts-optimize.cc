// Optimisation levels and the options they imply.
//
// The level comes from the last "-O" option of the command line: "-O<n>"
// (capped at 255), "-O" (1), "-Os" and "-Oz" (2, for size), "-Og" (1, for
// debugging) and "-Ofast" (3, with the fast-math relaxations); each clears
// what the others set.  A table row holds under a level code (see
// default_option_level); rows that hold are applied as generated options,
// so the command line, read afterwards, has the last word, and plain flags
// whose row does not hold are applied negated.
#include "opts-helpers.h"
#include "opts.h"

namespace {

struct optimization_state {
  int level;
  int size;
  bool fast;
  bool debug;
};

// LEVEL with size, fast and debug cleared.
optimization_state plain_level(int level) { return {level, 0, false, false}; }

// -O<argument>: a non-negative integer, capped at 255; false after an error.
bool parse_level_argument(const char *argument, location_t location, int *level) {
  int error = 0;
  uint64_t value = parse_integral_argument(argument, &error, false);
  if (value == UINT64_MAX) {
    error_at(location,
             "argument to %<-O%> should be a non-negative integer, %<g%>, %<s%>, %<z%> or %<fast%>");
    return false;
  }
  *level = value > 255 ? 255 : static_cast<int>(value);
  return true;
}

// Whether a row of level code CODE applies to STATE.
bool level_code_holds(int32_t code, const optimization_state &state) {
  switch (code) {
    case LEVELS_ALL: return true;
    case LEVELS_0_ONLY: return state.level == 0;
    case LEVELS_1_PLUS: return state.level >= 1;
    case LEVELS_1_PLUS_SPEED_ONLY: return state.level >= 1 && !state.size && !state.debug;
    case LEVELS_1_PLUS_NOT_DEBUG: return state.level >= 1 && !state.debug;
    case LEVELS_2_PLUS: return state.level >= 2;
    case LEVELS_2_PLUS_SPEED_ONLY: return state.level >= 2 && !state.size && !state.debug;
    case LEVELS_3_PLUS: return state.level >= 3;
    case LEVELS_3_PLUS_AND_SIZE: return state.level >= 3 || state.size;
    case LEVELS_SIZE: return state.size != 0;
    case LEVELS_FAST: return state.fast;
    default:
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "maybe_default_option",
                          "the default-option rows use only the level codes listed here");
  }
}

// Whether a row for IDENTIFIER may be applied negated when it does not hold.
bool negatable_default(const default_option_row &row) {
  const option_row &option = option_table[row.identifier];
  return !row.argument && !(option.attributes & OPTION_ATTR_REJECT_NEGATIVE) &&
         !(option.class_flags & OPTION_CLASS_PARAM);
}

}  // namespace

void apply_default_options(options_struct *options, options_struct *options_set, const default_option_row *table,
                           int level, int size, int fast, int debug, unsigned class_mask,
                           const option_handlers *handlers, location_t location, diagnostic_engine *engine) {
  VORN_ASSERT(!size || level == 2, "-Os optimises at level 2");
  VORN_ASSERT(!fast || level == 3, "-Ofast optimises at level 3");
  VORN_ASSERT(!debug || level == 1, "-Og optimises at level 1");
  optimization_state state = {level, size, fast != 0, debug != 0};
  for (const default_option_row *row = table; row->level != LEVELS_NONE; ++row) {
    if (level_code_holds(row->level, state))
      apply_generated_option(options, options_set, row->identifier, row->argument, row->value, class_mask,
                             DK_UNSPECIFIED, location, handlers, true, engine);
    else if (negatable_default(*row))
      apply_generated_option(options, options_set, row->identifier, row->argument, !row->value, class_mask,
                             DK_UNSPECIFIED, location, handlers, true, engine);
  }
}

void apply_optimization_level(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                              unsigned count, location_t location, unsigned class_mask,
                              const option_handlers *handlers, diagnostic_engine *engine) {
  optimization_state state = {options->optimize_level, options->optimize_size, options->optimize_fast != 0,
                              options->optimize_debug != 0};
  bool openacc = false;
  for (unsigned i = 1; i < count; ++i) {
    const decoded_option &option = decoded[i];
    int level;
    switch (option.identifier) {
      case OPT_O:
        if (!option.argument || option.argument[0] == '\0')
          state = plain_level(1);
        else if (parse_level_argument(option.argument, location, &level))
          state = plain_level(level);
        break;
      case OPT_Ofast: state = {3, 0, true, false}; break;
      case OPT_Og: state = {1, 0, false, true}; break;
      case OPT_Os: state = {2, 1, false, false}; break;
      case OPT_Oz: state = {2, 2, false, false}; break;
      case OPT_fopenacc:
        if (option.value) openacc = true;
        break;
      default: break;
    }
  }
  options->optimize_level = state.level;
  options->optimize_size = state.size;
  options->optimize_fast = state.fast;
  options->optimize_debug = state.debug;

  apply_default_options(options, options_set, default_options_table, state.level, state.size, state.fast,
                        state.debug, class_mask, handlers, location, engine);
  // Parameters that follow from the level, each unless given.
  if (openacc) SET_UNLESS_GIVEN(options, options_set, flag_ipa_pta, 1);
  if (state.level >= 2) SET_UNLESS_GIVEN(options, options_set, param_max_fields_for_field_sensitive, 100);
  // Crossjump as much as possible when optimising for size; at -Og keep
  // combine cheap.
  if (state.size) SET_UNLESS_GIVEN(options, options_set, param_min_crossjump_insns, 1);
  if (state.debug) SET_UNLESS_GIVEN(options, options_set, param_max_combine_insns, 2);
  apply_default_options(options, options_set, common_target_hooks.optimization_table, state.level, state.size,
                        state.fast, state.debug, class_mask, handlers, location, engine);
}

bool fast_math_flags_set(const options_struct *options) {
  return !options->flag_trapping_math && options->flag_unsafe_math_optimizations &&
         options->flag_finite_math_only && !options->flag_signed_zeros && !options->flag_math_errno &&
         options->flag_excess_precision == 1;
}
