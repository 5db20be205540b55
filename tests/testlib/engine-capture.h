// The global diagnostic engine printing into memory, for fixtures that
// look at what it prints.
#ifndef VORN_TESTS_TESTLIB_ENGINE_CAPTURE_H
#define VORN_TESTS_TESTLIB_ENGINE_CAPTURE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostic.h"
#include "pretty-print.h"
#include "vec.h"

struct engine_capture {
  diagnostic_engine *engine = nullptr;
  FILE *stream = nullptr;
  char *buffer = nullptr;
  size_t size = 0;

  // Initialises the global engine for OPTION_COUNT options, its printer
  // writing into a memory stream.
  void start_capture(int option_count) {
    engine = global_diagnostic_engine;
    diagnostic_engine_init(engine, option_count);
    stream = open_memstream(&buffer, &size);
    engine->printer->buffer->stream = stream;
  }

  // Finishes the engine and releases the stream and the engine's history.
  void finish_capture() {
    engine->final = nullptr;
    diagnostic_engine_finish(engine);
    fclose(stream);
    free(buffer);
    buffer = nullptr;
    size = 0;
    vec_release(engine->history);
    vec_release(engine->push_stack);
  }

  // What the engine has printed so far.
  std::string captured_text() {
    fflush(stream);
    return std::string(buffer, size);
  }
};

#endif
