// Pipelines of child processes: the stage logic, independent of the host.
//
// Each stage takes its input from the previous stage (the read end of a
// pipe, or a temporary file that the previous stage wrote, in which case the
// children started so far are waited for first), sets up its output (the
// caller's file, a new pipe or a new temporary file) and its standard error,
// and spawns the child through the host operations.  Ownership of every
// name and descriptor is explicit: a stage takes the pipeline's next input
// when it uses it, and a temporary name belongs either to the delete list,
// to the pipeline's next input, or to the stage that made it, never to two
// of them, so a failing stage closes and frees only what is still its own.
#include "support/pex.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/alloc.h"
#include "support/temp-file.h"

namespace {

const char TEMP_PATTERN[] = "XXXXXX";

bool ends_with_pattern(const char *name) {
  size_t length = strlen(name), pattern = sizeof TEMP_PATTERN - 1;
  return length >= pattern && strcmp(name + length - pattern, TEMP_PATTERN) == 0;
}

// A new, unique file named after the temporary base; null when mkstemps
// fails (errno set).
char *unique_name_from_base(const char *base) {
  char *name = ends_with_pattern(base) ? checked_strdup(base)
                                       : concat_strings(base, TEMP_PATTERN, nullptr);
  int fd = mkstemps(name, 0);
  if (fd < 0) {
    int error = errno;
    free(name);
    errno = error;
    return nullptr;
  }
  close(fd);
  return name;
}

// The name of a middle stage's output (or of the pipeline's input file), in
// a new allocation; null when no temporary file could be made.
//   given name:  itself, or base + name under PEX_OUTPUT_IS_SUFFIX (a new
//                temporary file with that suffix when there is no base);
//   no name:     base + "XXXXXX" made unique, or a new temporary file.
char *temp_name(pex_pipeline *pipeline, int flags, const char *name) {
  const char *base = pipeline->temp_base;
  if (name) {
    if (!(flags & PEX_OUTPUT_IS_SUFFIX)) return checked_strdup(name);
    return base ? concat_strings(base, name, nullptr) : create_temp_file(name);
  }
  return base ? unique_name_from_base(base) : create_temp_file(nullptr);
}

void add_temp_file(pex_pipeline *pipeline, char *name) {
  pipeline->temp_files = static_cast<char **>(checked_realloc(
      pipeline->temp_files, (pipeline->temp_file_count + 1) * sizeof(char *)));
  pipeline->temp_files[pipeline->temp_file_count++] = name;
}

void add_child(pex_pipeline *pipeline, pid_t pid) {
  pipeline->children = static_cast<pid_t *>(
      checked_realloc(pipeline->children, (pipeline->child_count + 1) * sizeof(pid_t)));
  pipeline->children[pipeline->child_count++] = pid;
}

// NAME becomes the file the next stage reads.  Unless temporaries are
// kept, the delete list owns it and the pipeline only borrows it.
void set_next_input_name(pex_pipeline *pipeline, char *name) {
  bool keep = pipeline->flags & PEX_KEEP_TEMPS;
  if (!keep) add_temp_file(pipeline, name);
  pipeline->next_input_name = name;
  pipeline->next_input_name_owned = keep;
}

void drop_next_input_name(pex_pipeline *pipeline) {
  if (pipeline->next_input_name_owned) free(pipeline->next_input_name);
  pipeline->next_input_name = nullptr;
  pipeline->next_input_name_owned = false;
}

// Waits, in stage order, for every child not yet waited for.  Every child
// is waited for even after a failure; the first failure is reported.
int wait_children(pex_pipeline *pipeline, int abandon, const char **errmsg, int *err) {
  if (pipeline->waited_count == pipeline->child_count) return 1;
  int count = pipeline->child_count;
  bool timed = pipeline->flags & PEX_TIME_CHILDREN;
  pipeline->statuses =
      static_cast<int *>(checked_realloc(pipeline->statuses, count * sizeof(int)));
  if (timed)
    pipeline->times =
        static_cast<pex_time *>(checked_realloc(pipeline->times, count * sizeof(pex_time)));
  int ok = 1;
  for (int i = pipeline->waited_count; i < count; ++i) {
    pipeline->statuses[i] = 0;
    pex_time *time = nullptr;
    if (timed) {
      time = &pipeline->times[i];
      memset(time, 0, sizeof *time);
    }
    const char *step;
    int error;
    if (pipeline->ops->wait(pipeline, pipeline->children[i], &pipeline->statuses[i], time,
                            abandon, &step, &error) < 0 &&
        ok) {
      ok = 0;
      *errmsg = step;
      *err = error;
    }
  }
  pipeline->waited_count = count;
  return ok;
}

bool input_taken(const pex_pipeline *pipeline) {
  return pipeline->child_count > 0 || pipeline->input_stream || pipeline->next_input_name ||
         pipeline->next_input != 0;
}

// Waits for every child before their results are read; 0 with errno set
// when a wait failed.
int wait_to_collect(pex_pipeline *pipeline) {
  const char *errmsg;
  int err = 0;
  if (wait_children(pipeline, 0, &errmsg, &err)) return 1;
  errno = err;
  return 0;
}

// Copies the first N entries of SOURCE (COUNT of them exist) and zeroes
// the rest.
void copy_filled(void *target, const void *source, int count, int n, size_t size) {
  int copied = count < n ? count : n;
  if (copied > 0) memcpy(target, source, copied * size);
  if (n > copied) memset(static_cast<char *>(target) + copied * size, 0, (n - copied) * size);
}

// Records ERROR for the failed STEP; returns the step's text.
const char *failed(int *err, int error, const char *step) {
  *err = error;
  return step;
}

const char *open_pipe(pex_pipeline *pipeline, int binary, int *read_end, int *write_end,
                      int *err) {
  int fds[2];
  if (pipeline->ops->pipe(pipeline, fds, binary) < 0) return failed(err, errno, "pipe");
  *read_end = fds[0];
  *write_end = fds[1];
  return nullptr;
}

// The stage's input: the previous stage's temporary file (after waiting for
// the children that wrote it), else the next input descriptor, which the
// stage now owns.
const char *take_input(pex_pipeline *pipeline, int flags, int *in, int *err) {
  if (pipeline->next_input_name) {
    const char *errmsg;
    if (!wait_children(pipeline, 0, &errmsg, err)) return errmsg;
    *in = pipeline->ops->open_read(pipeline, pipeline->next_input_name, flags & PEX_INPUT_BINARY);
    if (*in < 0) return failed(err, errno, "open temporary file");
    drop_next_input_name(pipeline);
    return nullptr;
  }
  if (pipeline->next_input < 0) return failed(err, 0, "pipeline already complete");
  *in = pipeline->next_input;
  pipeline->next_input = -1;
  return nullptr;
}

// The file a final stage writes: OUT_NAME, or the temporary base followed
// by OUT_NAME under PEX_OUTPUT_IS_SUFFIX (stored in *OWN_NAME).
const char *final_output_path(const pex_pipeline *pipeline, int flags, const char *out_name,
                              char **own_name) {
  if (!(flags & PEX_OUTPUT_IS_SUFFIX)) return out_name;
  const char *base = pipeline->temp_base ? pipeline->temp_base : "";
  return *own_name = concat_strings(base, out_name, nullptr);
}

// The stage's output: the caller's file or standard output for the final
// stage, else a new pipe or a new temporary file that the next stage reads.
const char *open_output(pex_pipeline *pipeline, int flags, const char *out_name, int *out,
                        int *err) {
  const char *path = nullptr;
  char *own_name = nullptr;
  if (flags & PEX_FINAL_STAGE) {
    if (!out_name) {
      *out = STDOUT_FILENO;
      return nullptr;
    }
    path = final_output_path(pipeline, flags, out_name, &own_name);
  } else if (pipeline->flags & PEX_PIPE_STAGES) {
    return open_pipe(pipeline, flags & PEX_OUTPUT_BINARY, &pipeline->next_input, out, err);
  } else {
    char *name = temp_name(pipeline, flags, out_name);
    if (!name) return failed(err, 0, "could not create temporary file");
    set_next_input_name(pipeline, name);
    path = name;
  }
  *out = pipeline->ops->open_write(pipeline, path, flags & PEX_OUTPUT_BINARY,
                                   flags & PEX_APPEND_OUTPUT);
  int error = errno;
  free(own_name);
  return *out < 0 ? failed(err, error, "open temporary output file") : nullptr;
}

// The stage's standard error: the caller's file, a new pipe, or inherited.
const char *open_error(pex_pipeline *pipeline, int flags, const char *err_name, int *errdes,
                       int *err) {
  if ((flags & PEX_STDERR_TO_PIPE) && err_name)
    return failed(err, 0, "both ERRNAME and PEX_STDERR_TO_PIPE specified.");
  if (pipeline->stderr_pipe >= 0)
    return failed(err, 0, "PEX_STDERR_TO_PIPE used in the middle of pipeline");
  if (err_name) {
    *errdes = pipeline->ops->open_write(pipeline, err_name, flags & PEX_ERROR_BINARY,
                                        flags & PEX_APPEND_ERROR);
    return *errdes < 0 ? failed(err, errno, "open error file") : nullptr;
  }
  if (flags & PEX_STDERR_TO_PIPE)
    return open_pipe(pipeline, flags & PEX_ERROR_BINARY, &pipeline->stderr_pipe, errdes, err);
  *errdes = STDERR_FILENO;
  return nullptr;
}

}  // namespace

