// Diagnostics as a JSON document: byte-exact documents written when the
// engine finishes.  Member order is the slot order of each object's hash
// table, so the texts below also pin that order.
#include <cstring>
#include <string>

#include "testlib/diagnostic-fixture.h"
#include "diagnostic-format-json.h"
#include "diagnostic-path.h"
#include "diagnostic-show-locus.h"
#include "input.h"
#include "json.h"

namespace {

// Runs reports with the JSON format installed and compares what comes out byte for byte with the
// expected document. run_json brackets a body between installing the format and finishing the
// engine, since the gathered document is written at the finish; tests that need another order call
// run directly. position and print render a single JSON value in the test process instead. The
// plain functions between the tests are client callbacks that a body puts on the engine before it
// reports.
class fixed_label : public source_range_label {
 public:
  explicit fixed_label(const char *text) : text_(text) {}
  owned_label_text get_text(unsigned) const override {
    // The returned label owns its text and frees it, so every call hands over a fresh heap copy
    // and text_ stays untouched.
    return owned_label_text::take(checked_strdup(text_));
  }

 private:
  // Borrowed, so the string has to outlive the label. The literal passed below does.
  const char *text_;
};

class JsonFormat : public EngineTest {
 protected:
  // Runs BODY in a child with the JSON format installed and the engine
  // finished at the end; what the child wrote on standard error.
  child_outcome run_json(const std::function<void()> &body) {
    // The format goes in before the body, so that every report of the body is collected. The
    // finish afterwards writes the array; without it, only what the body itself prints would reach
    // standard error.
    return run([&] {
      diagnostic_output_format_init(engine, DIAGNOSTICS_OUTPUT_FORMAT_JSON);
      body();
      diagnostic_engine_finish(engine);
    });
  }

  // The position object of LOC as text.
  std::string position(location_t loc) {
    // The object belongs to the caller. Its text is copied into a string before the delete.
    json_object *object = json_from_expanded_location(engine, loc);
    std::string text = print(object);
    delete object;
    return text;
  }

