/*
 * Checks the client calls that define and undefine macros from strings, and those that install
 * callbacks and fetch the options and the dependency record. The macro tests hand short texts to
 * the reader and then look at the traces left behind: names gathered by two callbacks in
 * file-level vectors, recorded diagnostics, and the reader's own state. The vectors outlive a
 * test, so a test that compares them must clear them first.
 */
#include <gtest/gtest.h>

#include "libprep/client-defs.h"
#include "libprep/directive-fixture.h"
#include "libprep/errors.h"

namespace {

class ClientDefs : public DirectiveFixture {
 protected:
  ident_node *node(const char *name) {
    return lookup_identifier(reader, reinterpret_cast<const unsigned char *>(name), strlen(name));
  }
};

strings defined_names;
strings undefined_names;

void record_define(preproc_reader *, location_t, ident_node *node) {
  defined_names.push_back(reinterpret_cast<const char *>(node->text));
}
void record_undef(preproc_reader *, location_t, ident_node *node) {
  undefined_names.push_back(reinterpret_cast<const char *>(node->text));
}

TEST_F(ClientDefs, TextsRunAsDirectiveLines) {
  defined_names.clear();
  undefined_names.clear();
  reader->cb.on_define = record_define;
  reader->cb.on_undef = record_undef;
  // Only names are compared below. The bodies, such as the empty one of "B=" or the one in "C=a=b"
  // with its second "=", are checked just for raising no diagnostic.
  define_macro_from_string(reader, "A");
  define_macro_from_string(reader, "B=");
  define_macro_from_string(reader, "C=a=b");
  define_macro_from_string(reader, "D(x)=x");
  define_macro_formatted(reader, "E%d=%s", 2, "v");
  define_macro_text(reader, "F 1");
  define_macro_unused(reader, "G");
  undefine_macro(reader, "H");
  EXPECT_EQ(defined_names, (strings{"A", "B", "C", "D", "E2", "F", "G"}));
  EXPECT_EQ(undefined_names, strings{"H"});
  EXPECT_TRUE(recorded_diagnostics().empty());
  // Every text's buffer is popped again.
  EXPECT_EQ(reader->buffer, nullptr);
  EXPECT_EQ(reader->state.in_directive, 0);
}

TEST_F(ClientDefs, MalformedTextsAreReportedAtTheHighestLine) {
  define_macro_from_string(reader, "1X");
  ASSERT_EQ(messages(), strings{"macro names must be identifiers"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_ERROR);
}

TEST_F(ClientDefs, UnusedWarningIsRestored) {
  // Starts nonzero, so a call that switched the option off and left it off would fail.
  reader->opts.unused_macro_warning = 1;
  define_macro_unused(reader, "A");
  EXPECT_EQ(reader->opts.unused_macro_warning, 1);
}

TEST_F(ClientDefs, UndefineAllClearsEveryIdentifier) {
  ident_node *m = node("M");
  ident_set_kind(m, IDENT_MACRO);
  ident_set_flags(m, IDENT_USED | IDENT_POISONED);
  undefine_all_macros(reader);
  EXPECT_EQ(ident_kind_of(m), IDENT_VOID);
  EXPECT_FALSE(ident_has_flag(m, IDENT_USED | IDENT_POISONED));
}

TEST_F(ClientDefs, CallbacksAndDependencies) {
  // Value-initialized, so a callback not assigned here is null; the on_undef check relies on it.
  preproc_callbacks callbacks = preproc_callbacks();
  callbacks.report_diagnostic = record_diagnostic;
  callbacks.on_define = record_define;
  set_reader_callbacks(reader, &callbacks);
  EXPECT_EQ(reader_callbacks(reader)->on_define, record_define);
  EXPECT_EQ(reader_callbacks(reader)->on_undef, nullptr);
  EXPECT_EQ(reader_dependencies(reader), nullptr);
  reader_options(reader)->dep_style = 1;
  // Null until dep_style is set; the first call after that yields a record, and later calls return
  // the same one.
  deps_record *deps = reader_dependencies(reader);
  EXPECT_NE(deps, nullptr);
  EXPECT_EQ(reader_dependencies(reader), deps);
}

}  // namespace

namespace {

// A comment left open must stop at the end of its own text. If it ran on into the buffer below, it
// would swallow the "x" pushed first.
TEST_F(ClientDefs, UnterminatedCommentsEndOnlyTheirOwnText) {
  push("x\n");
  define_macro_from_string(reader, "A=/*");
  undefine_macro(reader, "B /*");
  input_buffer *outer = reader->buffer;
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(read_to_end(), strings{"x"});
}

}  // namespace
