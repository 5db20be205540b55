// Command execution and the temporary-file queues.
//
// A spec run interprets one spec to the end; each command it builds (the
// words of the command vector, possibly several joined by "|" words into a
// pipeline) is executed when a spec line ends: COLLECT_VORN_OPTIONS is
// exported first, every program is looked up along the exec list (a
// program found nowhere runs by name through PATH), the command is echoed
// under -v or only printed under -###, and otherwise the pipeline layer
// runs it and the children's wait statuses are judged: an exit status
// above 0 or death by SIGPIPE is a failure the caller counts; SIGINT,
// SIGQUIT, SIGKILL and SIGTERM are fatal; any other signal is an internal
// error.  The times of the commands go to standard error under -time and
// to a report file under -time=FILE; the report is flushed after each
// command, and a write to it that fails is an error that ends the report.
//
// Temporary files go on two queues: the always-delete queue is emptied at
// the end of the run, the delete-on-failure queue when an input fails.  A
// queue node is complete before it is linked in, so that a signal handler
// walking a queue never sees half a node; deleting a queue only stats and
// unlinks regular files.  Each queue holds a name once: besides its list,
// each has a hash table of its nodes by name, so that queuing a name costs
// the same however many are queued (the list stays the signal handler's
// view).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "hash-table.h"
#include "options.h"
#include "support/alloc.h"
#include "support/byte-set.h"
#include "support/pex.h"
#include "vorn.h"

temp_file_node *always_delete_queue;
temp_file_node *failure_delete_queue;
int (*spec_command_runner)() = execute;
void (*internal_error_reproducer)(const char **argv);

