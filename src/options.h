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

#include "opts-common.h"

extern const options_struct options_initial_image;

extern options_struct global_opts;
extern options_struct global_opts_set;

// The address in OPTIONS of field FIELD (an option_row::variable).
inline void *option_field_address(options_struct *options, unsigned field) {
  return reinterpret_cast<char *>(options) + option_field_offsets[field];
}

// Gives OPTIONS the initial image and clears OPTIONS_SET when one is given;
// then applies the start-up settings that the image cannot hold: char is
// unsigned unless an option says otherwise, and -fshort-enums is left to the
// target (2).
void init_options_struct(options_struct *options, options_struct *options_set);

#endif
