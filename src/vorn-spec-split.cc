// Spec texts kept split into pieces, so that a text interpreted again (the
// compiler's specs, once per input) is not read again character by
// character.
//
// The interpreter records, while it reads a text it met before, the pieces
// it met: runs of plain characters (copied into the argument in one go when
// the text is met again), blanks, newlines, '|' and escapes (each with
// where it ended, and what the escape kept of its braced construct).  A
// text read to its end is kept here, found again by where it lies and
// checked against a copy of it, like the braced constructs of
// vorn-braces.cc: a text changed or freed and another put in its place is
// read anew.  Texts that are themselves lasting copies (the bodies of kept
// constructs) are linked to their pieces directly and need no check.
//
// A text met for the first time is only noted, in a small table of places
// (no copy, no pieces): most texts of a run with one input are read once.
//
// The pieces live in an obstack released with the braced constructs they
// link to (release_braces_storage).
#include <cstdlib>
#include <cstring>

#include "address-table.h"
#include "block-pool.h"
#include "support/alloc.h"
#include "vorn.h"

namespace {

obstack split_obstack;  // the kept texts, their copies and their pieces

// The places of texts met once, two slots for each hash: a text pushed out
// by others is only split later.  No allocation is made for a run that
// meets each text once.
const size_t SEEN_SLOTS = 1024;
const char *seen_texts[SEEN_SLOTS];
const int SEEN_HASH_BITS = 10;
static_assert(SEEN_SLOTS == size_t(1) << SEEN_HASH_BITS, "a slot for each hash");

// The kept texts by place.
address_table<split_spec> split_table;

}  // namespace

split_spec *find_split_spec(const char *text) {
  split_spec *entry = address_table_find(split_table, text);
  // The copy's terminating NUL is compared too: a longer text is another.
  return entry && strncmp(entry->text, text, entry->length + 1) == 0 ? entry : nullptr;
}

split_spec *keep_split_spec(const char *text, size_t length, const spec_piece *pieces,
                            uint32_t count, bool lasting) {
  if (!split_obstack.chunk) obstack_begin(&split_obstack, 0);
  split_spec *entry = static_cast<split_spec *>(obstack_alloc(&split_obstack, sizeof(split_spec)));
  entry->key = text;
  entry->text =
      lasting ? text : static_cast<const char *>(obstack_copy0(&split_obstack, text, length));
  entry->length = static_cast<uint32_t>(length);
  entry->piece_count = count;
  entry->seen_only = false;
  size_t size = sizeof(spec_piece) * static_cast<size_t>(count);
  entry->pieces =
      count ? static_cast<spec_piece *>(obstack_copy(&split_obstack, pieces, size)) : nullptr;
  if (!lasting) address_table_put(split_table, entry, 128);
  return entry;
}

split_spec *lasting_spec_note() {
  // Lasting texts share one note: it is kept only in their links.
  static split_spec note = {nullptr, nullptr, 0, 0, nullptr, true};
  return &note;
}

bool spec_met_before(const char *text) {
  uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)) * 0x9e3779b97f4a7c15ull;
  size_t at = static_cast<size_t>(hash >> (64 - SEEN_HASH_BITS));
  for (size_t probe = 0; probe < 2; ++probe) {
    size_t slot = (at + probe) & (SEEN_SLOTS - 1);
    if (seen_texts[slot] == text) return true;
    if (!seen_texts[slot]) {
      seen_texts[slot] = text;
      return false;
    }
  }
  seen_texts[at] = text;
  return false;
}

void release_split_specs() {
  memset(seen_texts, 0, sizeof seen_texts);
  if (split_obstack.chunk) obstack_free(&split_obstack, nullptr);
  split_obstack = obstack();
  address_table_clear(split_table);
}