namespace {

// A queued node, found by its name.
struct queued_name {
  temp_file_node *key;
  uint32_t hash;
};

struct queued_name_traits {
  typedef queued_name value_type;
  typedef const char *compare_type;
  static uint32_t hash(const queued_name &entry) { return entry.hash; }
  static bool equal(const queued_name &entry, const char *name) { return strcmp(entry.key->name, name) == 0; }
};

// The names of one queue; the table is made on the first name.
struct queue_index {
  hash_table<queued_name_traits> names;
  bool made;
};

// The always-delete queue's index, then the delete-on-failure queue's.
queue_index queue_indexes[2];

// The index of QUEUE, one of the two global queues.
queue_index &index_of(temp_file_node **queue) {
  return queue == &always_delete_queue ? queue_indexes[0] : queue_indexes[1];
}

void push_queue(temp_file_node **queue, const char *name) {
  queue_index &index = index_of(queue);
  uint32_t hash = text_hash(name, strlen(name));
  if (!index.made) index.names.create(32, false, false);
  index.made = true;
  queued_name *slot = index.names.slot_for_hash(name, hash, true);
  if (slot->key) return;
  temp_file_node *node = static_cast<temp_file_node *>(checked_malloc(sizeof(temp_file_node)));
  node->name = checked_strdup(name);
  node->next = *queue;
  *slot = queued_name{node, hash};
  // The node is complete before a signal handler can reach it.
  std::atomic_signal_fence(std::memory_order_release);
  *queue = node;
}

void grow(const char *text) { obstack_grow(&collect_obstack, text, strlen(text)); }

// A word made only of letters, digits, '_', '-', '.' and '/' is printed as
// it is under -###; any other word is quoted.
constexpr byte_set plain_word_characters =
    make_byte_set("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-./");

bool plain_word(const char *word) {
  if (!word[0]) return false;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(word);
  while (plain_word_characters.has[*p]) ++p;
  return *p == '\0';
}

void print_quoted(FILE *stream, const char *word) {
  fputc('"', stream);
  for (const char *p = word; *p; ++p) {
    if (*p == '"' || *p == '\\' || *p == '$') fputc('\\', stream);
    fputc(*p, stream);
  }
  fputc('"', stream);
}

// The word in double quotes, '"', '\\' and '$' escaped; the text between
// them is copied in runs.
void grow_quoted(obstack *ob, const char *word) {
  obstack_1grow(ob, '"');
  for (const char *p = word;;) {
    size_t run = strcspn(p, "\"\\$");
    obstack_grow(ob, p, run);
    p += run;
    if (!*p) break;
    obstack_1grow(ob, '\\');
    obstack_1grow(ob, *p++);
  }
  obstack_1grow(ob, '"');
}

struct command {
  const char *program;  // as the spec wrote it
  const char **argv;    // into the words of the execution
  bool found;           // argv[0] is a path the lookup found
};

// The commands are built into one text and written at once: standard
// error is unbuffered, and a write per word would cost a system call each.
void echo_commands(const command *commands, int count) {
  bool only_print = verbose_only_count > 0;
  begin_collect_obstack();
  obstack *ob = &collect_obstack;
  if (help_requested) obstack_1grow(ob, '\n');
  for (int i = 0; i < count; ++i) {
    for (const char **word = commands[i].argv; *word; ++word) {
      obstack_1grow(ob, ' ');
      if (only_print ? plain_word(*word) : (*word)[0] != '\0')
        grow(*word);
      else if (!(*word)[0])
        grow("\"\"");
      else
        grow_quoted(ob, *word);
    }
    grow(i + 1 < count ? " |" : "\n");
  }
  obstack_1grow(ob, '\0');
  char *text = static_cast<char *>(obstack_finish(ob));
  fputs(text, stderr);
  fflush(stderr);
  obstack_free(ob, text);
}

double seconds(time_t whole, long micro) {
  return static_cast<double>(whole) + static_cast<double>(micro) / 1000000.0;
}

// The file name of the -time= report, for its messages.
char *times_report_name;

void close_times_report() {
  if (times_report_file) fclose(times_report_file);
  times_report_file = nullptr;
  free(times_report_name);
  times_report_name = nullptr;
}

void report_times(const command *commands, int count, const pex_time *times) {
  for (int i = 0; i < count; ++i) {
    double user = seconds(times[i].user_seconds, times[i].user_microseconds);
    double system = seconds(times[i].system_seconds, times[i].system_microseconds);
    if (user + system == 0) continue;
    if (global_opts.opt_time)
      print_notice(stderr, "# %s %.2f %.2f\n", commands[i].program, user, system);
    if (times_report_file) {
      fprintf(times_report_file, "%g %g", user, system);
      for (const char **word = commands[i].argv; *word; ++word) {
        if (strpbrk(*word, "\"$\\ \t\n\v\f\r")) {
          fputc(' ', times_report_file);
          print_quoted(times_report_file, *word);
        } else {
          fprintf(times_report_file, " %s", *word);
        }
      }
      fputc('\n', times_report_file);
    }
  }
  // The report is flushed after every command, so a write that fails (a
  // full device or file system) is known here: it is reported like a
  // failed write to any other stream, and the report ends.
  if (times_report_file && fflush(times_report_file) != 0) {
    report_write_error(times_report_name);
    close_times_report();
  }
}

// -freport-bug: a compiler proper that ended with an internal error (4)
// gets its failure reproduced.
void maybe_reproduce(const command &first, int status) {
  if (!internal_error_reproducer || !global_opts.flag_report_bug || status != 4) return;
  const char *slash = strrchr(first.argv[0], '/');
  if (!slash || strncmp(slash + 1, "compc", 5) != 0) return;
  internal_error_reproducer(first.argv);
}

// The words of the wrapper W, split at runs of commas.
void push_wrapper_words(vec<const char *> *&words, const char *wrapper) {
  for (const char *p = wrapper; *p;) {
    const char *comma = strchr(p, ',');
    size_t length = comma ? static_cast<size_t>(comma - p) : strlen(p);
    if (length) vec_push(words, static_cast<const char *>(checked_strndup(p, length)));
    if (!comma) break;
    p = comma + 1;
  }
}

// The words of one execution, split into the commands of its pipeline,
// and what was allocated for them.
struct execution {
  vec<const char *> *words;  // the wrapper's, then the command's; a null ends each command
  vec<char *> *owned;        // the wrapper's words and the paths found, freed at the end
  vec<command> *commands;    // pointing into words
};

// The words: those of WRAPPER (when given), then the command's; the
// command's program is looked up when a wrapper runs it.
void gather_words(execution &run, const char *wrapper) {
  if (wrapper) push_wrapper_words(run.words, wrapper);
  uint32_t wrapper_words = vec_length(run.words);
  // The command's words and the closing null, at once.
  vec_reserve_exact(run.words, vec_length(command_args) + 1);
  for (uint32_t i = 0; i < vec_length(command_args); ++i)
    vec_quick_push(run.words, (*command_args)[i]);
  for (uint32_t i = 0; i < wrapper_words; ++i) vec_push(run.owned, const_cast<char *>((*run.words)[i]));
  if (wrapper && vec_length(command_args) > 0) {
    if (char *path = find_program_path((*run.words)[wrapper_words])) {
      (*run.words)[wrapper_words] = path;
      vec_push(run.owned, path);
    }
  }
}

// Splits the words at the "|" words into the commands of one pipeline,
// each "|" and the end becoming a null; each command's program is looked
// up, except the first one's when a wrapper runs it (WRAPPED).
void split_commands(execution &run, bool wrapped) {
  uint32_t total = vec_length(run.words);
  vec_push(run.words, static_cast<const char *>(nullptr));
  uint32_t start = 0;
  for (uint32_t i = 0; i <= total; ++i) {
    if (i < total && ((*run.words)[i][0] != '|' || (*run.words)[i][1] != '\0')) continue;
    (*run.words)[i] = nullptr;
    command c = {(*run.words)[start], &(*run.words)[start], false};
    bool look_up = vec_length(run.commands) > 0 || !wrapped;
    if (look_up && c.program) {
      if (char *path = find_program_path(c.program)) {
        c.argv[0] = path;
        c.found = true;
        vec_push(run.owned, path);
      }
    }
    vec_push(run.commands, c);
    start = i + 1;
  }
}

void release_execution(execution &run) {
  for (uint32_t i = 0; i < vec_length(run.owned); ++i) free((*run.owned)[i]);
  vec_release(run.owned);
  vec_release(run.commands);
  vec_release(run.words);
}

// Judges the wait STATUS of the command C, the INDEXth of the pipeline:
// true when it failed (an exit status above 0, or death by SIGPIPE); any
// other signal ends the run.
bool judge_status(const command &c, int index, int status) {
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig == SIGPIPE) {
      ++sigpipe_children;
      return true;
    }
    // A half-written output of the killed child must not survive.
    delete_queue_files(failure_delete_queue, false);
    if (sig == SIGINT || sig == SIGQUIT || sig == SIGKILL || sig == SIGTERM)
      fatal_error(UNKNOWN_LOCATION, "%s signal terminated program %s", strsignal(sig), c.program);
    internal_error_no_backtrace("%s signal terminated program %s", strsignal(sig), c.program);
  }
  if (!WIFEXITED(status)) return false;
  int code = WEXITSTATUS(status);
  if (code == 0) return false;
  if (code > greatest_child_status) greatest_child_status = code;
  if (index == 0) maybe_reproduce(c, code);
  return true;
}

