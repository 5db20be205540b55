// The driver core: the records and state that the whole driver shares, and
// the interfaces of its modules.
//
// A driver run fills the switch table and the input table from the command
// line, sets up three search lists and the named specs, and then produces
// every command it runs by interpreting spec strings: the compiler-table row
// of each input, then the link command.  The modules:
//   vorn-globals.cc            the shared tables, option vectors and driver
//                              state
//   vorn-env.cc                the environment manager and the variables for
//                              children
//   vorn-paths.cc              the three search lists and program lookup
//   vorn-specs.cc              the spec store, spec files, option-default and
//                              self specs
//   vorn-spec-parse.cc         spec texts parsed into pieces, each text once
//   vorn-spec-eval.cc          the spec interpreter, which runs the pieces
//   vorn-braces.cc             braced conditionals ('%{...}')
//   vorn-spec-call.cc          spec-function calls ('%:NAME(...)')
//   vorn-temp-names.cc         temporary names (%g, %u, %U, %j, %m, %|)
//   vorn-dir-options.cc        the directory and include options (%D, %I)
//   vorn-response-files.cc     response files for the children
//   vorn-switches.cc           the switch index and switch liveness
//   vorn-switch-validation.cc  every switch a spec names is accepted
//   vorn-specfn.cc             the spec functions
//   vorn-multilib.cc           multilib selection
//   vorn-help.cc               the usage, version and configuration texts
//   vorn-exec.cc               command execution and the temporary-file
//                              queues
//   vorn-reproduce.cc          the reproduction of a compiler's internal
//                              error
//   vorn-streams.cc            closing the streams the driver writes, and
//                              their write errors
//   vorn-compilers.cc          the compiler table and its lookup
//   vorn-options.cc            the driver's option handler and its two
//                              callbacks
//   vorn-cmdline.cc            command-line processing and the output and
//                              dump names
//   vorn-setup.cc              spec and path set-up before the first command
//   vorn-queries.cc            the answers to --help, --version, -v and
//                              -print-*
//   vorn-compile.cc            the compilation of each input,
//                              -fcompare-debug
//   vorn-link.cc               the link step and the jobserver check
//   vorn-reset.cc              configure-time options and the driver reset
//   vorn-driver.cc             the driver object, its main routine and
//                              clean-up
//   vorn-main.cc               the program entry
//   cp/vorn++spec.cc           the C++ driver's language hook (each program has
//                              one; driver-hooks/ holds those of vorn-cpp and
//                              vorn)
// All state is global and lives for the whole run; the driver is
// single-threaded.  Diagnostics carry no location: they read
// "PROGRAM: error: ...".
#ifndef VORN_VORN_H
#define VORN_VORN_H

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "opts-records.h"
#include "support/char-class.h"
#include "support/obstack.h"
#include "vec.h"

struct option_suggester;

// ---------------------------------------------------------------------------
// The hash of texts that every table of the driver uses (the spec store,
// the parsed spec texts, the switch index and validation, the
// temporary-file queues).  The bytes are taken eight at a time as
// little-endian words, each mixed into the state by a multiplication; the
// last zero to seven bytes make a final word with the text's length in its
// top byte.  text_hash_prefixes gives the hash of each prefix of a text on
// the way to the whole.

constexpr uint64_t TEXT_HASH_MULTIPLIER = 0x9e3779b97f4a7c15ull;

inline uint64_t text_hash_word(uint64_t state, uint64_t word) {
  state = (state ^ word) * TEXT_HASH_MULTIPLIER;
  return state ^ (state >> 29);
}

inline uint32_t text_hash_finish(uint64_t state, uint64_t tail, size_t length) {
  state = (state ^ tail ^ (static_cast<uint64_t>(length) << 56)) * TEXT_HASH_MULTIPLIER;
  return static_cast<uint32_t>(state ^ (state >> 32));
}

// The N (at most 8) bytes at P as a little-endian word.
inline uint64_t text_hash_load(const char *p, size_t n) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const bool swap = true;
#else
  const bool swap = false;
