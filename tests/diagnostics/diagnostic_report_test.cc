// What the engine shows and counts: classification, filters, system
// headers, the kinds that change on the way, tags, groups, plurals and the
// plain-text entry points.
#include <cerrno>
#include <cstring>
#include <vector>

#include "testlib/diagnostic-fixture.h"
#include "input.h"

namespace {

// Drives the engine through its reporting functions and checks three results: the text written,
// the return value telling whether a report was shown, and the counter of the kind it ended up as.
// Classifications come either for the whole run or from a source location on; the latter form a
// history in which pushes and pops are recorded by length. Other tests replace engine callbacks
// with captureless lambdas or plain functions, which is why their results are kept in static or
// namespace-level variables.
typedef EngineTest EngineReports;

TEST_F(EngineReports, DriverDiagnosticsCarryTheProgramName) {
  error_at(UNKNOWN_LOCATION, "unrecognized option %qs", "-fbogus");
  // With no current input location the report falls back to the program name, just like one at
  // UNKNOWN_LOCATION.
  warning_at_input(0, "w %d", 7);
  inform(UNKNOWN_LOCATION, "n");
  sorry_at_input("s");
  EXPECT_EQ(text(),
            "prog: error: unrecognized option '-fbogus'\nprog: warning: w 7\nprog: note: n\n"
            "prog: sorry, unimplemented: s\n");
  EXPECT_EQ(engine->counts[DK_ERROR], 1);
  EXPECT_EQ(engine->counts[DK_WARNING], 1);
  EXPECT_EQ(engine->counts[DK_NOTE], 1);
  // A sorry has its own counter and does not add to the errors.
  EXPECT_EQ(engine->counts[DK_SORRY], 1);
  EXPECT_TRUE(any_errors_seen());
}

TEST_F(EngineReports, MessagesKeepTheErrnoOfTheCall) {
  // The value has to be taken when the report starts, since work done before %m is formatted could
  // change errno.
  errno = ENOENT;
  error_at(UNKNOWN_LOCATION, "cannot open %qs: %m", "x");
  EXPECT_EQ(text(), "prog: error: cannot open 'x': No such file or directory\n");
}

TEST_F(EngineReports, InhibitedWarningsAndNotes) {
  engine->inhibit_warnings = true;
  EXPECT_FALSE(warning_at(UNKNOWN_LOCATION, 0, "w"));
  // Pedantic warnings are dropped together with ordinary ones, while notes have a switch of their
  // own.
  EXPECT_FALSE(pedwarn(UNKNOWN_LOCATION, 0, "p"));
  inform(UNKNOWN_LOCATION, "notes go on");
  engine->inhibit_notes = true;
  inform(UNKNOWN_LOCATION, "dropped");
  EXPECT_EQ(text(), "prog: note: notes go on\n");
  // A filtered report is not counted.
  EXPECT_EQ(engine->counts[DK_WARNING], 0);
}

TEST_F(EngineReports, ClassificationEverywhere) {
  // Without a location the classification holds everywhere. The return value is the option's
  // previous kind, here unspecified because nothing was set before.
  EXPECT_EQ(diagnostic_classify_option(engine, 3, DK_ERROR, UNKNOWN_LOCATION), DK_UNSPECIFIED);
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 3, "as error"));
  // The second call returns the DK_ERROR set by the first and replaces it. Option 4 is unaffected.
  EXPECT_EQ(diagnostic_classify_option(engine, 3, DK_IGNORED, UNKNOWN_LOCATION), DK_ERROR);
  EXPECT_FALSE(warning_at(UNKNOWN_LOCATION, 3, "ignored"));
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 4, "another option"));
  EXPECT_EQ(text(), "prog: error: as error\nprog: warning: another option\n");
  // A warning shown as an error by its classification counts apart.
  EXPECT_EQ(engine->counts[DK_WERROR], 1);
  EXPECT_EQ(engine->counts[DK_ERROR], 0);
  // The closing line depends on the separate counter: it appears because DK_WERROR is 1, although
  // DK_ERROR is 0.
  engine->final(engine);
  EXPECT_EQ(text(),
            "prog: error: as error\nprog: warning: another option\n"
            "prog: some warnings being treated as errors\n");
}

