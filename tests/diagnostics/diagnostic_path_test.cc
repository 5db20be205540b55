// Diagnostic paths: recorded events, the interprocedural test and the
// hand-over to a client's path printer.
#include "testlib/diagnostic-fixture.h"
#include "diagnostic-path.h"

namespace {

// Checks how recorded_path stores events, when a path counts as interprocedural and when a shown
// diagnostic passes its path to the client. append_event formats the description through a printer
// it shares with the caller and returns the index under which event_at finds the event.
// Descriptions come back as owned_label_text, whose ownership rules the last test covers.
typedef EngineTest DiagnosticPath;

TEST_F(DiagnosticPath, AppendedEventsKeepTheirFormattedDescriptions) {
  pp_printer printer(0);
  recorded_path path(&printer);
  EXPECT_EQ(path.event_count(), 0u);
  // Only the addresses matter: they serve as identities of two different functions.
  int function_a = 0, function_b = 0;
  EXPECT_EQ(path.append_event(5, &function_a, 1, "calling %qs with %d", "f", 2), 0u);
  // Text left in the printer does not leak into the next description.
  pp_append_cstring(&printer, "stale ");
  EXPECT_EQ(path.append_event(9, &function_b, 2, "%<inside%>"), 1u);
  // The stored description has to be a copy, or this text would show up in the second event.
  pp_append_cstring(&printer, "later use of the printer");
  ASSERT_EQ(path.event_count(), 2u);
  const path_event &first = path.event_at(0);
  EXPECT_EQ(first.location(), 5u);
  EXPECT_EQ(first.function(), &function_a);
  EXPECT_EQ(first.stack_depth(), 1);
  owned_label_text description = first.description();
  EXPECT_STREQ(description.text(), "calling 'f' with 2");
  // The label only borrows the text kept by the path, so it must not be used after the path is
  // gone.
  EXPECT_FALSE(description.owned());
  EXPECT_STREQ(path.event_at(1).description().text(), "'inside'");
}

TEST_F(DiagnosticPath, ManyEventsGrowTheList) {
  pp_printer printer(0);
  recorded_path path(&printer);
  // Enough events to make the list grow. Each index equals the number of events before the call,
  // and the last description must survive the growth.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(path.append_event(0, nullptr, 0, "event %d", i), unsigned(i));
  EXPECT_STREQ(path.event_at(39).description().text(), "event 39");
}

TEST_F(DiagnosticPath, Interprocedural) {
  pp_printer printer(0);
  int f = 0, g = 0;
  recorded_path empty(&printer);
  EXPECT_FALSE(diagnostic_path_is_interprocedural(&empty));
  recorded_path flat(&printer);
  flat.append_event(1, &f, 3, "a");
  flat.append_event(2, &f, 3, "b");
  EXPECT_FALSE(diagnostic_path_is_interprocedural(&flat));
  // One function throughout, but the depth goes from 3 to 4, as in a recursive call. That alone is
  // enough.
  recorded_path deeper(&printer);
  deeper.append_event(1, &f, 3, "a");
  deeper.append_event(2, &f, 3, "b");
  deeper.append_event(3, &f, 4, "c");
  EXPECT_TRUE(diagnostic_path_is_interprocedural(&deeper));
  // Here the depth stays at 3 and the function changes, which is enough as well.
  recorded_path across(&printer);
  across.append_event(1, &f, 3, "a");
  across.append_event(2, &g, 3, "b");
  EXPECT_TRUE(diagnostic_path_is_interprocedural(&across));
}

TEST_F(DiagnosticPath, ShownDiagnosticsHandTheirPathToTheClient) {
  // Static because the callback is a captureless lambda; reset below because statics outlive one
  // run of the test.
  static const event_path *printed;
  static int calls;
  printed = nullptr;
  calls = 0;
  pp_printer printer(0);
  recorded_path path(&printer);
  path.append_event(0, nullptr, 0, "only");
  annotated_location where(global_line_table, UNKNOWN_LOCATION);
  where.path = &path;
  warning_at(&where, 0, "without a printer");
  engine->print_path = [](diagnostic_engine *, const event_path *p) {
    printed = p;
    ++calls;
  };
  warning_at(&where, 0, "with one");
  // A filtered warning must not reach the path printer, so the count stays at 1.
  engine->inhibit_warnings = true;
  warning_at(&where, 0, "not shown");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(printed, &path);
  // Sends the path with a note, which the warning filter does not stop, so the callback runs a
  // second time.
  debug_path_inform(&path);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text(),
            "prog: warning: without a printer\nprog: warning: with one\nprog: note: debug path\n");
}

TEST(OwnedLabelText, TakenTextIsFreedAndMoves) {
  owned_label_text taken = owned_label_text::take(checked_strdup("mine"));
  EXPECT_TRUE(taken.owned());
  owned_label_text moved(std::move(taken));
  EXPECT_STREQ(moved.text(), "mine");
  // The move empties its source. Otherwise both destructors would free the same string.
  EXPECT_EQ(taken.text(), nullptr);
  EXPECT_FALSE(taken.owned());
}

}  // namespace
