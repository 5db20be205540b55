// Reader creation and destruction, the options and their defaults, and the
// language table.
//
// Creation zero-fills the reader, copies the language row's nineteen flags
// into the options and sets every other default, makes the two tokens the
// reader hands out itself, sets up the first token run and the two pools,
// and interns the directive names and the special identifiers.
// Destruction frees everything the reader owns in the reverse spirit: the
// client's identifier table and line maps are left alone.
#include "libprep/mkdeps.h"
#include "libprep/reader.h"

#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "libprep/charset-reader.h"
#include "libprep/errors.h"
#include "libprep/if-expr.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/line-clean.h"
#include "libprep/pragma.h"
#include "support/alloc.h"

namespace {

// The columns' bits in a row of languages.def: LF_<NAME>.
enum language_column_index : unsigned {
#define LANGUAGE_COLUMN(name, field) LF_INDEX_##name,
#define LANGUAGE(row, stdc_version, cplusplus, columns)
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
};
enum language_column : uint32_t {
#define LANGUAGE_COLUMN(name, field) LF_##name = 1u << LF_INDEX_##name,
#define LANGUAGE(row, stdc_version, cplusplus, columns)
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
};

// The row of languages.def with COLUMNS on, the C standard STDC_VERSION
// and the C++ standard CPLUSPLUS, whose definitions are STDC_DEFINITION
// and CPLUSPLUS_DEFINITION.
constexpr language_flags language_row(uint32_t columns, long stdc_version,
                                      const char *stdc_definition, long cplusplus,
                                      const char *cplusplus_definition) {
  language_flags row{};
#define LANGUAGE_COLUMN(name, field) row.field = (columns & LF_##name) != 0;
#define LANGUAGE(row, stdc_version, cplusplus, columns)
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
  row.stdc_version = stdc_version;
  row.stdc_version_definition = stdc_definition;
  row.cplusplus = cplusplus;
  row.cplusplus_definition = cplusplus_definition;
  return row;
}

}  // namespace