TEST_F(EngineReports, ClassificationOutsideTheTableChangesNothing) {
  struct Case {
    int option;
    diagnostic_kind kind;
  };
  // The first two options lie just outside either end of the table. The other two cases have a
  // valid option but a kind that cannot be assigned.
  for (const Case &c : {Case{-1, DK_ERROR}, Case{OPTION_COUNT, DK_ERROR},
                        Case{1, DK_LAST_DIAGNOSTIC_KIND}, Case{1, DK_POP}}) {
    EXPECT_EQ(diagnostic_classify_option(engine, c.option, c.kind, UNKNOWN_LOCATION),
              DK_UNSPECIFIED);
    // The history must stay empty too, since a stray entry could affect later lookups by location.
    EXPECT_EQ(vec_length(engine->history), 0u);
  }
  for (int i = 0; i < OPTION_COUNT; ++i) EXPECT_EQ(engine->option_kinds[i], DK_UNSPECIFIED);
  // An option beyond the table is reported as it is.
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, OPTION_COUNT + 100, "beyond"));
}

TEST_F(EngineReports, ClassificationFromALocationOn) {
  const char *file = add_source("a.c", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  // The first location-scoped classification derives the option's kind.
  EXPECT_EQ(diagnostic_classify_option(engine, 2, DK_IGNORED, loc(file, 5, 1)), DK_WARNING);
  EXPECT_TRUE(warning_at(loc(file, 3, 1), 2, "before"));
  EXPECT_FALSE(warning_at(loc(file, 6, 1), 2, "after"));
  EXPECT_TRUE(warning_at(loc(file, 6, 1), 3, "other option"));

  diagnostic_push_classification(engine);
  EXPECT_EQ(diagnostic_classify_option(engine, 2, DK_ERROR, loc(file, 7, 1)), DK_IGNORED);
  diagnostic_pop_classification(engine, loc(file, 8, 1));
  // Still an error although the pop has already been made, because this location lies before the
  // pop's.
  EXPECT_TRUE(warning_at(loc(file, 7, 5), 2, "pushed"));
  EXPECT_FALSE(warning_at(loc(file, 9, 1), 2, "popped"));
  EXPECT_EQ(text(), std::string(file) + ":3: warning: before\n" + file +
                        ":6: warning: other option\n" + file + ":7: error: pushed\n");
}

TEST_F(EngineReports, APopWithoutPushHidesEverythingOlder) {
  const char *file = add_source("a.c", "1\n2\n3\n4\n5\n6\n7\n");
  diagnostic_classify_option(engine, 2, DK_IGNORED, loc(file, 2, 1));
  diagnostic_pop_classification(engine, loc(file, 4, 1));
  // In a pop entry the option field holds the history length to go back to. With no push that is
  // 0, so a lookup past the pop finds no older entry.
  EXPECT_EQ(vec_last(engine->history).option, 0);
  EXPECT_FALSE(warning_at(loc(file, 3, 1), 2, "classified"));
  EXPECT_TRUE(warning_at(loc(file, 5, 1), 2, "past the pop"));
}

TEST_F(EngineReports, AnEntryForEveryOptionAppliesToAll) {
  const char *file = add_source("a.c", "1\n2\n3\n");
  // Option 0 in a located entry matches any option, here both 5 and 6.
  diagnostic_classify_option(engine, 0, DK_IGNORED, loc(file, 2, 1));
  EXPECT_TRUE(warning_at(loc(file, 1, 1), 5, "before"));
  EXPECT_FALSE(warning_at(loc(file, 3, 1), 5, "after"));
  // Follows the same history as a real warning but writes nothing.
  EXPECT_FALSE(warning_enabled_at(loc(file, 3, 1), 6));
  EXPECT_TRUE(warning_enabled_at(loc(file, 1, 1), 6));
}

TEST_F(EngineReports, PreviousKindIgnoresPopMarkers) {
  const char *file = add_source("a.c", "1\n2\n3\n4\n");
  diagnostic_classify_option(engine, 5, DK_ERROR, loc(file, 1, 1));
  diagnostic_push_classification(engine);  // records history length 1
  diagnostic_pop_classification(engine, loc(file, 2, 1));
  ASSERT_EQ(vec_last(engine->history).kind, DK_POP);
  // The stored length 1 looks like option 1. A search for an option's previous kind has to skip
  // pop entries, or it would return DK_POP here.
  ASSERT_EQ(vec_last(engine->history).option, 1);
  // Option 1 has no entry of its own: its derived kind is the previous one.
  EXPECT_EQ(diagnostic_classify_option(engine, 1, DK_ERROR, loc(file, 3, 1)), DK_WARNING);
  // With no entry for option 4, its kind is derived from this flag and comes out as an error. The
  // next call finds the entry just made and returns DK_IGNORED instead.
  engine->warnings_are_errors = true;
  EXPECT_EQ(diagnostic_classify_option(engine, 4, DK_IGNORED, loc(file, 3, 1)), DK_ERROR);
  EXPECT_EQ(diagnostic_classify_option(engine, 4, DK_WARNING, loc(file, 4, 1)), DK_IGNORED);
}

TEST_F(EngineReports, LocationsFromTheClient) {
  const char *file = add_source("a.c", "1\n2\n3\n4\n");
  static location_t extra;
  extra = loc(file, 4, 1);
  engine->set_locations = [](diagnostic_engine *, diagnostic_record *record) {
    vec_push(record->locations, record->location->location_at(0));
    vec_push(record->locations, extra);
  };
  diagnostic_classify_option(engine, 2, DK_IGNORED, loc(file, 3, 1));
  // The primary location lies before the entry, the second one after it.
  EXPECT_FALSE(warning_at(loc(file, 1, 1), 2, "decided by the second location"));
  // Option 3 has no entry, so neither location decides and the warning is shown.
  EXPECT_TRUE(warning_at(loc(file, 1, 1), 3, "not classified"));
}

TEST_F(EngineReports, ManyLocationsMoveToTheHeap) {
  static std::vector<location_t> seen;
  seen.clear();
  engine->set_locations = [](diagnostic_engine *, diagnostic_record *record) {
    // Goes past the list's built-in room. The length read back shows that no element was lost on
    // the move.
    for (location_t i = 0; i < 20; ++i) vec_push(record->locations, UNKNOWN_LOCATION);
    seen.push_back(vec_length(record->locations));
  };
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 2, "w"));
  // The braces make a vector of one element with the value 20, not twenty elements, so this also
  // checks that the callback ran once.
  EXPECT_EQ(seen, std::vector<location_t>{20});
}