pex_pipeline *pex_init_with_ops(int flags, const char *program_name, const char *temp_base,
                                const pex_host_operations *ops) {
  pex_pipeline *pipeline = static_cast<pex_pipeline *>(checked_calloc(1, sizeof(pex_pipeline)));
  pipeline->flags = flags;
  pipeline->program_name = program_name;
  pipeline->temp_base = temp_base;
  pipeline->next_input = 0;
  pipeline->stderr_pipe = -1;
  pipeline->ops = ops;
  return pipeline;
}

const char *pex_run_stage(pex_pipeline *pipeline, int flags, const char *executable,
                          char *const *argv, const char *out_name, const char *err_name,
                          int *err) {
  return pex_run_stage_env(pipeline, flags, executable, argv, nullptr, out_name, err_name, err);
}

const char *pex_run_stage_env(pex_pipeline *pipeline, int flags, const char *executable,
                              char *const *argv, char *const *env, const char *out_name,
                              const char *err_name, int *err) {
  const pex_host_operations *ops = pipeline->ops;
  *err = 0;
  if (pipeline->input_stream) {
    FILE *stream = pipeline->input_stream;
    pipeline->input_stream = nullptr;
    if (fclose(stream) == EOF) return failed(err, errno, "closing pipeline input file");
  }

  int in = -1, out = -1, errdes = -1;
  const char *errmsg = take_input(pipeline, flags, &in, err);
  if (!errmsg) errmsg = open_output(pipeline, flags, out_name, &out, err);
  if (!errmsg) errmsg = open_error(pipeline, flags, err_name, &errdes, err);
  if (!errmsg) {
    // The read end of this stage's output pipe belongs to the next stage.
    int to_close = (pipeline->flags & PEX_PIPE_STAGES) ? pipeline->next_input : -1;
    pid_t pid = ops->spawn(pipeline, flags, executable, argv, env, in, out, errdes, to_close,
                           &errmsg, err);
    if (pid >= 0) {
      add_child(pipeline, pid);
      return nullptr;
    }
  }
  // Only what this stage opened is closed; names and descriptors it
  // handed to the pipeline stay there.
  if (in > STDIN_FILENO) ops->close(pipeline, in);
  if (out >= 0 && out != STDOUT_FILENO) ops->close(pipeline, out);
  if (errdes >= 0 && errdes != STDERR_FILENO) ops->close(pipeline, errdes);
  return errmsg;
}

