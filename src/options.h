// The record of every option variable and its two global instances.
//
// options_struct (generated into options-data.h) has one field per variable
// that the option rows name, plus the state the option handlers keep.  Every
// options_struct starts as a copy of one static image, options_initial_image;
// global_opts holds the values of a run and global_opts_set, of the same
// shape, marks the fields given explicitly (a non-zero field).  The option
// obstack (begin_option_obstack) must be begun before any record is
// initialised.
#ifndef VORN_OPTIONS_H
#define VORN_OPTIONS_H

#include "opts-records.h"

extern const options_struct options_initial_image;

extern options_struct global_opts;
extern options_struct global_opts_set;

// The address in OPTIONS of field FIELD (an option_row::variable).
inline void *option_field_address(options_struct *options, unsigned field) {
  return reinterpret_cast<char *>(options) + option_field_offsets[field];
}

// Gives OPTIONS the initial image and clears OPTIONS_SET when one is given;
// then applies the start-up settings that the image cannot hold: char is
// unsigned unless an option says otherwise, -fshort-enums is left to the
// target (2), the target flags and unwind tables take the target's
// defaults, and the target's initialisation hook runs.
void init_options_struct(options_struct *options, options_struct *options_set);

// ---- Implications ----
//
// Options that switch on or off other options, generated from
// opt-data/implications.def: when the trigger is processed with value V, the
// implied option is applied as a generated option (so that it does not
// count as given, and its own implications follow) unless the user gave it.

// What an implied option gets, from the trigger's value V.
enum implied_value : uint8_t {
  IMPLIED_VALUE,             // V
  IMPLIED_1_OR_0,            // 1 when V is not 0, else 0
  IMPLIED_2_OR_0,
  IMPLIED_3_OR_0,
  IMPLIED_FORMAT_1,          // 1 when V is not 0 and global -Wformat= is above 0
  IMPLIED_FORMAT_2,          // the same with -Wformat= above 1
  IMPLIED_UNUSED_AND_EXTRA,  // 1 when -Wunused and -Wextra are both on
};

struct implication_rule {
  uint16_t trigger;
  uint16_t implied;
  implied_value value;
};

// Rules sorted by trigger; the rules of one trigger in their order.
struct implication_table {
  const implication_rule *rules;
  size_t count;
};

// The common rules, then those of each language of option_language_names.
extern const implication_table implication_tables[1 + option_language_count];

// Applies the common rules of the option in DECODED; true.
bool common_handle_option_auto(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                               unsigned class_mask, diagnostic_kind kind, location_t location,
                               const option_handlers *handlers, diagnostic_engine *engine);

// Applies the rules of language LANGUAGE (an index of option_language_names)
// for option IDENTIFIER with VALUE; true.  A language's own handler would
// call it; no driver has one.
bool lang_handle_option_auto(unsigned language, options_struct *options, options_struct *options_set,
                             size_t identifier, const char *argument, int64_t value, unsigned class_mask,
                             diagnostic_kind kind, location_t location, const option_handlers *handlers,
                             diagnostic_engine *engine);

#endif