// Runs the COUNT commands as one pipeline, waits for them all and judges
// their statuses in order: 0 when every one succeeded, else -1.
int run_commands(const command *commands, int count) {
  bool timing = global_opts.opt_time || times_report_file;
  pex_pipeline *pex = pex_init(PEX_PIPE_STAGES | (timing ? PEX_TIME_CHILDREN : 0),
                               program_base_name, current_temp_name);
  if (!pex) fatal_error(UNKNOWN_LOCATION, "%<pex_init%> failed: %m");
  for (int i = 0; i < count; ++i) {
    const command &c = commands[i];
    int flags = (i + 1 == count ? PEX_FINAL_STAGE : 0) | (c.found ? 0 : PEX_PATH_SEARCH);
    int err = 0;
    const char *step = pex_run_stage(pex, flags, c.argv[0], const_cast<char *const *>(c.argv),
                                     nullptr, nullptr, &err);
    if (step) {
      errno = err;
      if (err)
        fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s: %m", c.argv[0], step);
      fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s", c.argv[0], step);
    }
  }
  ++commands_run;

  int *statuses = static_cast<int *>(checked_calloc(static_cast<size_t>(count), sizeof(int)));
  if (!pex_collect_status(pex, count, statuses))
    fatal_error(UNKNOWN_LOCATION, "failed to get exit status: %m");
  pex_time *times = nullptr;
  if (timing) {
    times = static_cast<pex_time *>(checked_calloc(static_cast<size_t>(count), sizeof(pex_time)));
    if (!pex_collect_times(pex, count, times))
      fatal_error(UNKNOWN_LOCATION, "failed to get process times: %m");
  }
  pex_release(pex);

  int result = 0;
  for (int i = 0; i < count; ++i)
    if (judge_status(commands[i], i, statuses[i])) result = -1;
  if (times) report_times(commands, count, times);
  free(times);
  free(statuses);
  return result;
}

}  // namespace

void queue_temp_file(const char *name, bool always_delete, bool delete_on_failure) {
  if (always_delete) push_queue(&always_delete_queue, name);
  if (delete_on_failure) push_queue(&failure_delete_queue, name);
}