FILE *pex_open_input_file(pex_pipeline *pipeline, int flags, const char *name) {
  if (input_taken(pipeline)) {
    errno = EINVAL;
    return nullptr;
  }
  char *path = temp_name(pipeline, flags, name);
  if (!path) return nullptr;
  FILE *stream = fopen(path, (flags & PEX_OUTPUT_BINARY) ? "wb" : "w");
  if (!stream) {
    int error = errno;
    free(path);
    errno = error;
    return nullptr;
  }
  set_next_input_name(pipeline, path);
  pipeline->input_stream = stream;
  return stream;
}

FILE *pex_open_input_pipe(pex_pipeline *pipeline, int binary) {
  if (input_taken(pipeline) || !(pipeline->flags & PEX_PIPE_STAGES)) {
    errno = EINVAL;
    return nullptr;
  }
  int read_end, write_end, err;
  if (open_pipe(pipeline, binary, &read_end, &write_end, &err)) return nullptr;
  FILE *stream = pipeline->ops->stream_write(pipeline, write_end, binary);
  if (!stream) {
    int error = errno;
    pipeline->ops->close(pipeline, read_end);
    pipeline->ops->close(pipeline, write_end);
    errno = error;
    return nullptr;
  }
  pipeline->next_input = read_end;
  pipeline->input_stream = stream;
  return stream;
}

