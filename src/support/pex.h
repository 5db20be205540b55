// Pipelines of child processes.
//
// A pex_pipeline runs a sequence of programs (stages), each reading what the
// previous one wrote, either through pipes or through temporary files, and
// collects their raw wait statuses and, when asked, their CPU times.  It is
// the only way the system starts a process.  All operating-system work goes
// through a table of host operations, so the stage logic does not depend on
// the platform.  Failures are returned, never printed: a short static text
// naming the failed step and an error number (0 when no system call failed).
//
// Lifecycle: pex_init, optionally an input stream, the stages in order (the
// last with PEX_FINAL_STAGE, or without it to read its output through
// pex_open_output_stream), optionally the output and error streams, then
// pex_collect_status / pex_collect_times, and pex_release, which also
// deletes the temporary files between stages (and the input file) unless
// PEX_KEEP_TEMPS, closes the streams it handed out, and sends SIGTERM to
// every child not yet waited for and reaps it.
//
// With PEX_PATH_SEARCH the program is searched in the parent's PATH, also
// when the stage has an environment of its own.
#ifndef VORN_SUPPORT_PEX_H
#define VORN_SUPPORT_PEX_H

#include <cstdio>
#include <ctime>
#include <sys/types.h>

// Pipeline flags (pex_init).
constexpr int PEX_TIME_CHILDREN = 0x1;  // keep each child's user and system time
constexpr int PEX_PIPE_STAGES = 0x2;    // connect stages with pipes, not temporary files
constexpr int PEX_KEEP_TEMPS = 0x4;     // leave the temporary files between stages

// Stage flags (pex_run_stage).
constexpr int PEX_FINAL_STAGE = 0x1;
constexpr int PEX_PATH_SEARCH = 0x2;       // look the program up in PATH
constexpr int PEX_OUTPUT_IS_SUFFIX = 0x4;  // the output name is appended to the temporary base
constexpr int PEX_MERGE_STDERR = 0x8;      // standard error goes where standard output goes
constexpr int PEX_INPUT_BINARY = 0x10;
constexpr int PEX_OUTPUT_BINARY = 0x20;
constexpr int PEX_STDERR_TO_PIPE = 0x40;  // standard error into a pipe (pex_open_error_stream)
constexpr int PEX_ERROR_BINARY = 0x80;
constexpr int PEX_APPEND_OUTPUT = 0x100;
constexpr int PEX_APPEND_ERROR = 0x200;

// One child's CPU times.
struct pex_time {
  time_t user_seconds;
  long user_microseconds;
  time_t system_seconds;
  long system_microseconds;
};

struct pex_pipeline;

// The operations through which a pipeline reaches the operating system.
// Every operation gets the pipeline first; binary flags are ignored here.
struct pex_host_operations {
  int (*open_read)(pex_pipeline *, const char *name, int binary);
  int (*open_write)(pex_pipeline *, const char *name, int binary, int append);
  // The child's process id, or -1 with *errmsg and *err set.  On success
  // IN, OUT and ERR (when not 0, 1, 2) are closed; on failure they are left
  // to the caller.
  pid_t (*spawn)(pex_pipeline *, int flags, const char *executable, char *const *argv,
                 char *const *env, int in, int out, int err, int to_close,
                 const char **errmsg, int *error);
  int (*close)(pex_pipeline *, int descriptor);
  // 0, or -1 with *errmsg and *err set.  ABANDON sends SIGTERM first.
  int (*wait)(pex_pipeline *, pid_t pid, int *status, pex_time *time, int abandon,
              const char **errmsg, int *error);
  int (*pipe)(pex_pipeline *, int fds[2], int binary);
  FILE *(*stream_read)(pex_pipeline *, int descriptor, int binary);
  FILE *(*stream_write)(pex_pipeline *, int descriptor, int binary);
  void (*cleanup)(pex_pipeline *);
};

// The host's operations.
extern const pex_host_operations pex_host_ops;

struct pex_pipeline {
  int flags;
  const char *program_name;  // the caller's string, used in the child's messages
  const char *temp_base;     // the caller's string, or null
  int next_input;            // descriptor the next stage reads; -1 when complete
  char *next_input_name;     // temporary file the next stage reads, or null
  bool next_input_name_owned;
  int stderr_pipe;           // read end of a stage's error pipe, or -1
  int child_count;
  pid_t *children;
  int *statuses;
  pex_time *times;
  int waited_count;          // children already waited for
  FILE *input_stream;
  FILE *output_stream;       // the pipeline closes both read streams
  FILE *error_stream;
  int temp_file_count;
  char **temp_files;         // deleted and freed at release
  const pex_host_operations *ops;
  void *host_data;
};

pex_pipeline *pex_init(int flags, const char *program_name, const char *temp_base);
pex_pipeline *pex_init_with_ops(int flags, const char *program_name, const char *temp_base,
                                const pex_host_operations *ops);

// Null when the stage started, else the failed step's text with *err set.
const char *pex_run_stage(pex_pipeline *pipeline, int flags, const char *executable,
                          char *const *argv, const char *out_name, const char *err_name,
                          int *err);
// As pex_run_stage; ENV (when not null) is the child's whole environment.
const char *pex_run_stage_env(pex_pipeline *pipeline, int flags, const char *executable,
                              char *const *argv, char *const *env, const char *out_name,
                              const char *err_name, int *err);

// Before the first stage: a stream whose contents the first stage reads
// (closed when the first stage starts; through a pipe, write no more than
// the pipe holds).  Null with errno EINVAL when a stage has run or the
// input is already set, or (for the pipe) the stages use temporary files.
FILE *pex_open_input_file(pex_pipeline *pipeline, int flags, const char *name);
FILE *pex_open_input_pipe(pex_pipeline *pipeline, int binary);
// After the last stage run: its output (pipe or temporary file) or error
// pipe.  The pipeline owns these streams and closes them at release.
FILE *pex_open_output_stream(pex_pipeline *pipeline, int binary);
FILE *pex_open_error_stream(pex_pipeline *pipeline, int binary);

// Wait for every child (once) and copy up to N raw statuses / times in
// stage order, zero-filling the rest.  0 on failure (errno set; for times
// also when they were not kept), 1 otherwise.
int pex_collect_status(pex_pipeline *pipeline, int n, int *statuses);
int pex_collect_times(pex_pipeline *pipeline, int n, pex_time *times);

void pex_release(pex_pipeline *pipeline);

#endif