void delete_queue_files(temp_file_node *queue, bool report) {
  for (; queue; queue = queue->next) {
    struct stat st;
    if (stat(queue->name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(queue->name) != 0 && report) error_at(UNKNOWN_LOCATION, "%s: %m", queue->name);
  }
}

void unqueue_temp_file(const char *name) {
  queue_index &index = index_of(&always_delete_queue);
  if (!index.made) return;
  queued_name *slot = index.names.slot_for_hash(name, text_hash(name, strlen(name)), false);
  if (!slot) return;
  temp_file_node *found = slot->key;
  index.names.empty_slot(slot);
  for (temp_file_node **link = &always_delete_queue; *link; link = &(*link)->next) {
    if (*link != found) continue;
    *link = found->next;
    // The node is out of the list before it is freed.
    std::atomic_signal_fence(std::memory_order_release);
    free(found->name);
    free(found);
    return;
  }
}

void clear_temp_file_queue(temp_file_node **queue) {
  queue_index &index = index_of(queue);
  if (index.made) index.names.dispose();
  index.made = false;
  temp_file_node *node = *queue;
  *queue = nullptr;
  while (node) {
    temp_file_node *next = node->next;
    free(node->name);
    free(node);
    node = next;
  }
}

int run_spec_string(const char *spec) {
  reset_spec_command_state();
  int value = do_spec_1(spec, nullptr);
  if (value != 0) return value;
  finish_current_argument();
  if (vec_length(command_args) > 0 && strcmp(vec_last(command_args), "|") == 0)
    vec_pop(command_args);
  export_collect_options();
  return vec_length(command_args) > 0 ? spec_command_runner() : 0;
}

namespace {

// The value of COLLECT_VORN_OPTIONS last exported and what it was made
// from: the same switch table (its generation and row count, and each
// row's IGNORE and KEEP_FOR_COLLECT bits) and the same dump directory give
// the same value, which is exported again without being built again.  The
// value lives in collect_obstack, which only the driver's reset releases,
// after it has dropped the value with the switch table.
struct collect_options_value {
  const char *value;
  unsigned generation;
  int count;
  uint8_t *bits;  // per switch
  int bits_capacity;
  char *dump_dir;
};

collect_options_value last_collect_options;

uint8_t collect_bits(const switch_entry &sw) {
  return static_cast<uint8_t>(sw.live & (SWITCH_IGNORE | SWITCH_KEEP_FOR_COLLECT));
}

bool collect_options_unchanged() {
  const collect_options_value &last = last_collect_options;
  if (!last.value || last.generation != switch_table_generation || last.count != switch_count)
    return false;
  if ((last.dump_dir == nullptr) != (dump_dir == nullptr)) return false;
  if (dump_dir && strcmp(last.dump_dir, dump_dir) != 0) return false;
  for (int i = 0; i < switch_count; ++i)
    if (last.bits[i] != collect_bits(switch_table[i])) return false;
  return true;
}

void remember_collect_options(const char *value) {
  collect_options_value &last = last_collect_options;
  last.value = value;
  last.generation = switch_table_generation;
  last.count = switch_count;
  if (switch_count > last.bits_capacity) {
    last.bits_capacity = switch_count * 2;
    last.bits = static_cast<uint8_t *>(checked_realloc(last.bits, static_cast<size_t>(last.bits_capacity)));
  }
  for (int i = 0; i < switch_count; ++i) last.bits[i] = collect_bits(switch_table[i]);
  free(last.dump_dir);
  last.dump_dir = dump_dir ? checked_strdup(dump_dir) : nullptr;
}

}  // namespace

void forget_collect_options() {
  free(last_collect_options.bits);
  free(last_collect_options.dump_dir);
  last_collect_options = collect_options_value();
}

void export_collect_options() {
  if (collect_options_unchanged()) return driver_env.xput(last_collect_options.value);
  begin_collect_obstack();
  grow("COLLECT_VORN_OPTIONS=");
  for (int i = 0; i < switch_count; ++i) {
    const switch_entry &sw = switch_table[i];
    if (i > 0) obstack_1grow(&collect_obstack, ' ');
    if ((sw.live & SWITCH_IGNORE) && !(sw.live & SWITCH_KEEP_FOR_COLLECT)) continue;
    grow_shell_quoted("'-", sw.text);
    for (const char **arg = sw.args; arg && *arg; ++arg) grow_shell_quoted(" '", *arg);
  }
  if (dump_dir) {
    grow(switch_count > 0 ? " '-dumpdir' " : "'-dumpdir' ");
    grow_shell_quoted("'", dump_dir);
  }
  obstack_1grow(&collect_obstack, '\0');
  const char *value = static_cast<const char *>(obstack_finish(&collect_obstack));
  remember_collect_options(value);
  driver_env.xput(value);
}

void open_times_report(const char *file) {
  close_times_report();
  times_report_file = fopen(file, "a");
  if (!times_report_file) {
    error_at(UNKNOWN_LOCATION, "%s: %m", file);
    return;
  }
  times_report_name = checked_strdup(file);
}

int execute() {
  VORN_ASSERT(spec_function_depth == 0, "a spec function's result is text, never a command");
  const char *wrapper = global_opts.opt_wrapper;
  execution run = {};
  gather_words(run, wrapper);
  split_commands(run, wrapper != nullptr);
  int count = static_cast<int>(vec_length(run.commands));
  if (verbose_requested()) echo_commands(run.commands->address(), count);
  int result = 0;
  if (verbose_only_count > 0)
    ++commands_run;
  else
    result = run_commands(run.commands->address(), count);
  release_execution(run);
  return result;
}

void reset_temp_file_queues() {
  close_times_report();
  clear_temp_file_queue(&always_delete_queue);
  clear_temp_file_queue(&failure_delete_queue);
}
