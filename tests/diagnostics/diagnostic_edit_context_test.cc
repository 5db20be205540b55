// The engine's edit context: the fix-its of shown diagnostics applied to
// copies of the sources, and their diff.
#include <string>

#include "testlib/diagnostic-fixture.h"
#include "edit-context.h"

namespace {

const char TEN_LINES[] =
    "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n";

class EngineEdits : public EngineTest {
 protected:
  // Gives the engine an edit context and reports an error whose fix-it
  // replaces the first four columns of line 2 of a ten-line file by TEXT.
  void report_replacement(const char *text) {
    const char *file = add_source("ten.c", TEN_LINES);
    engine->edit_context = new edit_session;
    annotated_location where(&set, loc(file, 2, 1));
    where.add_fixit(loc(file, 2, 1), loc(file, 2, 5), text);
    error_at(&where, "replace");
  }

  std::string diff() {
    char *text = edit_session_generate_diff(engine->edit_context, false);
    std::string result = text ? text : "<null>";
    free(text);
    return result;
  }
};

TEST_F(EngineEdits, ShownDiagnosticsHandTheirFixitsOver) {
  report_replacement("LINE");
  EXPECT_EQ(diff(), "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n");
}

TEST_F(EngineEdits, FixitsThatMayNotBeAppliedStayOut) {
  const char *file = add_source("ten.c", TEN_LINES);
  engine->edit_context = new edit_session;
  annotated_location manual(&set, loc(file, 2, 1));
  manual.add_fixit(loc(file, 2, 1), loc(file, 2, 5), "LINE");
  manual.not_auto_applicable = true;
  warning_at(&manual, 0, "only shown");
  // A diagnostic that is not shown gives nothing either.
  engine->inhibit_warnings = true;
  annotated_location hidden(&set, loc(file, 3, 1));
  hidden.add_fixit(loc(file, 3, 1), loc(file, 3, 5), "LINE");
  warning_at(&hidden, 0, "hidden");
  EXPECT_EQ(diff(), "");
  EXPECT_EQ(get_file(engine->edit_context, file), nullptr);
}

TEST_F(EngineEdits, RefusedFixitsInvalidateTheContext) {
  const char *file = add_source("ten.c", TEN_LINES);
  engine->edit_context = new edit_session;
  annotated_location where(&set, loc(file, 2, 1));
  where.add_fixit(loc(file, 2, 1), loc(file, 3, 2), "across lines");
  ASSERT_TRUE(where.fixits_refused());
  error_at(&where, "refused");
  EXPECT_FALSE(engine->edit_context->valid);
  EXPECT_EQ(diff(), "<null>");
}

TEST_F(EngineEdits, TheDiffIsPrintedUnwrapped) {
  pp_set_wrap_width(engine->printer, 10);
  report_replacement("a much longer replacement");
  std::string before = text();
  diagnostic_print_edit_diff(engine, false);
  EXPECT_EQ(text().substr(before.size()),
            "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+a much longer replacement 2\n line 3\n"
            " line 4\n line 5\n");
}

TEST_F(EngineEdits, FinishingDestroysTheContext) {
  report_replacement("LINE");
  engine->final = nullptr;
  diagnostic_engine_finish(engine);
  EXPECT_EQ(engine->edit_context, nullptr);
  std::string before = text();
  diagnostic_print_edit_diff(engine, true);
  EXPECT_EQ(text(), before);
}

}  // namespace