  // Works for any JSON value. The text becomes a std::string before the local printer is
  // destroyed.
  static std::string print(const json_value *value) {
    pp_printer pp(0);
    value->print(&pp);
    return pp_finished_text(&pp);
  }
};


TEST_F(JsonFormat, TheFatalDocument) {
  // fatal_error does not return, so the finish call in run_json is not reached; the fatal path has
  // to write the document itself.
  child_outcome outcome = run_json([] { fatal_error(UNKNOWN_LOCATION, "no input files"); });
  // The document comes first: the engine is finished before the fatal
  // ending's last line.
  expect_exit(outcome, 1,
              "[{\"kind\": \"fatal error\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"no input files\"}]\n"
              "compilation terminated.\n");
}

// Outside a group each report forms a group of its own, so both become elements of the outer
// array, each with its own empty children array.
TEST_F(JsonFormat, SeparateDiagnosticsAreTopLevel) {
  child_outcome outcome = run_json([] {
    error_at(UNKNOWN_LOCATION, "first %qs", "one");
    warning_at(UNKNOWN_LOCATION, 0, "second");
  });
  // The error makes the exit status 1. Warnings alone leave it at 0, as the option and path tests
  // show.
  expect_exit(outcome, 1,
              "[{\"kind\": \"error\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"first 'one'\"}, "
              "{\"kind\": \"warning\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"second\"}]\n");
}

// The first report of a group becomes the top-level object and later ones go into its children.
// The nested note has neither column-origin nor children, while the same kind of note reported
// after the group has both.
TEST_F(JsonFormat, AGroupNestsItsLaterDiagnostics) {
  child_outcome outcome = run_json([] {
    diagnostic_group_begin();
    error_at(UNKNOWN_LOCATION, "outer");
    inform(UNKNOWN_LOCATION, "inner");
    // Closing the group is what makes the next note a top-level element instead of a second child
    // of the error.
    diagnostic_group_end();
    inform(UNKNOWN_LOCATION, "alone");
  });
  expect_exit(outcome, 1,
              "[{\"kind\": \"error\", \"column-origin\": 1, \"children\": [{\"kind\": \"note\", "
              "\"escape-source\": false, \"locations\": [], \"message\": \"inner\"}], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"outer\"}, "
              "{\"kind\": \"note\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"alone\"}]\n");
}

TEST_F(JsonFormat, NothingIsPrintedBeforeTheEnd) {
  // Uses run and not run_json, because the engine must stay unfinished here: the error is then
  // held and never written.
  child_outcome outcome = run([&] {
    // All three are switched on first, so that finding them off afterwards shows that installing
    // the format cleared them.
    engine->show_option = true;
    engine->show_cwe = true;
    engine->printer->colour_on = true;
    diagnostic_output_format_init(engine, DIAGNOSTICS_OUTPUT_FORMAT_JSON);
    EXPECT_FALSE(engine->show_option);
    EXPECT_FALSE(engine->show_cwe);
    EXPECT_FALSE(engine->printer->colour_on);
    error_at(UNKNOWN_LOCATION, "held back");
    // The marker shows that standard error was captured, so the absence of the error text means
    // something.
    fputs("--\n", stderr);
  });
  EXPECT_EQ(outcome.err, "--\n");
}

TEST_F(JsonFormat, MessagesCarryNoPrefixLeftByTextDiagnostics) {
  child_outcome outcome = run([&] {
    // Reporting in text first gives the printer a prefix, "prog: error: ". If it survived the
    // switch of format, it would turn up inside the JSON message.
    error_at(UNKNOWN_LOCATION, "as text");
    diagnostic_output_format_init(engine, DIAGNOSTICS_OUTPUT_FORMAT_JSON);
    error_at(UNKNOWN_LOCATION, "as json");
    diagnostic_engine_finish(engine);
  });
  expect_exit(outcome, 1,
              "prog: error: as text\n"
              "[{\"kind\": \"error\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"as json\"}]\n");
}

TEST_F(JsonFormat, TextFormatChangesNothing) {
  diagnostic_output_format_init(engine, DIAGNOSTICS_OUTPUT_FORMAT_TEXT);
  // The text format keeps the default callbacks; installing JSON is what replaces the output path.
  EXPECT_EQ(engine->end, default_diagnostic_end);
  EXPECT_EQ(engine->final, default_diagnostic_final);
  // The value 2 is rejected with an internal error. That ends the process, so it is tried in a
  // child.
  expect_internal_abort(run([&] { diagnostic_output_format_init(engine, 2); }),
                        "diagnostic_output_format_init", "diagnostic-format-json.cc");
}

// A null name leaves the "option" member out. Option 3 therefore gets one below and option 2 does
// not.
char *option_name(diagnostic_engine *, int option, diagnostic_kind, diagnostic_kind) {
  return option == 3 ? checked_strdup("-Wthree") : nullptr;
}

// Answers for any number, even one without a name, so the report for option 2 has an "option_url"
// but no "option".
char *option_url(diagnostic_engine *, int option) {
  return checked_asprintf("https://docs.example/%d", option);
}

// Keeps the option filter from dropping the warnings before they reach the document.
int every_option_enabled(int, unsigned, void *) { return 1; }

TEST_F(JsonFormat, OptionsAndMetadata) {
  child_outcome outcome = run_json([&] {
    engine->option_name = option_name;
    engine->option_url = option_url;
    engine->option_enabled = every_option_enabled;
    warning_at(UNKNOWN_LOCATION, 3, "with option");
    annotated_location where(&set, UNKNOWN_LOCATION);
    // The number ends up in a nested "metadata" object, which the first warning lacks because it
    // has no metadata.
    diagnostic_cwe_metadata cwe = {787};
    warning_meta(&where, &cwe, 2, "with %s", "metadata");
  });
  // The extra members change the slot order: "locations" now comes before "column-origin", unlike
  // in the simpler documents above.
  expect_exit(outcome, 0,
              "[{\"kind\": \"warning\", \"locations\": [], \"column-origin\": 1, "
              "\"option\": \"-Wthree\", \"escape-source\": false, \"children\": [], "
              "\"option_url\": \"https://docs.example/3\", \"message\": \"with option\"}, "
              "{\"kind\": \"warning\", \"locations\": [], \"column-origin\": 1, "
              "\"children\": [], \"escape-source\": false, "
              "\"option_url\": \"https://docs.example/2\", \"message\": \"with metadata\", "
              "\"metadata\": {\"cwe\": 787}}]\n");
}

TEST_F(JsonFormat, PositionsCountBothColumns) {
  // The tab is byte column 1 and fills display columns 1 to 8, so x stands at byte column 2 and
  // display column 9.
  const char *file = add_source("t.c", "\tx = 1;\n");
  std::string f = file;
  location_t x = loc(file, 1, 2);
  // A tab before the caret: display column 9, byte column 2.
  std::string display = "{\"byte-column\": 2, \"display-column\": 9, \"line\": 1, "
                        "\"file\": \"" + f + "\", \"column\": 9}";
  EXPECT_EQ(position(x), display);
  // "column" follows the configured unit and all three columns follow the origin. With bytes
  // counted from 0, byte column 2 becomes 1, display column 9 becomes 8, and "column" takes the
  // byte value 1.
  engine->column_unit = COLUMN_UNIT_BYTE;
  engine->column_origin = 0;
  EXPECT_EQ(position(x), "{\"byte-column\": 1, \"display-column\": 8, \"line\": 1, "
                         "\"file\": \"" + f + "\", \"column\": 1}");
  // Both columns are reported whatever the unit is, and working them out must leave the client's
  // setting as it was.
  EXPECT_EQ(engine->column_unit, COLUMN_UNIT_BYTE);
  // No file, no column.
  EXPECT_EQ(position(UNKNOWN_LOCATION),
            "{\"byte-column\": -1, \"display-column\": -1, \"line\": 0, \"column\": -1}");
  // A unit outside the enumeration aborts. The bad value is set in the child, so the engine of the
  // test process keeps its own.
  expect_internal_abort(run([&] {
                          engine->column_unit = static_cast<diagnostic_column_unit>(5);
                          position(x);
                        }),
                        "json_from_expanded_location", "diagnostic-format-json.cc");
}

TEST_F(JsonFormat, LocationsLabelsFixitsAndEscapes) {
  const char *file = add_source("t.c", "int foo = bar;\n");
  std::string f = file;
  child_outcome outcome = run_json([&] {
    fixed_label label("a \"label\"\twith\x01 controls");
    // foo fills columns 5 to 7. Its start equals its caret, so the expected object has "finish"
    // and "caret" but no "start". The second range is the single column 11 and has a "caret"
    // alone.
    annotated_location where(
        &set, make_range_location(loc(file, 1, 5), loc(file, 1, 5), loc(file, 1, 7)), &label);
    where.append_range(loc(file, 1, 11), SHOW_RANGE_WITHOUT_CARET, nullptr);
    where.add_fixit(loc(file, 1, 5), loc(file, 1, 8), "baz");
    where.escape_source = true;
    error_at(&where, "bad %<\x02%>");
  });
  // The source line has no tabs, so byte and display columns agree, and "column" repeats the
  // display value because that is the default unit.
  auto pos = [&](int byte, int display) {
    return "{\"byte-column\": " + std::to_string(byte) +
           ", \"display-column\": " + std::to_string(display) + ", \"line\": 1, \"file\": \"" +
           f + "\", \"column\": " + std::to_string(display) + "}";
  };
  // "next" in the fix-it is the column after the replaced text: foo starts at 5 and is three
  // characters long, which gives 8. The range's "finish" is inclusive and stays at 7.
  expect_exit(outcome, 1,
              "[{\"kind\": \"error\", \"column-origin\": 1, \"children\": [], \"fixits\": "
              "[{\"next\": " + pos(8, 8) + ", \"string\": \"baz\", \"start\": " + pos(5, 5) +
              "}], \"locations\": [{\"finish\": " + pos(7, 7) + ", \"caret\": " + pos(5, 5) +
              ", \"label\": \"a \\\"label\\\"\\twith\\u0001 controls\"}, {\"caret\": " +
              pos(11, 11) + "}], \"message\": \"bad '\\u0002'\", \"escape-source\": true}]\n");
}

// Builds a new array with one string per event, in path order. Locations, functions and depths are
// left out.
json_value *path_as_json(diagnostic_engine *, const event_path *path) {
  auto *events = new json_array;
  for (unsigned i = 0; i < path->event_count(); ++i)
    events->append(new string(path->event_at(i).description().text()));
  return events;
}

TEST_F(JsonFormat, PathsGoThroughTheCallback) {
  child_outcome outcome = run_json([&] {
    recorded_path path(engine->printer);
    path.append_event(UNKNOWN_LOCATION, nullptr, 0, "first %d", 1);
    path.append_event(UNKNOWN_LOCATION, nullptr, 1, "second");
    annotated_location where(&set, UNKNOWN_LOCATION);
    where.path = &path;
    // The path is converted while the warning is reported, not at the finish: the first warning
    // keeps its "path" although the callback is cleared before the document is written. With no
    // callback the member is left out, even though the location still has a path.
    engine->path_to_json = path_as_json;
    warning_at(&where, 0, "with a path");
    engine->path_to_json = nullptr;
    warning_at(&where, 0, "without a callback");
  });
  expect_exit(outcome, 0,
              "[{\"kind\": \"warning\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"with a path\", "
              "\"path\": [\"first 1\", \"second\"]}, "
              "{\"kind\": \"warning\", \"column-origin\": 1, \"children\": [], "
              "\"escape-source\": false, \"locations\": [], \"message\": \"without a callback\"}]\n");
}

}  // namespace