int enabled_option;
unsigned seen_lang_mask;
void *seen_state;
// Enables a single option and notes the arguments, so a test can check that the engine passes its
// own mask and state on.
int only_enabled_option(int option, unsigned lang_mask, void *state) {
  seen_lang_mask = lang_mask;
  seen_state = state;
  return option == enabled_option;
}

TEST_F(EngineReports, OptionStateDecidesWarnings) {
  // Never read, so it needs no value; only its address is compared.
  int state;
  engine->option_enabled = only_enabled_option;
  engine->option_state = &state;
  engine->lang_mask = 0x40;
  enabled_option = 2;
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 2, "enabled"));
  EXPECT_EQ(seen_lang_mask, 0x40u);
  EXPECT_EQ(seen_state, &state);
  EXPECT_FALSE(warning_at(UNKNOWN_LOCATION, 3, "disabled"));
  // The callback would say no to option 0, since 0 is not enabled_option, yet the warning is
  // shown: a report without an option is not subject to it.
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 0, "no option"));
  EXPECT_TRUE(warning_enabled_at(UNKNOWN_LOCATION, 2));
  EXPECT_FALSE(warning_enabled_at(UNKNOWN_LOCATION, 3));
  // Deriving a classification asks the callback too.
  const char *file = add_source("a.c", "1\n");
  // Option 3 is disabled, so the previous kind derived for it is DK_IGNORED and not DK_WARNING.
  EXPECT_EQ(diagnostic_classify_option(engine, 3, DK_ERROR, loc(file, 1, 1)), DK_IGNORED);
  // The global switch wins even over an option that the callback enables.
  engine->inhibit_warnings = true;
  EXPECT_FALSE(warning_enabled_at(UNKNOWN_LOCATION, 2));
  EXPECT_EQ(text(), "prog: warning: enabled\nprog: warning: no option\n");
}

