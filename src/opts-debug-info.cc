// Debug-format names and predicates, and struct-debug detail.
//
// The debug formats are bits of options_struct::debug_formats, named by
// bit position.  "-femit-struct-debug-detailed=" is a comma list of
// specifications [dfn:|dir:|ind:][ord:|gen:]LEVEL, read left to right; each
// sets the level of the uses and structure kinds it names (all of them
// when it names none), and the final check requires that direct uses get
// at least as much as indirect ones.
#include <cstring>

#include "opts-helpers.h"
#include "opts.h"
#include "options.h"

const char *const debug_format_by_position[7] = {"none", "stabs", "dwarf-2", "xcoff", "vms", "ctf", "btf"};

int struct_debug_ordinary[STRUCT_USAGE_COUNT] = {3, 3, 3};
int struct_debug_generic[STRUCT_USAGE_COUNT] = {3, 3, 3};

const char *debug_format_names(uint32_t mask) {
  // The longest text names every format.
  static char buffer[sizeof "stabs dwarf-2 xcoff vms ctf btf"];
  if (mask == 0) return debug_format_by_position[0];
  char *end = buffer;
  for (unsigned position = 1; position < 7; ++position) {
    if (!(mask & (1u << position))) continue;
    if (end != buffer) *end++ = ' ';
    size_t length = strlen(debug_format_by_position[position]);
    memcpy(end, debug_format_by_position[position], length);
    end += length;
  }
  *end = '\0';
  return buffer;
}

unsigned count_set_bits(uint32_t value) {
  unsigned count = 0;
  for (; value; value &= value - 1) ++count;
  return count;
}

bool dwarf_selected(const options_struct *options) { return options->debug_formats & DEBUG_FORMAT_DWARF; }
bool ctf_selected() { return global_opts.debug_formats & DEBUG_FORMAT_CTF; }
bool btf_selected() { return global_opts.debug_formats & DEBUG_FORMAT_BTF; }
bool ctf_or_btf_selected() { return global_opts.debug_formats & (DEBUG_FORMAT_CTF | DEBUG_FORMAT_BTF); }
bool format_above_btf_selected() { return global_opts.debug_formats > 0x7f; }

namespace {

// Skips PREFIX at *TEXT when it is there.
bool skip_prefix(const char **text, const char *prefix) {
  size_t length = strlen(prefix);
  if (strncmp(*text, prefix, length) != 0) return false;
  *text += length;
  return true;
}

// level := "none" | "base" | "sys" | "any"; 3 (with an error) for anything
// else, which is left unread.
int read_struct_debug_level(const char **text, location_t location) {
  static const char *const levels[] = {"none", "base", "sys", "any"};
  for (int level = 0; level < 4; ++level)
    if (skip_prefix(text, levels[level])) return level;
  error_at(location, "argument %qs to %<-femit-struct-debug-detailed%> not recognized", *text);
  return 3;
}

// spec := ("dfn:" | "dir:" | "ind:")? ("ord:" | "gen:")? level
void read_struct_debug_spec(const char **text, location_t location) {
  unsigned first = 0, last = STRUCT_USAGE_COUNT;
  static const char *const usages[] = {"dfn:", "dir:", "ind:"};
  for (unsigned usage = 0; usage < STRUCT_USAGE_COUNT; ++usage)
    if (skip_prefix(text, usages[usage])) {
      first = usage;
      last = usage + 1;
      break;
    }
  bool ordinary = true, generic = true;
  if (skip_prefix(text, "ord:"))
    generic = false;
  else if (skip_prefix(text, "gen:"))
    ordinary = false;
  int level = read_struct_debug_level(text, location);
  for (unsigned usage = first; usage < last; ++usage) {
    if (ordinary) struct_debug_ordinary[usage] = level;
    if (generic) struct_debug_generic[usage] = level;
  }
}

}  // namespace

// list := spec ("," spec)*
void parse_struct_debug_detailed(options_struct *, location_t location, const char *text) {
  for (;;) {
    read_struct_debug_spec(&text, location);
    if (*text != ',') break;
    ++text;
  }
  if (*text != '\0') error_at(location, "argument %qs to %<-femit-struct-debug-detailed%> unknown", text);
  if (struct_debug_ordinary[STRUCT_USAGE_DIRECT] < struct_debug_ordinary[STRUCT_USAGE_INDIRECT] ||
      struct_debug_generic[STRUCT_USAGE_DIRECT] < struct_debug_generic[STRUCT_USAGE_INDIRECT])
    error_at(location, "%<-femit-struct-debug-detailed=dir:...%> must allow at least as much as "
                       "%<-femit-struct-debug-detailed=ind:...%>");
}
