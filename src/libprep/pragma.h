// Pragmas, the _Pragma operator and assertions.
#ifndef VORN_LIBPREP_PRAGMA_H
#define VORN_LIBPREP_PRAGMA_H

#include <cstdint>

#include "libprep/line-map.h"
#include "libprep/token.h"

struct preproc_reader;
struct ident_node;

typedef void (*pragma_handler)(preproc_reader *reader);

// One registered pragma or pragma namespace.
struct pragma_entry {
  pragma_entry *next;
  const ident_node *name;
  uint8_t is_namespace;
  uint8_t internal;  // registered by the library
  uint8_t deferred;
  uint8_t allow_expansion;
  union {
    pragma_handler handler;
    pragma_entry *space;  // a namespace's own list
    uint32_t ident;       // a deferred pragma's identifier
  } u;
};

// A macro saved by #pragma push_macro.
struct pushed_macro {
  pushed_macro *next;
  char *name;
  unsigned char *definition;  // name, parameters and body, then a newline; or null
  location_t line;
  uint8_t flags;
};

enum pushed_macro_flag : uint8_t {
  PUSHED_SYSTEM_HEADER = 1,
  PUSHED_USED = 2,
  PUSHED_UNDEFINED = 4,
  PUSHED_BUILTIN = 8,
};

void add_pragma_handler(preproc_reader *reader, const char *space, const char *name,
                        pragma_handler handler, bool allow_expansion);
void add_deferred_pragma(preproc_reader *reader, const char *space, const char *name,
                         uint32_t ident, bool allow_expansion, bool allow_name_expansion);
pragma_entry *pragma_registry_insert(preproc_reader *reader, const char *space,
                                     const char *name, bool allow_name_expansion);
void init_builtin_pragmas(preproc_reader *reader);
void init_internal_pragmas(preproc_reader *reader);
void free_pushed_macros(preproc_reader *reader);

void pragma_directive(preproc_reader *reader);
bool run_pragma_operator(preproc_reader *reader, location_t expansion);
void run_destringized_pragma(preproc_reader *reader, const preproc_token *string,
                             location_t expansion);

char **copy_out_pragma_names(preproc_reader *reader);
void reenter_pragma_names(preproc_reader *reader, char **names);

// Assertions.
ident_node *read_assertion(preproc_reader *reader, unsigned directive, struct assert_answer **answer);
// The "#" predicate test of #if; true after an error (*VALUE is then 0).
bool evaluate_assertion(preproc_reader *reader, int *value);
void assert_directive(preproc_reader *reader);
void unassert_directive(preproc_reader *reader);

#endif
