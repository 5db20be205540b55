// Reproduction of a compiler's internal error (-freport-bug).
//
// When the compiler proper ended with status 4, its command is run again
// to see whether the failure repeats and to leave a file for a bug report.
// The command is copied with "-frandom-seed=0 -fdump-noaddr" added (so
// that two runs can be compared byte for byte) and its output redirected
// to standard output.  Three attempts run it, each into a fresh output and
// error file; all three must fail with status 4, and the first two must
// agree in both files.  Then the third attempt's output file becomes the
// report: its error output (after the configuration banner) as "// "
// comments, the command line as a comment, and the preprocessed source of
// one more run with "-E".  Otherwise the bug is taken for a hardware or
// system problem.
//
// The temporary files sit on the always-delete queue while they are in
// use, so that a fatal error or a signal during the attempts leaves none
// behind; the report is taken off the queue when it is handed to the user.
// Every write of the driver's own into these files is checked: a write
// that fails (a full disk) is reported, and then neither a report nor the
// not-reproducible verdict is claimed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/alloc.h"
#include "support/pex.h"
#include "support/temp-file.h"
#include "vorn.h"

namespace {

const int ATTEMPT_COUNT = 3;
const size_t COMPARE_BLOCK = 4096;

// A new empty temporary file, queued for deletion.
char *make_repro_temp(const char *suffix) {
  char *name = create_temp_file(suffix);
  queue_temp_file(name, true, false);
  return name;
}

// Removes the file NAME (when there is one) and forgets its name.
void discard_repro_temp(char *&name) {
  if (!name) return;
  unlink(name);
  unqueue_temp_file(name);
  free(name);
  name = nullptr;
}


// What an attempt's wait status means.  Only a normal exit counts: a
// child killed by a signal neither succeeded nor repeated the error.
int judge_wait_status(int status) {
  if (!WIFEXITED(status)) return REPRO_FAILED;
  if (WEXITSTATUS(status) == 4) return REPRO_INTERNAL_ERROR;
  return WEXITSTATUS(status) == 0 ? REPRO_SUCCEEDED : REPRO_FAILED;
}

bool same_contents(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  off_t left = sa.st_size;
  if (left == 0) return true;
  char *buffer = static_cast<char *>(checked_malloc(2 * COMPARE_BLOCK));
  bool same = true;
  while (same && left > 0) {
    size_t block = left < static_cast<off_t>(COMPARE_BLOCK) ? static_cast<size_t>(left) : COMPARE_BLOCK;
    ssize_t got_a = read(a, buffer, block);
    ssize_t got_b = read(b, buffer + COMPARE_BLOCK, block);
    same = got_a == static_cast<ssize_t>(block) && got_b == static_cast<ssize_t>(block) &&
           memcmp(buffer, buffer + COMPARE_BLOCK, block) == 0;
    left -= static_cast<off_t>(block);
  }
  free(buffer);
  return same;
}

// The failing command's words, examined: where its output option is (0
// when the command cannot be reproduced) and how many words it has.
struct examined_command {
  int output_at = 0;
  int count = 0;
};

// Reproducible: no "-E" or "-ftime-report", a "-quiet", and exactly one
// output option ("-oFILE", or "-o" followed by the file).
examined_command examine_command(const char *const *argv) {
  examined_command result;
  bool quiet = false;
  int output_at = 0;
  int i = 1;
  for (; argv[i]; ++i) {
    const char *word = argv[i];
    if (strcmp(word, "-E") == 0 || strcmp(word, "-ftime-report") == 0) return result;
    if (strcmp(word, "-quiet") == 0) {
      quiet = true;
    } else if (word[0] == '-' && word[1] == 'o') {
      if (output_at) return result;
      output_at = i;
      // The file of a separate "-o" is no option of its own.
      if (word[2] == '\0' && !argv[++i]) return result;
    }
  }
  if (quiet && output_at) {
    result.output_at = output_at;
    result.count = i;
  }
  return result;
}

}  // namespace

int run_repro_attempt(const char *const *argv, const char *output_file, const char *error_file,
                      bool banner, bool append) {
  if (banner) {
    if (FILE *stream = fopen(error_file, "a")) {
      print_version_banner(stream);
      fputc('\n', stream);
      if (!close_written_stream(stream, error_file)) return REPRO_WRITE_FAILED;
    }
  }
  pex_pipeline *pex = pex_init(PEX_PIPE_STAGES, program_base_name, nullptr);
  if (!pex) fatal_error(UNKNOWN_LOCATION, "%<pex_init%> failed: %m");
  int flags = PEX_FINAL_STAGE | PEX_PATH_SEARCH | (append ? PEX_APPEND_OUTPUT | PEX_APPEND_ERROR : 0);
  int err = 0;
  const char *step = pex_run_stage(pex, flags, argv[0], const_cast<char *const *>(argv), output_file,
                                   error_file, &err);
  if (step) {
    errno = err;
    if (err) fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s: %m", argv[0], step);
    fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s", argv[0], step);
  }
  int status = 0;
  int result = pex_collect_status(pex, 1, &status) ? judge_wait_status(status) : REPRO_FAILED;
  pex_release(pex);
  return result;
}