const language_flags language_flags_table[LANG_COUNT] = {
#define LANGUAGE_COLUMN(name, field)
#define LANGUAGE(row, stdc_version, cplusplus, columns)                                  \
  language_row(columns, stdc_version,                                                  \
               stdc_version ? "__STDC_VERSION__ " #stdc_version : nullptr, cplusplus, \
               cplusplus ? "__cplusplus " #cplusplus : nullptr),
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
};

namespace {

bool first_reader_created;

// The reader-aware file reading and conversion report through these.
const reader_reporting library_reporting = {
    preproc_error_here,
    preproc_error_at_location,
    preproc_errno_error,
    preproc_errno_file_error,
};

// The set-up every reader relies on, done by the first creation.
void process_setup() {
  if (first_reader_created) return;
  first_reader_created = true;
  _cpp_setup_line_scanner();
  init_trigraph_translation();
  reader_error_reporting = &library_reporting;
}

void set_defaults(preproc_options *opts) {
  opts->drop_comments = 1;
  opts->drop_comments_in_macros = 1;
  opts->deprecated_warning = 1;
  opts->trigraph_warning = 2;
  opts->multichar_warning = 1;
  opts->endif_label_warning = 1;
  opts->variadic_macro_warning = 1;
  opts->builtin_redefined_warning = 1;
  opts->dollar_in_identifiers = 1;
  opts->dollar_warning = 1;
  opts->track_macro_expansion = 2;
  opts->cxx_operator_names_on = 1;
  opts->literal_suffix_warning = 1;
  opts->numeric_extensions_on = 1;
  opts->narrow_charset_option = "UTF-8";
  opts->wide_charset_option = nullptr;
  opts->input_charset_option = "UTF-8";
  opts->normalisation_warning = 1;
  opts->c90_c99_compat_warning = -1;
  opts->c11_c2x_compat_warning = -1;
  opts->bidi_warning_level = 1;
  opts->arith_precision = 64;
  opts->char_bits = 8;
  opts->int_bits = 32;
  opts->wchar_bits = 32;
  opts->wchar_is_unsigned = 1;
  opts->target_big_endian = 1;
  opts->canonicalise_system_paths = 1;
  opts->include_depth_limit = 200;
}

void free_token_runs(preproc_reader *reader) {
  token_run *run = reader->base_run.next;
  while (run) {
    token_run *next = run->next;
    free(run->base);
    free(run);
    run = next;
  }
  free(reader->base_run.base);
}

void free_token_contexts(preproc_reader *reader) {
  token_context *context = reader->base_context.next;
  while (context) {
    token_context *next = context->next;
    free(context);
    context = next;
  }
}

void free_saved_comments(preproc_reader *reader) {
  for (unsigned i = 0; i < reader->comment_count; ++i) free(reader->comments[i].text);
  free(reader->comments);
  reader->comments = nullptr;
  reader->comment_count = 0;
  free(reader->comment_lines);
}

}  // namespace

void set_reader_language(preproc_reader *reader, int32_t language) {
  const language_flags &row = language_flags_table[language];
  preproc_options *opts = &reader->opts;
  opts->language_row = language;
#define LANGUAGE_COLUMN(name, field) opts->field = row.field;
#define LANGUAGE(row, stdc_version, cplusplus, columns)
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
}

preproc_reader *preproc_reader_create(int32_t language, ident_table *table,
                                      linemap_set *line_maps) {
  process_setup();
  preproc_reader *reader = static_cast<preproc_reader *>(checked_calloc(1, sizeof(preproc_reader)));

  set_defaults(&reader->opts);
  set_reader_language(reader, language);

  reader->no_search_path.name = const_cast<char *>("");
  reader->line_maps = line_maps;
  reader->state.save_comments = !reader->opts.drop_comments;

  reader->avoid_paste.kind = TK_PADDING;
  reader->avoid_paste.value.source = nullptr;
  reader->endarg.kind = TK_EOF;

  _cpp_setup_token_run(&reader->base_run, TOKEN_RUN_SIZE);
  reader->cur_run = &reader->base_run;
  reader->cur_token = reader->base_run.base;
  reader->context = &reader->base_context;

  reader->aligned_pool = _cpp_acquire_buff(reader, 0);
  reader->unaligned_pool = _cpp_acquire_buff(reader, 0);

  reader->date_time.source_time = time_t(-1);
  reader->date_time.source_time_state = 0;

  init_if_stack(reader);
  obstack_begin(&reader->buffer_obstack, 0);
  init_file_tables(reader);

  init_reader_identifiers(reader, table);
  return reader;
}

void set_reader_line_maps(preproc_reader *reader, linemap_set *line_maps) {
  reader->line_maps = line_maps;
}

void preproc_reader_destroy(preproc_reader *reader) {
  free_if_stack(reader);
  pop_all_buffers(reader);
  free(reader->trad_out_base);
  free(reader->macro_buffer);
  reader->macro_buffer = nullptr;
  reader->macro_buffer_length = 0;
  free(reader->spare_notes);
  free_deps(reader);
  obstack_free(&reader->buffer_obstack, nullptr);
  if (reader->owns_idents) {
    ident_table_destroy(reader->idents);
    obstack_free(&reader->ident_obstack, nullptr);
  } else if (reader->idents->reader == reader) {
    // The client's table outlives the reader: its walks must not hand out
    // a freed reader.
    reader->idents->reader = nullptr;
  }
  free_file_tables(reader);
  close_reader_converters(reader);
  _cpp_free_buff_chain(reader->free_buffs);
  _cpp_free_buff_chain(reader->aligned_pool);
  _cpp_free_buff_chain(reader->unaligned_pool);
  free_token_runs(reader);
  free_token_contexts(reader);
  free_saved_comments(reader);
  free_pushed_macros(reader);
  free(reader);
}

preproc_options *reader_options(preproc_reader *reader) { return &reader->opts; }

preproc_callbacks *reader_callbacks(preproc_reader *reader) { return &reader->cb; }

void set_reader_callbacks(preproc_reader *reader, const preproc_callbacks *callbacks) {
  reader->cb = *callbacks;
}

location_t main_file_location(const preproc_reader *reader) { return reader->main_loc; }