#endif
  uint64_t word = 0;
  if (n == 8) {
    memcpy(&word, p, 8);
    return swap ? __builtin_bswap64(word) : word;
  }
  unsigned shift = 0;
  if (n & 4) {
    uint32_t part;
    memcpy(&part, p, 4);
    word = swap ? __builtin_bswap32(part) : part;
    p += 4;
    shift = 32;
  }
  if (n & 2) {
    uint16_t part;
    memcpy(&part, p, 2);
    word |= static_cast<uint64_t>(swap ? __builtin_bswap16(part) : part) << shift;
    p += 2;
    shift += 16;
  }
  if (n & 1) word |= static_cast<uint64_t>(static_cast<unsigned char>(*p)) << shift;
  return word;
}

inline uint32_t text_hash(const char *text, size_t length) {
  uint64_t state = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) state = text_hash_word(state, text_hash_load(text + i, 8));
  return text_hash_finish(state, text_hash_load(text + i, length - i), length);
}

// A text of known length, the key the driver's hash tables look up; the
// entries keep their own text and length to compare it with.
struct text_key {
  const char *text;
  size_t length;
  bool equals(const char *other, size_t other_length) const {
    return other_length == length && memcmp(other, text, length) == 0;
  }
};

// The hash-table traits (hash-table.h) of entries looked up by a text_key:
// ENTRY keeps its text's text_hash in `hash`, and TEXT_OF(entry) gives the
// text it is compared with.
template <typename Entry, text_key (*TEXT_OF)(const Entry &)>
struct text_key_traits {
  typedef Entry value_type;
  typedef text_key compare_type;
  static uint32_t hash(const Entry &entry) { return entry.hash; }
  static bool equal(const Entry &entry, const text_key &key) {
    text_key own = TEXT_OF(entry);
    return key.equals(own.text, own.length);
  }
};

// A prefix of a text on the way to its hash (see text_hash_prefixes).
struct text_hash_prefix {
  uint64_t state;  // of the whole words
  uint64_t tail;   // the bytes after them
  size_t length;
  uint32_t value() const { return text_hash_finish(state, tail, length); }
};

