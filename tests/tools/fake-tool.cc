// A stand-in for every external program the drivers run (compc, compcplus,
// ltocomp, as, ld, wrapld2, lto-joiner).  It is installed under each of
// those names; its own name is the base name it was started as.
//
// Every call appends a record to the file named by FAKE_TOOL_LOG (standard
// error when unset):
//   [name] args: ARG1 ARG2 ...        (words with blanks or empty are quoted)
//   [name] cwd: DIR
//   [name] env VAR=VALUE              (for each exported driver variable set)
//   [name] @FILE: LINE                (for each line of each @FILE argument)
//   [name] stdin: N bytes             (when an argument is "-")
// It writes "fake NAME output\n" to the file after "-o" ("-o -": standard
// output), and "fake final insns\n" to the file of a
// "-fdump-final-insns=FILE" argument.  When the "-o" file cannot be opened
// or written, it says so on standard error as a real tool does
// ("NAME: cannot open output file FILE: REASON" or "NAME: error writing
// to FILE: REASON") and exits with status 1, unless a knob below gives it
// another end.  Environment knobs, where NAME is the tool's name in upper
// case with '-' as '_' (or ALL for every tool):
//   FAKE_NAME_STDERR=TEXT   write TEXT and a newline to standard error
//   FAKE_NAME_STARTED=FILE  create FILE first (so a test knows it runs)
//   FAKE_NAME_SLEEP=SECONDS sleep first
//   FAKE_NAME_BUSY=MILLISECONDS
//                           use that much processor time first (so that
//                           -time has something to report)
//   FAKE_NAME_SIGNAL=N      kill itself with signal N after logging
//   FAKE_NAME_EXIT=N        exit with status N after logging
//   FAKE_NAME_SIGNAL_WHEN=ARG, FAKE_NAME_EXIT_WHEN=ARG
//                           the knob above acts only when an argument is ARG
//   FAKE_NAME_SIGNAL_UNLESS=ARG, FAKE_NAME_EXIT_UNLESS=ARG
//                           ... only when no argument is ARG
//                           (so a compiler can fail, say, except under -E)
//   FAKE_NAME_SECOND_DUMP=TEXT  the final-insns dump of a call with
//                           -fcompare-debug-second holds TEXT instead
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

const char *const exported[] = {"COLLECT_VORN",        "COLLECT_VORN_OPTIONS",
                                "COLLECT_AS_OPTIONS",  "COLLECT_LTO_JOINER",
                                "OFFLOAD_TARGET_NAMES", "VORN_EXEC_PREFIX",
                                "COMPILER_PATH",       "LIBRARY_PATH",
                                "MAKEFLAGS"};

std::string knob_key(const std::string &name) {
  std::string key;
  for (char c : name) key += c == '-' || c == '+' || c == '.' ? '_' : c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  return key;
}

const char *knob(const std::string &tool_key, const char *what) {
  for (const std::string &key : {tool_key, std::string("ALL")}) {
    std::string var = "FAKE_" + key + "_" + what;
    if (const char *value = getenv(var.c_str())) return value;
  }
  return nullptr;
}

bool has_argument(int argc, char **argv, const char *arg) {
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], arg) == 0) return true;
  return false;
}

// The value of the knob WHAT when its conditions on the arguments hold.
const char *conditional_knob(const std::string &tool_key, const std::string &what, int argc,
                             char **argv) {
  const char *value = knob(tool_key, what.c_str());
  if (!value) return nullptr;
  const char *when = knob(tool_key, (what + "_WHEN").c_str());
  if (when && !has_argument(argc, argv, when)) return nullptr;
  const char *unless = knob(tool_key, (what + "_UNLESS").c_str());
  if (unless && has_argument(argc, argv, unless)) return nullptr;
  return value;
}

// Spins until the process has used MILLISECONDS of processor time.
void use_processor_time(long milliseconds) {
  clock_t until = static_cast<clock_t>(milliseconds * (CLOCKS_PER_SEC / 1000));
  volatile unsigned long spin = 0;
  while (clock() < until) ++spin;
}