TEST_F(EngineReports, SystemHeaders) {
  // The last argument marks the source as a system header.
  const char *header = add_source("sys.h", "1\n2\n", 1);
  location_t where = loc(header, 1, 1);
  EXPECT_FALSE(warning_at(where, 0, "warning"));
  EXPECT_FALSE(warning_at(where, 2, "warning with option"));
  EXPECT_FALSE(pedwarn(where, 0, "pedwarn"));
  EXPECT_FALSE(warning_enabled_at(where, 2));
  // Only warnings and pedantic warnings are held back in system headers.
  error_at(where, "errors are shown");
  engine->warn_system_headers = true;
  EXPECT_TRUE(warning_at(where, 2, "with -Wsystem-headers"));
  EXPECT_TRUE(pedwarn(where, 0, "pedwarn too"));
  EXPECT_TRUE(warning_enabled_at(where, 2));
  EXPECT_EQ(text(), std::string(header) + ":1: error: errors are shown\n" + header +
                        ":1: warning: with -Wsystem-headers\n" + header +
                        ":1: warning: pedwarn too\n");
}

TEST_F(EngineReports, PedanticWarnings) {
  EXPECT_TRUE(pedwarn(UNKNOWN_LOCATION, 0, "plain"));
  // The kind is settled before counting: a pedantic warning is counted as a warning or as an
  // error, so its own counter stays at 0.
  engine->pedantic_errors = true;
  EXPECT_TRUE(pedwarn(UNKNOWN_LOCATION, 0, "as error"));
  EXPECT_EQ(text(), "prog: warning: plain\nprog: error: as error\n");
  EXPECT_EQ(engine->counts[DK_WARNING], 1);
  EXPECT_EQ(engine->counts[DK_ERROR], 1);
  EXPECT_EQ(engine->counts[DK_PEDWARN], 0);
}

// A null name means that no tag is printed.
char *option_name(diagnostic_engine *, int option, diagnostic_kind, diagnostic_kind) {
  return option == 0 ? nullptr : checked_asprintf("-Wopt%d", option);
}

char *option_url(diagnostic_engine *, int option) {
  return checked_asprintf("https://opt.example/%d", option);
}

TEST_F(EngineReports, PermissiveErrors) {
  engine->show_option = true;
  engine->option_name = option_name;
  // Every option is disabled, yet both reports below are shown. The permissive option names the
  // tag and does not filter.
  engine->option_enabled = [](int, unsigned, void *) { return 0; };
  EXPECT_TRUE(permerror(UNKNOWN_LOCATION, "strict"));
  // Turns the error into a warning. It is then counted as one and, unlike the strict form, carries
  // the option tag.
  engine->permissive = true;
  engine->permissive_option = 5;
  EXPECT_TRUE(permerror(UNKNOWN_LOCATION, "lenient"));
  EXPECT_EQ(text(), "prog: error: strict\nprog: warning: lenient [-Wopt5]\n");
  EXPECT_EQ(engine->counts[DK_ERROR], 1);
  EXPECT_EQ(engine->counts[DK_WARNING], 1);
}

TEST_F(EngineReports, OnlyWarningsCarryTheirOption) {
  engine->show_option = true;
  engine->option_name = option_name;
  // The option is passed here as well, but a report of kind error prints no tag.
  EXPECT_TRUE(emit_diagnostic_at(DK_ERROR, UNKNOWN_LOCATION, 3, "error"));
  EXPECT_TRUE(emit_diagnostic_at(DK_WARNING, UNKNOWN_LOCATION, 3, "warning"));
  EXPECT_TRUE(emit_diagnostic_at(DK_PEDWARN, UNKNOWN_LOCATION, 4, "pedwarn"));
  engine->show_option = false;
  EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 3, "tags off"));
  EXPECT_EQ(text(),
            "prog: error: error\nprog: warning: warning [-Wopt3]\n"
            "prog: warning: pedwarn [-Wopt4]\nprog: warning: tags off\n");
}

TEST_F(EngineReports, OptionTagInColourWithHyperlink) {
  engine->show_option = true;
  engine->option_name = option_name;
  engine->option_url = option_url;
  engine->printer->colour_on = true;
  // This form ends each link sequence with the bell character; the one in the CWE test ends with
  // escape and backslash.
  engine->printer->link_format = URL_FORMAT_BEL;
  warning_at(UNKNOWN_LOCATION, 3, "w");
  // Colour and links are looked up for each report, so switching them off takes effect on the next
  // one.
  engine->printer->colour_on = false;
  engine->printer->link_format = URL_FORMAT_NONE;
  warning_at(UNKNOWN_LOCATION, 3, "plain");
  EXPECT_EQ(text(),
            "\033[01m\033[Kprog:\033[m\033[K \033[01;35m\033[Kwarning: \033[m\033[Kw"
            " [\033[01;35m\033[K\033]8;;https://opt.example/3\a-Wopt3\033]8;;\a\033[m\033[K]\n"
            "prog: warning: plain [-Wopt3]\n");
}

