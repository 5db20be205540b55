// Formats messages whose format strings are built from the fuzzer's input.
//
// Every format is well formed by construction, so the printer's internal
// aborts for misuse never fire: the arguments come from one fixed list of
// 30 variadic arguments whose types follow a fixed pattern, and each
// directive is chosen to match the type of the argument it reads.  The
// directives cover every conversion, flag combination, precision form,
// literal directive and both numbering styles (positional formats list
// their directives in a fuzzed order).  The message is formatted twice,
// unwrapped and wrapped at a fuzzed width; wrapping only moves blanks and
// line ends, so the two texts must agree once those are removed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "pretty-print.h"

static_assert(std::is_same<int64_t, long>::value, "'w' arguments are passed as long");
static_assert(std::is_same<uint64_t, unsigned long>::value, "'w' arguments are unsigned long");

namespace {

enum va_type { T_INT, T_STR, T_LONG, T_INTPTR, T_UNSIGNED, T_DOUBLE, T_LLONG, T_ULONG, T_ULLONG };

const int ARGUMENT_COUNT = 30;
const va_type TYPE_PATTERN[10] = {T_INT,    T_STR,  T_LONG, T_INTPTR, T_UNSIGNED,
                                  T_DOUBLE, T_LLONG, T_INT, T_STR,    T_ULONG};

va_type type_at(int position) {
  return position % 20 == 19 ? T_ULLONG : TYPE_PATTERN[position % 10];
}

// The conversions (with their size flags) that read one argument of each
// type.
const std::vector<std::vector<const char *>> CONVERSIONS = {
    /* T_INT */ {"d", "i", "c", "T"},
    /* T_STR */ {"s", ".", "r", "{", "p"},
    /* T_LONG */ {"ld", "li", "wd", "wi"},
    /* T_INTPTR */ {"@"},
    /* T_UNSIGNED */ {"u", "o", "x"},
    /* T_DOUBLE */ {"f"},
    /* T_LLONG */ {"lld", "lli"},
    /* T_ULONG */ {"lu", "lo", "lx", "wu", "wo", "wx"},
    /* T_ULLONG */ {"llu", "llo", "llx"},
};

const char *const LITERAL_DIRECTIVES[] = {"%%", "%<", "%>", "%'", "%R", "%m", "%}"};

struct input_reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

// The fixed argument list.  Event ids must not be -1 and a list count
// must not exceed its array, which holds 3 values.
struct argument_values {
  int ints[ARGUMENT_COUNT];
  unsigned unsigneds[ARGUMENT_COUNT];
  long longs[ARGUMENT_COUNT];
  unsigned long ulongs[ARGUMENT_COUNT];
  long long llongs[ARGUMENT_COUNT];
  unsigned long long ullongs[ARGUMENT_COUNT];
  double doubles[ARGUMENT_COUNT];
  int lists[ARGUMENT_COUNT][3];
  std::string strings[ARGUMENT_COUNT];
};

void fill_values(input_reader *in, argument_values *v) {
  for (int i = 0; i < ARGUMENT_COUNT; ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits = bits << 8 | in->next();
    v->ints[i] = static_cast<int>(bits);
    v->unsigneds[i] = static_cast<unsigned>(bits % 4);  // also a list count
    v->longs[i] = static_cast<long>(bits);
    v->ulongs[i] = bits;
    v->llongs[i] = static_cast<long long>(bits);
    v->ullongs[i] = bits;
    memcpy(&v->doubles[i], &bits, sizeof bits);
    for (int k = 0; k < 3; ++k)
      v->lists[i][k] = static_cast<int>(bits >> (16 * k) & 0xffff) - 0x8000;
    if (v->lists[i][0] == -1) v->lists[i][0] = 0;
    size_t length = in->next() % 12;
    for (size_t k = 0; k < length; ++k) {
      char c = static_cast<char>(in->next());
      if (c != '\0') v->strings[i] += c;
    }
  }
}

// Decodes 'T': an int, shown in decimal; an odd value drops the closing
// quote.
bool fuzz_decoder(pp_printer *pp, format_call *call, const char *conversion, int, bool, bool,
                  bool, bool *quoted, const char **) {
  if (*conversion != 'T') return false;
  int value = va_arg(*call->args, int);
  pp_print_decimal_64(pp, value);
  if (value & 1) *quoted = false;
  return true;
}

// One directive: BODY is its text without '%' and argument number.
struct directive_unit {
  std::string flags;       // 'q', '+', '#' in some order
  std::string conversion;  // size flags and conversion, or the precision form
  int argument;            // its first argument number, from 0
  bool star;               // ".*s": two argument numbers
};

std::string optional_flags(input_reader *in) {
  uint8_t choice = in->next();
  std::string flags;
  if (choice & 1) flags += 'q';
  if (choice & 2) flags += '+';
  if (choice & 4) flags += '#';
  if ((choice & 8) && flags.size() > 1) std::swap(flags[0], flags[flags.size() - 1]);
  return flags;
}

std::string single_conversion(input_reader *in, va_type type) {
  const std::vector<const char *> &choices = CONVERSIONS[type];
  std::string conversion = choices[in->next() % choices.size()];
  if (conversion == ".") conversion += std::to_string(in->next() % 20) + "s";
  return conversion;
}

std::vector<directive_unit> choose_directives(input_reader *in) {
  std::vector<directive_unit> units;
  int position = 0;  // next argument of the fixed list
  int argument = 0;  // next argument number of the format
  while (in->more() && units.size() < 29 && position < ARGUMENT_COUNT) {
    uint8_t choice = in->next();
    if (choice % 16 == 0) break;
    va_type type = type_at(position);
    bool has_pair = position + 1 < ARGUMENT_COUNT;
    directive_unit unit{optional_flags(in), "", argument, false};
    if (type == T_INT && has_pair && type_at(position + 1) == T_STR && choice % 4 == 1) {
      unit.conversion = ".*s";
      unit.star = true;
      position += 2;
      argument += 2;
    } else if (type == T_INTPTR && has_pair && choice % 3 == 1) {
      unit.conversion = "Z";  // the array and its count: one argument number
      position += 2;
      argument += 1;
    } else {
      unit.conversion = single_conversion(in, type);
      position += 1;
      argument += 1;
    }
    units.push_back(unit);
  }
  return units;
}

std::string directive_text(const directive_unit &unit, bool positional) {
  if (!positional) return "%" + unit.flags + unit.conversion;
  if (unit.star) {
    int string_number = unit.argument + 2;
    return "%" + std::to_string(string_number) + "$" + unit.flags + ".*" +
           std::to_string(string_number - 1) + "$s";
  }
  return "%" + std::to_string(unit.argument + 1) + "$" + unit.flags + unit.conversion;
}

std::string literal_text(input_reader *in) {
  std::string text;
  int length = in->next() % 8;
  for (int i = 0; i < length; ++i) {
    char c = static_cast<char>(in->next());
    if (c == '%')
      text += LITERAL_DIRECTIVES[in->next() % 7];
    else if (c != '\0')
      text += c;
  }
  return text;
}

std::string build_format(input_reader *in, bool positional) {
  std::vector<directive_unit> units = choose_directives(in);
  if (positional)
    for (size_t i = units.size(); i > 1; --i) std::swap(units[i - 1], units[in->next() % i]);
  std::string format;
  for (const directive_unit &unit : units)
    format += literal_text(in) + directive_text(unit, positional);
  return format + literal_text(in);
}

void format_message(pp_printer *pp, const char *format, ...) {
  va_list args;
  va_start(args, format);
  format_call call{format, &args, 2, nullptr, nullptr};
  pp_format(pp, &call);
  pp_output_formatted_text(pp);
  va_end(args);
}

std::string format_all(pp_printer *pp, const std::string &format, const argument_values &v) {
  const char *s[ARGUMENT_COUNT];
  for (int i = 0; i < ARGUMENT_COUNT; ++i) s[i] = v.strings[i].c_str();
  format_message(pp, format.c_str(),
                 v.ints[0], s[1], v.longs[2], v.lists[3], v.unsigneds[4], v.doubles[5],
                 v.llongs[6], v.ints[7], s[8], v.ulongs[9],
                 v.ints[10], s[11], v.longs[12], v.lists[13], v.unsigneds[14], v.doubles[15],
                 v.llongs[16], v.ints[17], s[18], v.ullongs[19],
                 v.ints[20], s[21], v.longs[22], v.lists[23], v.unsigneds[24], v.doubles[25],
                 v.llongs[26], v.ints[27], s[28], v.ulongs[29]);
  if (pp->buffer->chunk_stack != nullptr || pp->buffer->current != &pp->buffer->formatted) abort();
  std::string text(pp_finished_text(pp), obstack_object_size(pp->buffer->current));
  pp_discard_output(pp);
  return text;
}

std::string without_blanks(const std::string &text) {
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') kept += c;
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  input_reader in{data, size};
  uint8_t settings = in.next();
  int width = in.next() % 90 - 5;
  bool positional = settings & 0x20;
  std::string format = build_format(&in, positional);
  argument_values values;
  fill_values(&in, &values);

  pp_printer plain(0);
  pp_printer wrapped(0);
  for (pp_printer *pp : {&plain, &wrapped}) {
    pp->colour_on = settings & 1;
    pp->link_format = static_cast<diagnostic_url_format>((settings >> 1 & 3) % 3);
    pp->directive_decoder = fuzz_decoder;
  }
  // A prefix of blanks keeps the comparison below meaningful.
  wrapped.prefix_rule = static_cast<pp_prefix_rule>((settings >> 3 & 3) % 3);
  if (settings & 0x40) pp_replace_prefix(&wrapped, checked_strdup("   "));
  pp_set_wrap_width(&wrapped, width);

  std::string text = format_all(&plain, format, values);
  std::string wrapped_text = format_all(&wrapped, format, values);
  if (without_blanks(text) != without_blanks(wrapped_text)) abort();

  if (settings & 0x80) {
    // Escaping and identifier display over the same bytes.
    pp_append_escaped_text(&plain, text.data(), static_cast<ptrdiff_t>(text.size()));
    const char *shown = identifier_display_text(values.strings[1].c_str());
    if (shown != values.strings[1].c_str()) free(const_cast<char *>(shown));
    pp_discard_output(&plain);
  }
  return 0;
}