bool comment_out_lines(const char *source, const char *destination) {
  FILE *in = fopen(source, "rb");
  if (!in) return true;
  FILE *out = fopen(destination, "wb");
  if (!out) {
    error_at(UNKNOWN_LOCATION, "error writing to %s: %m", destination);
    fclose(in);
    return false;
  }
  bool line_start = true;
  for (int c; (c = getc(in)) != EOF;) {
    if (line_start) fputs("// ", out);
    putc(c, out);
    line_start = c == '\n';
  }
  fclose(in);
  return close_written_stream(out, destination);
}

void write_preprocessed_repro(const char **argv, int count, char **output_name, char **error_name) {
  FILE *out = fopen(*output_name, "a");
  if (!out) return;
  fputs("\n//", out);
  for (int i = 0; i < count; ++i) {
    fputc(' ', out);
    fputs(argv[i], out);
  }
  fputs("\n\n", out);
  if (!close_written_stream(out, *output_name)) return;

  argv[count] = "-E";
  argv[count + 1] = nullptr;
  if (run_repro_attempt(argv, *output_name, *error_name, false, true) != REPRO_SUCCEEDED) return;
  print_notice(stderr,
               "Preprocessed source stored into %s file, please attach this to your bugreport.\n",
               *output_name);
  unqueue_temp_file(*output_name);
  free(*output_name);
  *output_name = nullptr;
}

bool files_identical(const char *a, const char *b) {
  int fd_a = open(a, O_RDONLY);
  int fd_b = open(b, O_RDONLY);
  bool same = fd_a >= 0 && fd_b >= 0 && same_contents(fd_a, fd_b);
  if (fd_a >= 0) close(fd_a);
  if (fd_b >= 0) close(fd_b);
  return same;
}

void reproduce_internal_error(const char **argv) {
  if (!input_filename || strcmp(input_filename, "-") == 0 || !argv[0]) return;
  // A program run by name through PATH cannot be told apart from another
  // of the same name: nothing to reproduce.
  if (!strchr(argv[0], '/')) return;
  examined_command command = examine_command(argv);
  if (!command.output_at) return;

  // The copy, with room for "-E" and the terminating null after the two
  // added words.
  int count = command.count + 2;
  const char **words = static_cast<const char **>(checked_malloc((count + 2) * sizeof(const char *)));
  memcpy(words, argv, command.count * sizeof(const char *));
  words[command.count] = "-frandom-seed=0";
  words[command.count + 1] = "-fdump-noaddr";
  words[count] = nullptr;
  if (strcmp(words[command.output_at], "-o") == 0)
    words[command.output_at + 1] = "-";
  else
    words[command.output_at] = "-o-";

  char *outputs[ATTEMPT_COUNT] = {};
  char *errors[ATTEMPT_COUNT] = {};
  int outcome = REPRO_INTERNAL_ERROR;
  for (int attempt = 0; attempt < ATTEMPT_COUNT && outcome == REPRO_INTERNAL_ERROR; ++attempt) {
    outputs[attempt] = make_repro_temp(".out");
    errors[attempt] = make_repro_temp(".err");
    bool last = attempt == ATTEMPT_COUNT - 1;
    outcome = run_repro_attempt(words, outputs[attempt], errors[attempt], last, last);
  }
  if (outcome == REPRO_WRITE_FAILED) {
    // Already reported; the attempts say nothing about the bug.
  } else if (outcome == REPRO_INTERNAL_ERROR && files_identical(outputs[0], outputs[1]) &&
             files_identical(errors[0], errors[1])) {
    int last = ATTEMPT_COUNT - 1;
    if (comment_out_lines(errors[last], outputs[last]))
      write_preprocessed_repro(words, count, &outputs[last], &errors[last]);
  } else {
    print_notice(stderr, "The bug is not reproducible, so it is likely a hardware or OS problem.\n");
  }
  for (int attempt = 0; attempt < ATTEMPT_COUNT; ++attempt) {
    discard_repro_temp(outputs[attempt]);
    discard_repro_temp(errors[attempt]);
  }
  free(words);
}