TEST_F(EngineReports, CweTag) {
  annotated_location where(global_line_table, UNKNOWN_LOCATION);
  diagnostic_cwe_metadata weakness = {476};
  // An identifier of 0 counts as none and prints no tag, even while show_cwe is on.
  diagnostic_cwe_metadata none = {0};
  warning_meta(&where, &weakness, 0, "hidden tag");
  engine->show_cwe = true;
  warning_meta(&where, &weakness, 0, "tag");
  warning_meta(&where, &none, 0, "no identifier");
  engine->printer->link_format = URL_FORMAT_ST;
  warning_meta(&where, &weakness, 0, "linked");
  EXPECT_EQ(text(),
            "prog: warning: hidden tag\nprog: warning: tag [CWE-476]\n"
            "prog: warning: no identifier\nprog: warning: linked [\033]8;;"
            "https://cwe.mitre.org/data/definitions/476.html\033\\CWE-476\033]8;;\033\\]\n");
}

TEST_F(EngineReports, GroupsCallTheirEndOnceAfterEmissions) {
  static int begins, ends;
  begins = ends = 0;
  // The callback runs at the first report of a group, not when the scope opens; the filtered group
  // at the end leaves the count unchanged.
  engine->begin_group = [](diagnostic_engine *) { ++begins; };
  engine->end_group = [](diagnostic_engine *) { ++ends; };
  {
    // Scopes nest by depth. Leaving the inner one ends nothing, and the group ends once when the
    // outer scope is left.
    diagnostic_group_scope outer;
    {
      diagnostic_group_scope inner;
      error_at(UNKNOWN_LOCATION, "e");
    }
    inform(UNKNOWN_LOCATION, "n");
    EXPECT_EQ(ends, 0);
    // Counts the error and the note together, although one came from the inner scope. It returns
    // to 0 when the group ends.
    EXPECT_EQ(engine->group_emissions, 2);
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(engine->group_emissions, 0);
  EXPECT_EQ(engine->group_depth, 0);
  // Every report on its own is a group.
  warning_at(UNKNOWN_LOCATION, 0, "w");
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
  // A group whose reports were all filtered out does not end.
  engine->inhibit_warnings = true;
  {
    diagnostic_group_scope group;
    warning_at(UNKNOWN_LOCATION, 0, "dropped");
  }
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
}

TEST_F(EngineReports, PluralsChooseByCount) {
  struct Case {
    uint64_t n;
    const char *word;
  };
  // The last count is 2^32 + 1. Cut to 32 bits it would be 1 and wrongly choose the singular.
  for (const Case &c : {Case{0, "files"}, Case{1, "file"}, Case{2, "files"},
                        Case{(uint64_t{1} << 32) + 1, "files"}}) {
    // The captured text keeps growing, so each round compares only what it added itself.
    size_t start = text().size();
    EXPECT_TRUE(warning_n(UNKNOWN_LOCATION, 0, c.n, "%wu file", "%wu files", c.n));
    annotated_location where(global_line_table, UNKNOWN_LOCATION);
    // The count only chooses between the two formats. It is not passed on as an argument, which is
    // why the first call gives c.n twice.
    EXPECT_TRUE(warning_n(&where, 0, c.n, "one file", "many files"));
    inform_plural(UNKNOWN_LOCATION, c.n, "note file", "note files");
    error_plural(UNKNOWN_LOCATION, c.n, "error file", "error files");
    std::string want = std::string("prog: warning: ") + std::to_string(c.n) + " " + c.word +
                       "\nprog: warning: " + (c.n == 1 ? "one file" : "many files") +
                       "\nprog: note: note " + c.word + "\nprog: error: error " + c.word + "\n";
    EXPECT_EQ(text().substr(start), want) << c.n;
  }
}

TEST_F(EngineReports, PrintNoticeIsPlainPrintf) {
  // Ordinary printf directives, written straight to the given stream and outside the engine's
  // counters.
  std::string written = capture([](FILE *out) { print_notice(out, "%s %d%%\n", "done", 50); });
  EXPECT_EQ(written, "done 50%\n");
  char *message = format_message_string("%s-%03d", "x", 7);
  EXPECT_STREQ(message, "x-007");
  // The formatted string is allocated for the caller, who has to free it.
  free(message);
  for (int count : engine->counts) EXPECT_EQ(count, 0);
}

TEST_F(EngineReports, PrintVerbatimNeitherWrapsNorPrefixes) {
  // A narrow width and a visible prefix are set on purpose, so that either would show in the
  // output if it were applied. Quoting and %m still work.
  pp_set_wrap_width(engine->printer, 10);
  pp_replace_prefix(engine->printer, checked_strdup("PREFIX: "));
  errno = EACCES;
  print_verbatim("a long line of words that would wrap %qs: %m", "q");
  EXPECT_EQ(text(), "a long line of words that would wrap 'q': Permission denied\n");
  for (int count : engine->counts) EXPECT_EQ(count, 0);
}

TEST_F(EngineReports, AppendNoteRestoresThePrefix) {
  // A recognisable prefix shows that append_note puts its own in place for the note and the old
  // one back afterwards.
  pp_replace_prefix(engine->printer, checked_strdup("SAVED"));
  append_note(engine, UNKNOWN_LOCATION, "attached %d", 1);
  EXPECT_EQ(text(), "prog: note: attached 1\n");
  EXPECT_STREQ(engine->printer->prefix, "SAVED");
  // An attached note is not a report of its own and leaves the counter alone, but it still obeys
  // inhibit_notes.
  EXPECT_EQ(engine->counts[DK_NOTE], 0);
  engine->inhibit_notes = true;
  append_note(engine, UNKNOWN_LOCATION, "dropped");
  EXPECT_EQ(text(), "prog: note: attached 1\n");
}

TEST_F(EngineReports, AppendNoteInsideAReportGoesOutWithIt) {
  static bool pending;
  // Replaces the end of the report, so the note is appended while the error's text is still in the
  // printer.
  engine->end = [](diagnostic_engine *e, diagnostic_record *, diagnostic_kind) {
    pp_end_line(e->printer);
    append_note(e, UNKNOWN_LOCATION, "explained");
    // A position other than null means that unwritten text remains, so append_note did not flush
    // in the middle of the report. The single flush below writes both lines.
    pending = pp_last_text_position(e->printer) != nullptr;
    pp_flush_output(e->printer);
  };
  error_at(UNKNOWN_LOCATION, "main");
  EXPECT_TRUE(pending);
  EXPECT_EQ(text(), "prog: error: main\nprog: note: explained\n");
}

// The hook takes a va_list, which cannot be written out in place, so this wrapper makes one from
// ordinary arguments.
void call_hook(location_note_fn hook, location_t loc, const char *format, ...) {
  va_list args;
  va_start(args, format);
  hook(loc, format, args);
  va_end(args);
}

TEST_F(EngineReports, LineMapDumpNotesGoThroughTheEngine) {
  // The hook can be read only by replacing it, as the setter returns the old one. The second call
  // puts it back.
  location_note_fn hook = set_location_note_hook(nullptr);
  set_location_note_hook(hook);
  call_hook(hook, UNKNOWN_LOCATION, "token %u has %<x-location == %u%>", 3u, 9u);
  EXPECT_EQ(text(), "prog: note: token 3 has 'x-location == 9'\n");
  // Unlike append_note, the hook makes a full report, which is counted.
  EXPECT_EQ(engine->counts[DK_NOTE], 1);
}

TEST_F(EngineReports, TheDataPointerReachesTheClientSlotWhileFormatting) {
  static void **seen_data;
  static void **expected_slot;
  // Takes over the client directive %D. Returning true reports it as handled, and the appended
  // letter shows where its output lands.
  engine->printer->directive_decoder = [](pp_printer *pp, format_call *call, const char *, int,
                                          bool, bool, bool, bool *, const char **) {
    seen_data = call->data;
    pp_append_cstring(pp, "D");
    return true;
  };
  // Notes the address of the record's slot before formatting starts, then calls the default so
  // that the usual prefix is kept.
  engine->begin = [](diagnostic_engine *e, diagnostic_record *record) {
    expected_slot = &record->client_data;
    default_diagnostic_begin(e, record);
  };
  error_at(UNKNOWN_LOCATION, "custom %D");
  EXPECT_EQ(text(), "prog: error: custom D\n");
  // Only the two addresses are compared; the record is not read after the report has ended.
  EXPECT_EQ(seen_data, expected_slot);
}

}  // namespace