// Writes the output file NAME (standard output for "-"); false after
// saying why it could not.
bool write_output(const std::string &tool, const char *name) {
  bool to_stdout = strcmp(name, "-") == 0;
  FILE *out = to_stdout ? stdout : fopen(name, "w");
  if (!out) {
    fprintf(stderr, "%s: cannot open output file %s: %s\n", tool.c_str(), name, strerror(errno));
    return false;
  }
  fprintf(out, "fake %s output\n", tool.c_str());
  if ((to_stdout ? fflush(out) : fclose(out)) != 0) {
    fprintf(stderr, "%s: error writing to %s: %s\n", tool.c_str(), name, strerror(errno));
    return false;
  }
  return true;
}

std::string quoted(const char *arg) {
  if (*arg && !strpbrk(arg, " \t\n")) return arg;
  return std::string("'") + arg + "'";
}

}  // namespace

int main(int argc, char **argv) {
  const char *slash = strrchr(argv[0], '/');
  std::string name = slash ? slash + 1 : argv[0];
  std::string key = knob_key(name);

  if (const char *started = knob(key, "STARTED"))
    if (FILE *mark = fopen(started, "w")) fclose(mark);
  if (const char *seconds = knob(key, "SLEEP")) sleep(static_cast<unsigned>(atoi(seconds)));
  if (const char *milliseconds = knob(key, "BUSY")) use_processor_time(atol(milliseconds));

  const char *log_name = getenv("FAKE_TOOL_LOG");
  FILE *log = log_name ? fopen(log_name, "a") : stderr;
  if (!log) {
    perror(log_name);
    return 99;
  }
  std::string prefix = "[" + name + "] ";
  std::string line = prefix + "args:";
  for (int i = 1; i < argc; ++i) line += " " + quoted(argv[i]);
  fprintf(log, "%s\n", line.c_str());
  char cwd[4096];
  fprintf(log, "%scwd: %s\n", prefix.c_str(), getcwd(cwd, sizeof cwd) ? cwd : "?");
  for (const char *var : exported)
    if (const char *value = getenv(var)) fprintf(log, "%senv %s=%s\n", prefix.c_str(), var, value);

  const char *output = nullptr;
  const char *dump = nullptr;
  bool second_compilation = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) output = argv[i + 1];
    if (strncmp(argv[i], "-fdump-final-insns=", 19) == 0) dump = argv[i] + 19;
    if (strcmp(argv[i], "-fcompare-debug-second") == 0) second_compilation = true;
    if (argv[i][0] == '@') {
      FILE *f = fopen(argv[i] + 1, "r");
      if (!f) continue;
      char buffer[8192];
      while (fgets(buffer, sizeof buffer, f)) {
        buffer[strcspn(buffer, "\n")] = '\0';
        fprintf(log, "%s%s: %s\n", prefix.c_str(), argv[i], buffer);
      }
      fclose(f);
    }
    if (strcmp(argv[i], "-") == 0) {
      size_t total = 0, got;
      char buffer[8192];
      while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) total += got;
      fprintf(log, "%sstdin: %zu bytes\n", prefix.c_str(), total);
    }
  }
  if (log != stderr) fclose(log);

  if (const char *text = knob(key, "STDERR")) fprintf(stderr, "%s\n", text);
  bool output_written = !output || write_output(name, output);
  if (dump) {
    const char *text = second_compilation ? knob(key, "SECOND_DUMP") : nullptr;
    if (FILE *out = fopen(dump, "w")) {
      fprintf(out, "%s\n", text ? text : "fake final insns");
      fclose(out);
    }
  }
  fflush(stdout);
  if (const char *sig = conditional_knob(key, "SIGNAL", argc, argv)) {
    int number = atoi(sig);
    signal(number, SIG_DFL);
    raise(number);
  }
  if (const char *status = conditional_knob(key, "EXIT", argc, argv)) return atoi(status);
  return output_written ? 0 : 1;
}