// Calls VISIT(PREFIX) for each non-empty prefix of the LENGTH bytes at
// TEXT, shortest first, until VISIT returns true; PREFIX.value() is the
// prefix's text_hash.
template <typename Visit>
bool text_hash_prefixes(const char *text, size_t length, Visit visit) {
  text_hash_prefix prefix = {0, 0, 0};
  while (prefix.length < length) {
    unsigned in_word = prefix.length % 8;
    prefix.tail |= static_cast<uint64_t>(static_cast<unsigned char>(text[prefix.length])) << (8 * in_word);
    ++prefix.length;
    if (in_word == 7) {
      prefix.state = text_hash_word(prefix.state, prefix.tail);
      prefix.tail = 0;
    }
    if (visit(static_cast<const text_hash_prefix &>(prefix))) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Configured values that tests may substitute (initially those of
// vorn-config.h).

extern const char *configured_assembler_path;
extern const char *configured_linker_path;
extern const char *standard_exec_prefix;      // "/usr/local/lib/vorn/"
extern const char *standard_libexec_prefix;   // "/usr/local/libexec/vorn/"
extern const char *standard_startfile_prefix; // "/usr/local/lib/"

// ---------------------------------------------------------------------------
// The switch table: every option kept for the specs, in command-line order.

// Live bits of a switch (switch_entry::live).
enum switch_live_bits : uint32_t {
  SWITCH_LIVE = 1,
  SWITCH_DEAD = 2,
  SWITCH_IGNORE = 4,           // %< or %>: neither emitted nor, unless cached live, given
  SWITCH_IGNORE_FOR_GOOD = 8,  // ignored by a self spec: never live again
  SWITCH_KEEP_FOR_COLLECT = 16 // %>: still passed in COLLECT_VORN_OPTIONS
};

struct switch_entry {
  const char *text;   // the option without its leading '-'
  const char **args;  // null-terminated remaining words, or null
  uint32_t live;      // switch_live_bits; 0 until asked
  uint8_t known;      // the option is in the option table
  uint8_t validated;  // accepted by a handler or named by a spec
  uint8_t ordering;   // mark of an ordered set of braces
};

// The table itself is switch_table, of switch_count rows (vorn-state.def).

// Appends a switch: OPTION_TEXT less its first character, a copy of the
// ARGUMENT_COUNT ARGUMENTS (null for none), live bits 0.
void record_switch(const char *option_text, int argument_count, const char *const *arguments,
                   bool validated, bool known);
// Writes the terminating row (null text) after the last switch.
void terminate_switch_table();
// Empties the table and frees the rows' argument vectors (a copy of the
// rows must not outlive this).
void clear_switch_table();

// ---------------------------------------------------------------------------
// The input table: every input file and linker item, in command-line order.

struct compiler_entry;

struct input_file_entry {
  const char *name;
  const char *language;      // null, a language from -x, or "*" for linker items
  compiler_entry *compiler;  // set by input classification
  uint8_t compiled;
  uint8_t preprocessed;
};

// The table itself is input_table, of input_count rows (vorn-state.def).

// Appends an input (NAME is not copied).
void add_input_file(const char *name, const char *language);
void terminate_input_table();
void clear_input_table();

// ---------------------------------------------------------------------------
// The state the whole driver shares, each variable with its start-up value
// in vorn-state.def: the switch and input tables, the option vectors, the
// state command-line processing and the option handler write, the
// selected multilib, the current input, and what execution counts.

#define VORN_STATE(type, name, start, release) extern type name;
#include "vorn-state.def"
#undef VORN_STATE

// Returns the state of vorn-state.def to its start-up values, releasing
// what it holds, and drops the caches kept over the switch table (its
// index, the last COLLECT_VORN_OPTIONS value).
void reset_shared_driver_state();

// Append a new copy of the first LENGTH bytes of TEXT to the option vector
// of the preprocessor, the assembler or the linker.
void collect_preprocessor_option(const char *text, size_t length);
void collect_assembler_option(const char *text, size_t length);
void collect_linker_option(const char *text, size_t length);

// Whether -v (or -###) was given.
bool verbose_requested();

// Sets the current-input state (vorn-state.def) from NAME.
void set_current_input(const char *name);

// ---------------------------------------------------------------------------
// The environment manager: every variable read or set for the children.

struct env_saved_entry {
  char *name;
  char *old_value;  // null when the variable was unset
};

struct env_manager {
  bool restore;  // record old values so that restore() can put them back
  bool debug;    // trace reads, writes and restores
  vec<env_saved_entry> *saved;

  void configure(bool restore_flag, bool debug_flag);
  const char *getenv(const char *name);
  // STRING ("NAME=VALUE") becomes part of the environment as it is: it
  // must live until the process ends.  Echoed under -v.
  void xput(const char *string);
  void restore_all();
};

extern env_manager driver_env;

// The variables exported once after set-up, in this order.
void export_collect_as_options();
void export_collect_program(const char *argv0);
void export_lto_joiner_path();
void export_offload_targets();

// Where exported strings are built; released only by the driver reset,
// after the environment manager has put the environment back.
extern obstack collect_obstack;
void begin_collect_obstack();
// Grows PREFIX and TEXT, closed by a single quote, in the collect obstack;
// a quote inside TEXT is written '\'' so that a shell reads TEXT back.
void grow_shell_quoted(const char *prefix, const char *text);
// PATH with a backslash before every blank and tab, so that it stays one
// word of a spec (new).
char *escape_blanks(const char *path);

// ---------------------------------------------------------------------------
// Search paths and program lookup.

struct search_prefix {
  char *prefix;                // relocated, owned
  search_prefix *next;
  int require_machine_suffix;  // 0 as is and with the suffix; 1 only with it; 2 also with TARGET/
  int priority;                // 0 for -B, 1 for the others
  int os_multilib;             // takes the OS multilib directory
};

struct search_path_list {
  search_prefix *head;
  int max_length;
  const char *name;
  search_prefix *last_added;  // the node added last: a search for its place starts there
};

extern search_path_list exec_prefixes;
extern search_path_list startfile_prefixes;
extern search_path_list include_prefixes;

void add_search_prefix(search_path_list *list, const char *prefix, const char *component,
                       int priority, int require_machine_suffix, int os_multilib);
void add_system_startfile_prefix(const char *path, const char *component);
void free_search_path_list(search_path_list *list);

// Offers candidate directories of LIST to CALLBACK (which may append up to
// EXTRA_SPACE bytes to the candidate) until it returns non-null; returns
// that result.  A result that is the candidate buffer belongs to the caller.
typedef void *(*prefix_walk_fn)(char *candidate, void *data);
void *walk_prefix_paths(search_path_list *list, bool do_multilib, size_t extra_space,
                        prefix_walk_fn callback, void *data);

struct file_probe {
  const char *name;
  const char *suffix;  // tried first when not null
  int name_length;
  int suffix_length;
  int mode;            // R_OK or X_OK
};
void *probe_file_in_dir(char *candidate, void *probe);

// The path of NAME found along LIST with access MODE, or null; owned.
char *find_file_in_list(search_path_list *list, const char *name, int mode, bool do_multilib);
// Where program NAME is (owned), or null: run it by name through PATH.
char *find_program_path(const char *name);
// "NAME=dir:dir..." of LIST, finished in the collect obstack.
char *make_search_path_variable(search_path_list *list, const char *name, bool check_dirs,
                                bool do_multilib);
bool directory_exists(const char *path, bool linker);

// Set-up of the lists that command-line processing performs: COMPILER_PATH,
// the standard installation prefixes and the tool directory.
void add_compiler_path_prefixes(const char *value);
void add_standard_search_prefixes();
void compute_machine_suffixes();

// ---------------------------------------------------------------------------
// The spec store.

struct spec_entry {
  const char *name;
  const char *own_value;     // storage of run-time entries
  const char **value_slot;   // where the current value is
  spec_entry *next;
  int name_length;
  uint8_t user_defined;      // last set from a -specs= file
  uint8_t owned;             // the store allocated the value
  const char *default_value; // the configured value
};

extern spec_entry *spec_list;

// The values of the built-in specs, read directly by name.
#define VORN_BUILTIN_SPEC(name, variable, value) extern const char *variable;
#include "vorn-specs.def"
#undef VORN_BUILTIN_SPEC
extern const char *link_command_spec;

// Number of built-in specs and target specs.
constexpr int static_spec_count = 45;
constexpr int target_spec_count = 5;

// Who owns what: the store owns the entries it adds and their names, and
// every value whose entry has the owned flag (checked allocation, freed
// when the value is replaced); the built-in entries and their first values
// are static.  Entries live until the driver's reset, values until they
// are replaced or the reset.  Every text a caller passes stays the
// caller's unless said otherwise below.
//
// A user spec is one last set from a -specs= file or a file that one
// includes: a switch that the option table does not know is accepted when
// a user spec names it (switch validation).

// Creates the spec list from the static_spec_count built-in entries when it
// does not exist.
void ensure_spec_list();
// Defines the spec NAME, or gives it a new value: VALUE replaces the old
// one, or, when it begins with '+' and a white-space character, is
// appended to it without the '+'.  The store keeps copies of NAME (for a
// new spec, put at the list's head) and of the value.  USER marks the spec
// a user spec, and a clear USER marks it no longer one.
void define_spec(const char *name, const char *value, bool user);
// Installs the built-in specs once: the static_spec_count entries followed
// by the target_spec_count target specs, with the libvorn spec rewritten
// into its static and shared forms and the link spec prefixed; nothing when
// the spec list exists.
void init_builtin_specs();
// Reads the spec file FILE_NAME and applies its definitions; an unreadable
// or malformed file is a fatal error.  MAIN_FILE: the installation's own
// "specs" file, where a '%' line is ordinary text rather than a %include,
// %include_noerr or %rename directive.  USER: a -specs= file or a file
// that one includes; the specs it defines become user specs and the files
// it includes are read as user files too.  The bodies read go to the store,
// the link command and the compiler table, which own them.
void read_spec_file(const char *file_name, bool main_file, bool user);
// The spec whose name is the LENGTH bytes at NAME (no terminator needed),
// or null; the entry is the store's.  Creates the spec list when there is
// none.
spec_entry *lookup_spec(const char *name, size_t length);
// Replaces the value of the static spec (one of the static_spec_count
// entries of vorn-specs.def) whose value slot is SLOT.  Any other slot is
// an internal error, a target spec's too: its slot is its entry's own
// value field, which callers do not name.  OWNED: VALUE comes from checked allocation
// and passes to the store; otherwise the caller keeps VALUE alive as long
// as the spec may hold it.
void set_static_spec(const char **slot, const char *value, bool owned);
// Runs the option-default spec SPEC when this configuration has a default
// for NAME (it has one for "cpu" and one for "tls", and for no other name):
// every "%(VALUE)" in it becomes the default, and the result runs as a
// self spec.
void apply_option_default_spec(const char *name, const char *spec);
// Interprets SPEC and handles the options its words make as if the user
// had given them (self_spec_option_handler); the switches they record join
// the switch table.
void run_self_spec(const char *spec);
// Writes every spec as "*NAME:\nVALUE\n\n", then link_command.
void print_specs(FILE *stream);
// The file a spec names: NAME itself when absolute and readable, else a new
// string with the path found along the startfile list, else NAME as given
// (FOUND tells whether a file was found).
const char *find_spec_file(const char *name, bool *found);

// How the options a self spec produces are handled (the driver's option
// handler record); set by command-line processing.
typedef void (*self_spec_option_fn)(const decoded_option *option);
extern self_spec_option_fn self_spec_option_handler;

// ---------------------------------------------------------------------------
// The compiler table.

struct compiler_entry {
  const char *suffix;    // ".cc", or "@" and a language
  const char *spec;      // spec text, "@LANG" alias or "#Title" placeholder
  const char *cpp_spec;  // for %C, or null
  int combinable;
  int needs_preprocessing;
};

constexpr int default_compiler_count = 70;
extern const compiler_entry default_compiler_table[default_compiler_count + 1];
extern compiler_entry *compiler_table;  // heap copy, ends with a zero row
extern int compiler_count;

void init_compiler_table();
// Appends a row; it takes SUFFIX and SPEC (from checked allocation).
void add_compiler_entry(const char *suffix, const char *spec);
compiler_entry *find_compiler_entry(const char *name, size_t length, const char *language);

// ---------------------------------------------------------------------------
// The spec interpreter.

extern obstack driver_obstack;  // where arguments are built
extern vec<const char *> *command_args;
extern vec<const char *> *response_args;
extern int spec_function_depth;

// Creates the argument vectors and begins the driver's obstacks.
void init_spec_interpreter();
// Empties both vectors and clears the per-command state.
void reset_spec_command_state();
// The current input's file status must be looked up again.
void forget_input_identity();

int do_spec_1(const char *spec, const char *soft_matched_part);
void finish_current_argument();
void push_argument(const char *text, int delete_always, int delete_on_failure);
void close_response_file();
// Takes TEXT (from checked allocation) and returns it escaped so that the
// interpreter reads it as one literal argument.
char *quote_for_spec(char *text);
// Set by '%.SUFFIX' (kept with the parsed spec text it came from).
extern const char *substitution_suffix;
// The latest temporary name made (the pipeline's temporary base).
extern const char *current_temp_name;

// ---------------------------------------------------------------------------
// Switches for the specs: liveness, look-up, emission and validation.

// P past any blanks and tabs of a spec text or a spec file (P a char * or
// a const char *).
template <typename Char>
Char *skip_blanks(Char *p) {
  while (char_is_blank(*p)) ++p;
  return p;
}

// Whether TEXT (a switch's, a suffix or a language) is the LENGTH
// characters at NAME, or begins with them when PREFIX.
inline bool matches_name(const char *text, const char *name, size_t length, bool prefix) {
  return strncmp(text, name, length) == 0 && (prefix || text[length] == '\0');
}

bool switch_is_live(int index, int prefix_length);
// Releases the index of the switch table (the next look-up makes it anew).
void release_switch_index();

// A switch name of a spec (an atom of a construct, the S of "%<S"): it
// names the switches whose text is TEXT, or begins with it when PREFIX.
// The hash of TEXT is made when a look-up first needs it, and kept.
struct switch_name {
  const char *text;  // LENGTH characters
  uint32_t length;
  bool prefix;
  bool hash_known;
  uint32_t hash;
};

inline switch_name make_switch_name(const char *text, size_t length, bool prefix) {
  return switch_name{text, static_cast<uint32_t>(length), prefix, false, 0};
}

// How a switch matches a name: by its text, or as "-D ARG" or "-U ARG"
// given as two words, whose letter and ARG make the name (or begin with
// it, for a prefix).
enum switch_match : uint8_t { MATCH_TEXT, MATCH_TWO_WORDS };

// Calls VISIT(I, HOW, DATA) for each switch I that NAME names, in table
// order (with TWO_WORDS, also for each that matches it as two words),
// until VISIT returns true; returns whether one did.  The switches are
// found through an index of the switch table: a name that is no prefix
// costs one look-up, a prefix a walk of the switches of its first letter.
typedef bool (*switch_visitor)(int index, switch_match how, void *data);
bool visit_named_switches(switch_name &name, bool two_words, switch_visitor visit, void *data);
// Whether NAME names a live switch.
bool switch_is_given(switch_name &name);
void emit_switch(int index, bool omit_first_word);
// Validates the switches that SPEC names.
void validate_spec_switches(const char *spec, bool user_spec);
// The validation walk over every spec: the compiler table, the spec list,
// the link command.
void validate_all_switches();
// Fatal when SPEC nests constructs deeper than the interpreter could run
// them.
void check_spec_nesting(const char *spec);

// ---------------------------------------------------------------------------
// Spec functions.

typedef const char *(*spec_function_handler)(int argc, const char **argv);
struct spec_function_entry {
  const char *name;
  spec_function_handler handler;
};
extern const spec_function_entry spec_function_table[];

// ---------------------------------------------------------------------------
// Version numbers and the -fcompare-debug dump names (vorn-specfn.cc),
// multilib selection (vorn-multilib.cc), the usage and version texts
// (vorn-help.cc).

// Checks that V1 and V2 are version numbers ("12", "4.0.1"; anything else
// is fatal) and orders them as strverscmp does.
int compare_version_strings(const char *v1, const char *v2);

// The final-insns dump files of the first and the second compilation under
// -fcompare-debug, recorded by %:compare-debug-dump-opt (checked
// allocation; the compiling step compares and frees them).
extern char *compare_debug_dump_names[2];

// The multilib options in effect: the user's switches turned into multilib
// options by the multilib_matches spec, and the defaults that no switch of
// their group overrides.  Built on first use.
struct multilib_option {
  const char *text;
  int length;
};
struct multilib_option_cache {
  multilib_option *entries;  // null until first use
  int count;
  int capacity;
};
extern multilib_option_cache multilib_options_in_use;

// Reads the word at P, after any blanks (spaces and tabs): its text up to
// the next blank, END or the end of the string, with P moved past it.
// False, with P at END or at the end of the string, when no word follows;
// an END of '\0' reads the blank-separated words of a whole string.
bool next_multilib_word(const char *&p, char end, multilib_option *word);

// One option of a multilib line: '!'? NAME, up to a blank or ';' (TEXT
// is the name, after the '!').
struct multilib_line_option {
  const char *text;
  int length;
  bool negated;
};
// Reads the option at P (after any blanks); false at the ';' or at the end
// of the text (P then points there).
bool next_multilib_option(const char *&p, multilib_line_option *option);
// Whether an entry of multilib_exclusions has only options for which HOLDS
// is true; a string that ends inside an entry is fatal (LISTING chooses the
// -print-multi-lib wording of the message).
bool multilib_exclusion_matches(bool (*holds)(const multilib_line_option &option, void *data), void *data,
                                bool listing);

// Copies the multilib specs into the multilib obstack (at start-up).
void assemble_multilib_tables();
bool multilib_option_in_use(multilib_option_cache *cache, const char *text, int length);
void release_multilib_option_cache(multilib_option_cache *cache);
// Whether the option TEXT of LENGTH bytes is one of multilib_defaults
// (known once select_multilib has begun).
bool is_multilib_default(const char *text, int length);
// Sets multilib_dir, multilib_os_dir and multiarch_dir from the switches.
void select_multilib();
void reset_multilib();

// "Usage: ..." and the options of the driver, on standard output.
void print_usage();
// The configuration lines of -v: target, configure line, thread model,
// compression, version.
void print_version_banner(FILE *stream);
// The pointer to the bug-reporting instructions after the usage text;
// FULL_STOP ends the address with '.'.
void print_bug_report_pointer(bool full_stop);
// The --version answer: program, package tag, version and the notice.
void print_version_notice();

// ---------------------------------------------------------------------------
// Execution and the temporary-file queues.

struct temp_file_node {
  char *name;
  temp_file_node *next;
};

extern temp_file_node *always_delete_queue;
extern temp_file_node *failure_delete_queue;

void queue_temp_file(const char *name, bool always_delete, bool delete_on_failure);
// Unlinks the regular files of QUEUE; REPORT gives "%s: %m" for failures.
// Only stat and unlink: safe in a signal handler with REPORT false.
void delete_queue_files(temp_file_node *queue, bool report);
// Empties the queue at *QUEUE (the files stay).
void clear_temp_file_queue(temp_file_node **queue);
// Takes NAME off the always-delete queue; the file stays.
void unqueue_temp_file(const char *name);

int run_spec_string(const char *spec);
// Exports COLLECT_VORN_OPTIONS: the switches (less those %< ignored) and
// the dump directory.  The value last exported is kept, with what it was
// made from, and exported again while they are unchanged.
void export_collect_options();
// Drops the value kept by export_collect_options.
void forget_collect_options();
int execute();
// How a finished command is run: execute() unless a test replaces it.
extern int (*spec_command_runner)();

// Opens FILE for appending as the -time= report (the previous one closed);
// a failure is reported and leaves no report stream.
void open_times_report(const char *file);
bool close_written_stream(FILE *stream, const char *name);  // false after "error writing to NAME: %m"
void report_write_error(const char *name);  // "error writing to NAME: %m"

// Run after a compiler exited with status 4 under -freport-bug; set by the
// module that reproduces internal errors.
extern void (*internal_error_reproducer)(const char **argv);

// ---------------------------------------------------------------------------
// Internal-error reproduction (vorn-reproduce.cc).

// What one run of the failing command gave.
enum repro_outcome : int {
  REPRO_FAILED = 0,          // any other status, a signal, or no status
  REPRO_SUCCEEDED = 1,       // exit status 0
  REPRO_INTERNAL_ERROR = 2,  // exit status 4 again
  REPRO_WRITE_FAILED = 3,    // the banner could not be written (reported); not run
};

// The driver's internal_error_reproducer: runs the compiler command ARGV
// (null-terminated, program path first) again and, when the failure
// repeats, leaves a report file and says where it is.
void reproduce_internal_error(const char **argv);
// Runs ARGV once with standard output to OUTPUT_FILE and standard error to
// ERROR_FILE (appending to both under APPEND; BANNER first appends the
// configuration banner to ERROR_FILE); a repro_outcome.
int run_repro_attempt(const char *const *argv, const char *output_file, const char *error_file,
                      bool banner, bool append);
// Replaces DESTINATION by SOURCE with "// " before every line.  False
// after reporting "error writing to %s: %m" when DESTINATION cannot be
// written; a SOURCE that cannot be read leaves DESTINATION alone.
bool comment_out_lines(const char *source, const char *destination);
// Appends the COUNT words of ARGV as a comment to *OUTPUT_NAME, then the
// output of ARGV run with "-E" (ARGV has room for it).  When that run
// succeeds the report is announced and handed over: *OUTPUT_NAME is freed
// and set to null, so the caller no longer deletes the file.  A failed
// write of the comment is reported and ends it there.
void write_preprocessed_repro(const char **argv, int count, char **output_name, char **error_name);
bool files_identical(const char *a, const char *b);

// ---------------------------------------------------------------------------
// The language hook: each program supplies these two.

// Rewrites the command line before any option is handled: may store a new
// array (from checked allocation) and its length through OPTIONS and COUNT
// (the old array is neither changed nor freed) and raises *ADDED_LIBRARIES
// by one for every library it appends.
void lang_specific_driver(decoded_option **options, unsigned *count, int *added_libraries);
// Run after every input compiled without error; non-zero counts an error.
int pre_link_hook();

// ---------------------------------------------------------------------------
// The driver's option handler.

// The handler record of a driver run: unknown options and options of
// other languages are kept as switches; the driver's own handler first.
extern const option_handlers driver_option_handlers;

bool driver_handle_option(options_struct *options, options_struct *options_set,
                          const decoded_option *decoded, unsigned class_mask, diagnostic_kind kind,
                          location_t location, const option_handlers *handlers,
                          diagnostic_engine *engine, target_override_fn target_override);
// The decoder's unknown-option callback: true when the decoder must report.
bool keep_unknown_option(const decoded_option *decoded);
// The wrong-language callback.
void keep_foreign_option(const decoded_option *decoded, unsigned class_mask);
void set_offload_targets(const char *argument);
void validate_offload_options_arg(const char *argument);
bool offload_target_known(const char *name, size_t length);
// -B DIR: DIR heads the exec, startfile and include lists (an existing
// directory named without its final '/' gets one).
void add_dash_b_prefix(const char *dir);
// Hands one option (not an input file) to the option machinery the way
// the command line's options are handled.
void handle_driver_option(const decoded_option *option);

// ---------------------------------------------------------------------------
// Command-line processing.

extern char *compiler_version_text;  // the version up to its first blank

// Turns the decoded command line (element 0 the program name) into driver
// state; runs once.
void process_command(unsigned count, decoded_option *options);
// The names of -o, -dumpdir, -dumpbase and -dumpbase-ext once every option
// is handled: the dump directory, the dump base and the output base.
void set_output_and_dump_names();

// ---------------------------------------------------------------------------
// The driver's main routine.

struct driver_context {
  unsigned char *explicit_link_files;  // per input: 1 goes to the linker as it is
  decoded_option *decoded_options;
  unsigned decoded_option_count;
  option_suggester *suggester;

  driver_context(bool restore_environment, bool debug_environment);
  ~driver_context();
  driver_context(const driver_context &) = delete;
  driver_context &operator=(const driver_context &) = delete;

  int run(int argc, char **argv);

  void set_program_name(const char *argv0);
  void expand_argument_files(int *argc_pointer, char ***argv_pointer);
  void decode_command_line(int argc, char **argv);
  void init_driver_globals();
  void report_unknown_switches();
  bool classify_input_files();
  int compute_exit_status();
  void finish_run();
};

// ---------------------------------------------------------------------------
// The stages of a run after decoding (each in a module of its own).

// Command-line processing of the COUNT decoded OPTIONS, then everything the
// first command needs: the compiler table, the specs, option defaults and
// self specs, the system-root suffixes, the start-file directories, the
// user's spec files, the -fcompare-debug switch sets, switch validation and
// the multilib.
void initialize_specs_and_paths(unsigned count, decoded_option *options);
// The option-default specs of the configuration, as self specs.
void apply_option_defaults();

// The switch tables of the two -fcompare-debug compilations: set 0 for the
// first (the live table while set-up and the first compilation run), set 1
// for the second.  Each row's argument vector belongs to its table.
struct switch_table_set {
  switch_entry *table;
  int count;
  int capacity;
};
extern switch_table_set compare_debug_switch_sets[2];
// Makes SET the live switch table, after saving the live one in SAVED.
void swap_in_switch_set(const switch_table_set &set, switch_table_set *saved);
void release_compare_debug_switch_sets();

// Answers the first query given; 0 when the run stops here with status 0,
// 1 when it goes on to compile.
int handle_print_requests();
// -print-multi-lib: each multilib as 'DIR;@OPTION...'.
void print_multilib_info();

// Runs the compiler-table spec of every input (with the second
// compilation and the dump comparison under -fcompare-debug).
void do_spec_on_infiles(driver_context &driver);
// Whether the final-insns dumps FIRST and SECOND of INPUT hold the same
// bytes; a difference or a file that cannot be read is reported.
bool compare_debug_dumps(const char *input, const char *first, const char *second);

// The link step, once for every output; PROGRAM_NAME is the driver's argv[0].
void maybe_run_linker(driver_context &driver, const char *program_name);
// The dump directory of the link: 'dir/prog-' becomes 'dir/prog.' (the
// recorded length without the '.'); the output base and the input's base
// name are dropped.
void set_link_dump_names();
// A make jobserver named in MAKEFLAGS that cannot be used is removed from
// the MAKEFLAGS the children see.
void restore_jobserver_makeflags();

// Calls CALLBACK with the text (without '-') of every switch the
// configure-time option defaults add to an empty command line; nothing of
// it stays behind.
void driver_get_configure_time_options(void (*callback)(const char *text, void *data), void *data);
// Returns every global of the driver core to its start-up state, the
// environment included (the environment manager must record old values).
void reset_driver_state();

// Deletes the always-delete files at process exit.
void purge_temp_files_at_exit();
// The last exit handler: closes standard output and standard error; when
// a write to either failed, reports "error writing to %s: %m" (when
// standard error still works) and ends the process with status 1.
void close_standard_streams_at_exit();
// Deletes both queues' files and ends the process by SIGNAL_NUMBER.
void handle_fatal_signal(int signal_number);

// ---------------------------------------------------------------------------
// Returning the state of these modules to that of start-up (for a driver
// reset and for tests).

void reset_spec_store();
void reset_spec_interpreter();
void reset_spec_functions();
void reset_compiler_table();
void reset_temp_file_queues();
void reset_search_paths();
void reset_command_line_state();   // the language hook's array, the version text

#endif
