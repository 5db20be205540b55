// Quoting of source lines under diagnostics.
//
// Not built yet: the engine's end callback and append_note call this seam,
// which quotes nothing.  The drivers never have a location to quote.
#include "diagnostic.h"

void show_source_locus(diagnostic_engine *, annotated_location *, diagnostic_kind) {}