FILE *pex_open_output_stream(pex_pipeline *pipeline, int binary) {
  FILE *stream = nullptr;
  if (pipeline->next_input_name) {
    if (!wait_to_collect(pipeline)) return nullptr;
    stream = fopen(pipeline->next_input_name, binary ? "rb" : "r");
    if (!stream) return nullptr;
    drop_next_input_name(pipeline);
  } else if (pipeline->next_input > 0) {
    stream = pipeline->ops->stream_read(pipeline, pipeline->next_input, binary);
    if (!stream) return nullptr;
    pipeline->next_input = -1;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  pipeline->output_stream = stream;
  return stream;
}

FILE *pex_open_error_stream(pex_pipeline *pipeline, int binary) {
  if (pipeline->stderr_pipe < 0) {
    errno = EINVAL;
    return nullptr;
  }
  FILE *stream = pipeline->ops->stream_read(pipeline, pipeline->stderr_pipe, binary);
  if (!stream) return nullptr;
  pipeline->stderr_pipe = -1;
  pipeline->error_stream = stream;
  return stream;
}

int pex_collect_status(pex_pipeline *pipeline, int n, int *statuses) {
  int ok = wait_to_collect(pipeline);
  copy_filled(statuses, pipeline->statuses, pipeline->child_count, n, sizeof(int));
  return ok;
}

int pex_collect_times(pex_pipeline *pipeline, int n, pex_time *times) {
  if (!(pipeline->flags & PEX_TIME_CHILDREN)) {
    errno = EINVAL;
    return 0;
  }
  int ok = wait_to_collect(pipeline);
  copy_filled(times, pipeline->times, pipeline->child_count, n, sizeof(pex_time));
  return ok;
}

void pex_release(pex_pipeline *pipeline) {
  const pex_host_operations *ops = pipeline->ops;
  if (pipeline->next_input > 0) ops->close(pipeline, pipeline->next_input);
  if (pipeline->stderr_pipe > 0) ops->close(pipeline, pipeline->stderr_pipe);
  if (pipeline->input_stream) fclose(pipeline->input_stream);
  if (pipeline->output_stream) fclose(pipeline->output_stream);
  if (pipeline->error_stream) fclose(pipeline->error_stream);
  // Children never waited for (no status collected, or started after a
  // stage waited for its predecessors) are terminated and reaped.
  if (pipeline->waited_count < pipeline->child_count) {
    const char *errmsg;
    int err;
    pipeline->flags &= ~PEX_TIME_CHILDREN;
    wait_children(pipeline, 1, &errmsg, &err);
  }
  drop_next_input_name(pipeline);
  free(pipeline->children);
  free(pipeline->statuses);
  free(pipeline->times);
  for (int i = 0; i < pipeline->temp_file_count; ++i) {
    remove(pipeline->temp_files[i]);
    free(pipeline->temp_files[i]);
  }
  free(pipeline->temp_files);
  if (ops->cleanup) ops->cleanup(pipeline);
  free(pipeline);
}
