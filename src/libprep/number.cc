// Classification and value of pp-numbers.
//
// A number is read once from left to right: the radix prefix, the digits
// (remembering the largest digit, so that an octal or binary constant with
// a bad digit is reported once), an optional point and exponent, and what
// remains is the suffix, classified by the integer or floating suffix
// rules.  A suffix that is not valid becomes a user-defined-literal suffix
// where the language has them.  Integer values are accumulated in two
// 64-bit words truncated to the target's arith_precision, so that overflow
// is seen at exactly that width.
#include "libprep/macro.h"
#include "libprep/number.h"

#include <cstring>

#include "libprep/errors.h"
#include "libprep/reader.h"
#include "support/char-class.h"

namespace {

// Both suffix classifiers ask this before taking i as imaginary: from C++14 on, the standard
// library's complex literals own the suffixes i, if and il.
bool is_cxx14_or_later(const preproc_reader *reader) {
  return reader->opts.is_cxx && cxx_standard_at_least(reader->opts.language_row, LANG_CXX14);
}

}  // namespace

// Copies bit PRECISION - 1 into the bits above it, so that a signed value narrower than 128 bits
// reads as negative in the wide type. With precision 8, 0xF0 becomes -16 and 0x70 stays as it is.
// PRECISION must be at least 1; at 128 there are no bits above to fill, and an unsigned number has
// no sign to spread.
preproc_num sign_extend_num(size_t precision, preproc_num num) {
  if (num.unsignedp || precision >= 128) return num;
  num_wide w = num_to_wide(num);
  if ((w >> (precision - 1)) & 1) w |= ~num_precision_mask(precision);
  else w &= num_precision_mask(precision);
  return num_from_wide(w, num.unsignedp, num.overflow);
}

// classify_float_suffix: dd/df/dl, fixed-point, or a count of the letters
// d f l q w i j and fN/fNx.
uint32_t classify_float_suffix(preproc_reader *reader, const unsigned char *s, size_t len) {
  // A result of 0 means that the suffix is not valid, which is why an empty suffix has to give
  // NUM_DEFAULT: classify_floating takes 0 as a user-defined suffix or an error.
  const preproc_options &opts = reader->opts;
  if (len == 0) return NUM_DEFAULT;
  // Both letters must have the same case: "df" and "DF" pass here, while "dF" falls through to the
  // letter count below, where d and f add up to two and it is refused.
  if (len == 2 && (s[0] == 'd' || s[0] == 'D')) {
    bool lower = s[0] == 'd';
    unsigned char c = s[1];
    if ((lower && (c == 'd' || c == 'f' || c == 'l')) ||
        (!lower && (c == 'D' || c == 'F' || c == 'L'))) {
      switch (char_to_lower(c)) {
        case 'd': return NUM_DFLOAT | NUM_MEDIUM;
        case 'f': return NUM_DFLOAT | NUM_SMALL;
        default: return NUM_DFLOAT | NUM_LARGE;
      }
    }
  }
  // Fixed-point suffixes are spelled in a fixed order: an optional u, then h, l or ll, then k or
  // r. "uhk" gives NUM_ACCUM, NUM_UNSIGNED and NUM_SMALL; "huk" and "lLk" give 0. Once the last
  // letter is k or r, the rules further down are not tried.
  if (opts.numeric_extensions_on) {
    unsigned char last = s[len - 1];
    uint32_t kind = 0;
    if (last == 'k' || last == 'K') kind = NUM_ACCUM;
    if (last == 'r' || last == 'R') kind = NUM_FRACT;
    if (kind) {
      size_t i = 0;
      uint32_t flags = kind;
      if (s[0] == 'u' || s[0] == 'U') {
        flags |= NUM_UNSIGNED;
        i = 1;
      }
      // This cannot wrap below zero: the last letter is k or r, so a leading u means at least two
      // letters.
      size_t middle = len - 1 - i;
      const unsigned char *m = s + i;
      if (middle == 0) return flags;
      if (middle == 1 && (m[0] == 'h' || m[0] == 'H')) return flags | NUM_SMALL;
      if (middle == 1 && (m[0] == 'l' || m[0] == 'L')) return flags | NUM_MEDIUM;
      if (middle == 2 && (m[0] == 'l' || m[0] == 'L') && m[0] == m[1]) return flags | NUM_LARGE;
      return 0;
    }
  }
  unsigned d = 0, f = 0, l = 0, q = 0, w = 0, imag = 0, fn = 0, fnx = 0;
  unsigned n = 0;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = s[i];
    // In C++ an f before a digit is not taken here; the digit then reaches the default case and
    // the suffix is refused. The first digit may not be 0, so N is at least 1.
    if (!opts.is_cxx && (c == 'f' || c == 'F') && i + 1 < len && s[i + 1] >= '1' &&
        s[i + 1] <= '9') {
      n = 0;
      // The digit loop stops once n reaches 240, which keeps n below 2400 however long the suffix
      // is. "f1000" stops at 1000 and fails the range check; in "f2400" the digit left over fails
      // in the switch.
      ++i;
      while (i < len && char_is_digit(s[i]) && n < 240) n = n * 10 + (s[i++] - '0');
      if (i < len && (s[i] == 'x' || s[i] == 'X')) {
        ++fnx;
        ++i;
      } else {
        ++fn;
      }
      // The index stands one past the fN or fNx part, and the loop's own increment follows;
      // without this step the next letter would be skipped.
      --i;
      continue;
    }
    switch (c) {
      case 'd': case 'D': ++d; break;
      case 'f': case 'F': ++f; break;
      case 'l': case 'L': ++l; break;
      case 'q': case 'Q': ++q; break;
      case 'w': case 'W': ++w; break;
      case 'i': case 'I': case 'j': case 'J': ++imag; break;
      default: return 0;
    }
  }
  // At most one type letter or fN part, plus at most one i or j, in either order: "fi" and "if"
  // pass, "fl" does not.
  if (d + f + l + q + w + fn + fnx > 1 || imag > 1 || n > 240) return 0;
  // The x forms exist for 32, 64 and 128. The plain forms take 16 and the multiples of 32 except
  // 96, so f160 passes and f96 does not.
  if (fnx && n != 32 && n != 64 && n != 128) return 0;
  if (fn && n != 16 && (n % 32 != 0 || n == 96)) return 0;
  if (imag && !opts.numeric_extensions_on) return 0;
  // From C++14 on, i, if and il are refused so that the caller can treat them as user-defined
  // literals. The test wants i in front: "fi", and forms with j, remain built-in imaginary
  // suffixes.
  if (imag && is_cxx14_or_later(reader) && (s[0] == 'i' || s[0] == 'I') &&
      (len == 1 || (len == 2 && (char_to_lower(s[1]) == 'f' || char_to_lower(s[1]) == 'l'))))
    return 0;
  if ((q || w) && !opts.numeric_extensions_on) return 0;
  // The checks above leave at most one of the counts set, so the order of this chain decides
  // nothing. A lone i or j ends in NUM_DEFAULT with NUM_IMAGINARY; fN and fNx carry their width in
  // the bits from NUM_FLOATN_SHIFT up.
  uint32_t flags = imag ? NUM_IMAGINARY : 0;
  if (f) flags |= NUM_SMALL;
  else if (d) flags |= NUM_MEDIUM;
  else if (l) flags |= NUM_LARGE;
  else if (w) flags |= NUM_W_SUFFIX;
  else if (q) flags |= NUM_Q_SUFFIX;
  else if (fn) flags |= NUM_FLOATN | (n << NUM_FLOATN_SHIFT);
  else if (fnx) flags |= NUM_FLOATNX | (n << NUM_FLOATN_SHIFT);
  else flags |= NUM_DEFAULT;
  return flags;
}

// classify_int_suffix: u, l or ll, i or j, z, in any order.
uint32_t classify_int_suffix(preproc_reader *reader, const unsigned char *s, size_t len) {
  const preproc_options &opts = reader->opts;
  unsigned u = 0, l = 0, imag = 0, z = 0;
  // The loop below counts LEN down from the end of the suffix, so the full length is kept for the
  // checks that need it afterwards.
  size_t orig = len;
  while (len--) {
    switch (s[len]) {
      case 'z': case 'Z': ++z; break;
      case 'u': case 'U': ++u; break;
      case 'i': case 'I': case 'j': case 'J': ++imag; break;
      case 'l': case 'L':
        // Going backwards, the second l met is the left one, so its neighbour to the right must be
        // the same letter: "ull" and "LLU" pass, "lL" and "lul" fail. A third l is caught by the
        // count after the loop.
        ++l;
        // A second l must be the same letter, straight before the first.
        if (l == 2 && (len + 1 >= orig || s[len + 1] != s[len])) return 0;
        break;
      default: return 0;
    }
  }
  if (l > 2 || u > 1 || imag > 1 || z > 1) return 0;
  // z belongs to C++ and combines with u alone, in either order: "uz" and "zu" pass, "lz" does
  // not.
  if (z && (!opts.is_cxx || l || imag)) return 0;
  if (imag && !opts.numeric_extensions_on) return 0;
  // As for floating suffixes, C++14 leaves i and il to the library; "li" is still taken as
  // imaginary here.
  if (imag && is_cxx14_or_later(reader) &&
      ((orig == 1 && char_to_lower(s[0]) == 'i') ||
       (orig == 2 && char_to_lower(s[0]) == 'i' && char_to_lower(s[1]) == 'l')))
    return 0;
  if (z) return NUM_INTEGER | NUM_SIZE_T | (u ? NUM_UNSIGNED : 0);
  // An empty suffix ends here as NUM_SMALL, so it is not mistaken for the 0 of an invalid one;
  // "ull" gives NUM_UNSIGNED with NUM_LARGE.
  return (imag ? NUM_IMAGINARY : 0) | (u ? NUM_UNSIGNED : 0) |
         (l == 0 ? NUM_SMALL : l == 1 ? NUM_MEDIUM : NUM_LARGE);
}

// Each user-defined string and character kind lies this far from its
// plain kind, in the same order.
const unsigned USERDEF_STRING_OFFSET = TK_STRING_USERDEF - TK_STRING;
const unsigned USERDEF_CHAR_OFFSET = TK_CHAR_USERDEF - TK_CHAR;
// The conversions below just add or subtract the offset, which is right for the last kind only if
// both ranges have the same length. A kind added to one range needs its partner at the same place
// in the other.
static_assert(TK_UTF8STRING_USERDEF - TK_STRING_USERDEF == TK_UTF8STRING - TK_STRING,
              "one user-defined string kind for each plain string kind");
static_assert(TK_UTF8CHAR_USERDEF - TK_CHAR_USERDEF == TK_UTF8CHAR - TK_CHAR,
              "one user-defined character kind for each plain character kind");

// Like the three conversions after it, this returns a kind outside its range unchanged, so callers
// may pass a token kind without testing it first.
token_kind plain_string_type(token_kind kind) {
  return is_userdef_string_type(kind) ? token_kind(kind - USERDEF_STRING_OFFSET) : kind;
}
token_kind userdef_string_type(token_kind kind) {
  return is_plain_string_type(kind) ? token_kind(kind + USERDEF_STRING_OFFSET) : kind;
}
token_kind plain_char_type(token_kind kind) {
  return is_userdef_char_type(kind) ? token_kind(kind - USERDEF_CHAR_OFFSET) : kind;
}
token_kind userdef_char_type(token_kind kind) {
  return is_plain_char_type(kind) ? token_kind(kind + USERDEF_CHAR_OFFSET) : kind;
}
// These range tests rely on the enumerators between the two ends being of the same sort; an
// unrelated kind placed among them would be accepted.
bool is_plain_string_type(token_kind kind) { return kind >= TK_STRING && kind <= TK_UTF8STRING; }
bool is_plain_char_type(token_kind kind) { return kind >= TK_CHAR && kind <= TK_UTF8CHAR; }
bool is_userdef_string_type(token_kind kind) {
  return kind >= TK_STRING_USERDEF && kind <= TK_UTF8STRING_USERDEF;
}
bool is_userdef_char_type(token_kind kind) {
  return kind >= TK_CHAR_USERDEF && kind <= TK_UTF8CHAR_USERDEF;
}

// The first quote character tells which delimiter the literal uses; the search from the end then
// finds the closing one, since a suffix holds no quotes. For u8"a'b"_x the delimiter is the double
// quote and the result points at "_x". A literal without a suffix gives the end of the text.
const char *userdef_suffix_start(const preproc_token *token) {
  const char *text = reinterpret_cast<const char *>(token->value.str.text);
  size_t length = token->value.str.length;
  const char *quote = strpbrk(text, "'\"");
  if (!quote) return text + length;
  const char *end = text + length;
  while (end > text && end[-1] != *quote) --end;
  return end;
}

namespace {

// What the scan learns about one number. The radix is provisional: a leading 0 sets 8 before a
// point or exponent may turn the number decimal. `max_digit` stays -1 until a digit is read, and
// `suffix` is set only when scan_digits succeeds.
struct number_scan {
  const unsigned char *text;
  size_t length;
  unsigned radix;
  int max_digit;
  bool point;
  bool exponent;
  const unsigned char *suffix;
};

// Returns false so that a scanning step can report and fail in a single return statement.
bool report(preproc_reader *reader, location_t location, const char *message) {
  preproc_error_at_line(reader, DL_ERROR, location, 0, "%s", message);
  return false;
}

// The radix prefix; false after an error.
bool scan_radix(preproc_reader *reader, number_scan *scan, location_t location,
                const unsigned char **p) {
  // Moves *P past "0x" or "0b" but leaves a plain leading 0 in place, to be read as a digit. After
  // 0x or 0b it looks at s[2] without a length check, so the byte after the spelling must be
  // readable.
  const unsigned char *s = *p;
  scan->radix = 10;
  if (s[0] != '0') return true;
  unsigned char x = char_to_lower(s[1]);
  // The prefix counts only with a binary digit behind it. In "0b2" the number is the octal 0 and
  // "b2" becomes its suffix.
  if (x == 'b' && (s[2] == '0' || s[2] == '1')) {
    scan->radix = 2;
    *p = s + 2;
  } else if (x == 'x' && (char_is_xdigit(s[2]) || s[2] == '.')) {
    // A point may follow the prefix directly, as in 0x.8p1. That lets "0x.p1" through as well,
    // which classify_floating rejects because no digit was seen.
    scan->radix = 16;
    *p = s + 2;
  } else if ((x == 'b' || x == 'x') && s[2] == '\'' && reader->opts.digit_separators_on) {
    return report(reader, location, "digit separator after base indicator");
  } else {
    scan->radix = 8;
  }
  return true;
}

// Radix 2 and 8 accept every decimal digit here; classify_pp_number finds the bad ones later
// through `max_digit`, when it is known whether the number is floating.
bool is_digit_in(unsigned radix, unsigned char c) {
  return radix == 16 ? char_is_xdigit(c) : char_is_digit(c);
}

// The digits, point and exponent; false after an error.
bool scan_digits(preproc_reader *reader, number_scan *scan, location_t location,
                 const unsigned char *p) {
  const unsigned char *limit = scan->text + scan->length;
  bool separators = reader->opts.digit_separators_on;
  unsigned radix = scan->radix;
  for (;;) {
    unsigned char c = p < limit ? *p : 0;
    if (p < limit && is_digit_in(radix == 16 ? 16 : 10, c)) {
      int v = int(char_digit_value(c));
      if (v > scan->max_digit) scan->max_digit = v;
      ++p;
    } else if (p < limit && c == '.') {
      if (scan->point) return report(reader, location, "too many decimal points in number");
      scan->point = true;
      ++p;
    } else if (p < limit && c == '\'' && separators) {
      // A separator must stand between two digits, as in 1'000. The tests for a point or exponent
      // beside it come before the general one, which would otherwise hide their more exact
      // messages.
      bool before = p > scan->text && is_digit_in(radix, p[-1]);
      bool after = p + 1 < limit && is_digit_in(radix, p[1]);
      if (p > scan->text && p[-1] == '.') return report(reader, location, "digit separator adjacent to decimal point");
      if (p + 1 < limit && p[1] == '.') return report(reader, location, "digit separator adjacent to decimal point");
      if (p + 1 < limit && radix != 16 && char_to_lower(p[1]) == 'e')
        return report(reader, location, "digit separator adjacent to exponent");
      if (p + 1 < limit && radix == 16 && char_to_lower(p[1]) == 'p')
        return report(reader, location, "digit separator adjacent to exponent");
      if (!before || !after) return report(reader, location, "digit separator outside digit sequence");
      ++p;
    } else {
      break;
    }
  }
  // In a hexadecimal number e has already been read as a digit, so p marks the exponent: 0x1e+3
  // stops at the plus sign and leaves "+3" as a suffix. A binary number has no exponent letter,
  // and an e after it goes to the suffix. Octal is let through because 01e5 is a decimal floating
  // number.
  unsigned char c = p < limit ? char_to_lower(*p) : 0;
  if ((radix != 16 && radix != 2 && c == 'e') || (radix == 16 && c == 'p')) {
    scan->exponent = true;
    ++p;
    if (p < limit && (*p == '+' || *p == '-')) ++p;
    if (p >= limit || !char_is_digit(*p)) return report(reader, location, "exponent has no digits");
    while (p < limit && (char_is_digit(*p) || (separators && *p == '\'' && p + 1 < limit &&
                                               char_is_digit(p[1]) && char_is_digit(p[-1]))))
      ++p;
  }
  // At the end of the spelling this equals the limit, which the classifiers see as an empty
  // suffix.
  scan->suffix = p;
  return true;
}

bool traditional_suffix_check(preproc_reader *reader) {
  return reader->opts.traditional_warning && !cpp_context_macro_in_system_header(reader);
}

// Returns the suffix flags with NUM_FLOATING, or NUM_INVALID once an error has been reported; the
// radix bit is left to classify_pp_number.
uint32_t classify_floating(preproc_reader *reader, number_scan *scan, const char **ud_suffix,
                           location_t location, uint32_t result) {
  const preproc_options &opts = reader->opts;
  size_t slen = size_t(scan->text + scan->length - scan->suffix);
  int sl = int(slen);
  const char *sfx = reinterpret_cast<const char *>(scan->suffix);
  if (scan->radix == 16) {
    if (scan->max_digit < 0) {
      report(reader, location, "no digits in hexadecimal floating constant");
      return NUM_INVALID;
    }
    // A point alone does not make a hexadecimal floating constant: 0x1.8 fails here, 0x1.8p0
    // passes.
    if (!scan->exponent) {
      report(reader, location, "hexadecimal floating constants require an exponent");
      return NUM_INVALID;
    }
    if (!opts.ext_number_syntax && opts.pedantic_mode)
      preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                                 opts.is_cxx ? "use of C++17 hexadecimal floating constant"
                                             : "use of C99 hexadecimal floating constant");
  } else if (scan->radix == 2) {
    report(reader, location, "invalid prefix \"0b\" for floating constant");
    return NUM_INVALID;
  }
  result = classify_float_suffix(reader, scan->suffix, slen);
  if (result == 0) {
    // *UD_SUFFIX points into the token's own spelling and must not outlive it. The caller may pass
    // null and still learns of the suffix from NUM_USERDEF.
    if (opts.user_literals_on) {
      if (ud_suffix) *ud_suffix = sfx;
      result = NUM_USERDEF | NUM_LARGE;
    } else {
      preproc_error_at_line(reader, DL_ERROR, location, 0,
                            "invalid suffix \"%.*s\" on floating constant", sl, sfx);
      return NUM_INVALID;
    }
  }
  if (slen && traditional_suffix_check(reader))
    preproc_warning_at_line(reader, PW_TRADITIONAL, location, 0,
                            "traditional C rejects the \"%.*s\" suffix", sl, sfx);
  // The exponent is what lets such a suffix be seen at all: in 0x1p0df the "df" is a suffix, while
  // in 0x1df those letters are digits.
  if ((result & NUM_DFLOAT) && scan->radix == 16) {
    preproc_error_at_line(reader, DL_ERROR, location, 0,
                          "invalid suffix \"%.*s\" with hexadecimal floating constant", sl, sfx);
    return NUM_INVALID;
  }
  if ((result & (NUM_FRACT | NUM_ACCUM)) && opts.pedantic_mode)
    preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                               "fixed-point constants are a VORN extension");
  if (result & NUM_DFLOAT) {
    if (!opts.decimal_float_suffixes_on) {
      if (opts.pedantic_mode)
        preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                                   "decimal float constants are a C2X feature");
      else if (opts.c11_c2x_compat_warning > 0)
        preproc_warning_at_line(reader, PW_C11_C2X_COMPAT, location, 0,
                                "decimal float constants are a C2X feature");
    }
  }
  if (slen == 1 && char_to_lower(sfx[0]) == 'd' && opts.pedantic_mode)
    preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                               "suffix for double constant is a VORN extension");
  return result | NUM_FLOATING;
}

uint32_t classify_integer(preproc_reader *reader, number_scan *scan, const char **ud_suffix,
                          location_t location) {
  const preproc_options &opts = reader->opts;
  size_t slen = size_t(scan->text + scan->length - scan->suffix);
  int sl = int(slen);
  const char *sfx = reinterpret_cast<const char *>(scan->suffix);
  uint32_t result = classify_int_suffix(reader, scan->suffix, slen);
  if (result == 0) {
    if (opts.user_literals_on) {
      if (ud_suffix) *ud_suffix = sfx;
      // An integer literal operator takes an unsigned long long, hence these flags for a
      // user-defined suffix.
      result = NUM_USERDEF | NUM_UNSIGNED | NUM_LARGE;
    } else {
      preproc_error_at_line(reader, DL_ERROR, location, 0,
                            "invalid suffix \"%.*s\" on integer constant", sl, sfx);
      return NUM_INVALID;
    }
  }
  // A user-defined literal has NUM_LARGE without an ll in the source, so it is kept out of the
  // long long warnings.
  bool long_long = (result & NUM_WIDTH) == NUM_LARGE && !(result & NUM_USERDEF);
  if (traditional_suffix_check(reader) && !(result & NUM_USERDEF)) {
    // With u, i or j the warning belongs to PW_TRADITIONAL; a bare ll is reported under
    // PW_LONG_LONG, and only if that warning is wanted.
    bool u_or_i = result & (NUM_UNSIGNED | NUM_IMAGINARY);
    if (u_or_i || (long_long && opts.long_long_warning))
      preproc_warning_at_line(reader, u_or_i ? PW_TRADITIONAL : PW_LONG_LONG, location, 0,
                              "traditional C rejects the \"%.*s\" suffix", sl, sfx);
  }
  if (long_long && opts.long_long_warning) {
    const char *message = opts.is_cxx ? "use of C++11 long long integer constant"
                                      : "use of C99 long long integer constant";
    // Where C99 rules hold, long long is part of the language, so a plain warning is enough;
    // elsewhere it is a pedantic one.
    if (opts.c99_rules)
      preproc_warning_at_line(reader, PW_LONG_LONG, location, 0, "%s", message);
    else
      preproc_pedwarning_at_line(reader, PW_LONG_LONG, location, 0, "%s", message);
  }
  if ((result & NUM_SIZE_T) && !opts.size_t_suffixes_on)
    preproc_warning_at_line(reader, PW_SIZE_T_LITERALS, location, 0,
                            (result & NUM_UNSIGNED)
                                ? "use of C++23 %<size_t%> integer constant"
                                : "use of C++23 %<make_signed_t<size_t>%> integer constant");
  return result | NUM_INTEGER;
}

}  // namespace

// classify_pp_number: prefix, digits, point, exponent, suffix.
uint32_t classify_pp_number(preproc_reader *reader, const preproc_token *token,
                            const char **ud_suffix, location_t location) {
  const preproc_options &opts = reader->opts;
  // Cleared before the early returns, so a caller that finds it non-null knows a user-defined
  // suffix was seen.
  if (ud_suffix) *ud_suffix = nullptr;
  number_scan scan{token->value.str.text, token->value.str.length, 10, -1, false, false, nullptr};
  // A pp-number of one character is a single digit, with no prefix or suffix to look for. Even "0"
  // is classed as decimal here.
  if (scan.length == 1) return NUM_INTEGER | NUM_SMALL | NUM_DECIMAL;

  const unsigned char *p = scan.text;
  if (!scan_radix(reader, &scan, location, &p)) return NUM_INVALID;
  if (!scan_digits(reader, &scan, location, p)) return NUM_INVALID;

  bool floating = scan.point || scan.exponent;
  // This has to come before the digit check: 09.5 is a valid decimal number, though 9 is no octal
  // digit.
  if (scan.radix == 8 && floating) scan.radix = 10;
  // A decimal digit is at most 9 and a hexadecimal one at most 15, so this can hold only for radix
  // 2 and 8. The largest digit is the one named: 0b132 reports 3.
  if (scan.max_digit >= int(scan.radix)) {
    if (scan.radix == 2 || scan.radix == 8) {
      preproc_error_at_line(reader, DL_ERROR, location, 0,
                            scan.radix == 8 ? "invalid digit \"%c\" in octal constant"
                                            : "invalid digit \"%c\" in binary constant",
                            '0' + scan.max_digit);
      return NUM_INVALID;
    }
  }
  // A fixed-point constant needs neither point nor exponent: 3k or 12ulr is spelled like an
  // integer, and only its suffix sends it to classify_floating.
  if (!floating && (scan.radix == 10 || scan.radix == 8)) {
    size_t slen = size_t(scan.text + scan.length - scan.suffix);
    uint32_t fixed = opts.numeric_extensions_on && slen
                         ? classify_float_suffix(reader, scan.suffix, slen)
                         : 0;
    if (fixed & (NUM_FRACT | NUM_ACCUM)) {
      if (opts.pedantic_mode)
        preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                                   "fixed-point constants are a VORN extension");
      floating = true;
    }
  }

  uint32_t result = floating ? classify_floating(reader, &scan, ud_suffix, location, 0)
                             : classify_integer(reader, &scan, ud_suffix, location);
  // The error has been reported by then; returning here keeps the warnings below from being added
  // to it.
  if (result == NUM_INVALID) return NUM_INVALID;
  if ((result & NUM_IMAGINARY) && opts.pedantic_mode)
    preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                               "imaginary constants are a VORN extension");
  if (scan.radix == 2) {
    if (!opts.binary_literals_on && opts.pedantic_mode)
      preproc_pedwarning_at_line(reader, PW_PEDANTIC, location, 0,
                                 opts.is_cxx ? "binary constants are a C++14 feature or VORN "
                                               "extension"
                                             : "binary constants are a C2X feature or VORN "
                                               "extension");
    else if (opts.c11_c2x_compat_warning > 0)
      preproc_warning_at_line(reader, PW_C11_C2X_COMPAT, location, 0,
                              "binary constants are a C2X feature");
  }
  // integer_constant_value relies on this bit to know the base and how much prefix to skip, so a
  // classification must be used with the token it came from.
  uint32_t radix_bit = scan.radix == 10  ? NUM_DECIMAL
                       : scan.radix == 16 ? NUM_HEX
                       : scan.radix == 8  ? NUM_OCTAL
                                          : NUM_BINARY;
  return result | radix_bit;
}

// A precision of 0 means 64 bits, and anything above 128 is cut to 128, the most that the two
// 64-bit words of a preproc_num can hold.
size_t arith_bits(const preproc_reader *reader) {
  uint64_t precision = reader->opts.arith_precision;
  if (precision == 0) return 64;
  return precision > 128 ? 128 : size_t(precision);
}

// integer_constant_value: digits accumulated in arith_precision bits.
preproc_num integer_constant_value(preproc_reader *reader, const preproc_token *token,
                                   uint32_t classification) {
  // Expects a token that classify_pp_number took as an integer: bad digits have been refused and
  // the prefix is known to be there, so neither is checked again.
  const preproc_options &opts = reader->opts;
  size_t precision = arith_bits(reader);
  const unsigned char *p = token->value.str.text;
  const unsigned char *limit = p + token->value.str.length;
  bool unsignedp = (classification & NUM_UNSIGNED) != 0;
  if (token->value.str.length == 1) return preproc_num{0, uint64_t(p[0] - '0'), uint8_t(unsignedp), 0};

  unsigned base = 10;
  // Skips "0x", "0b" or the leading 0 of an octal number; 017 then gives 1 * 8 + 7 = 15.
  switch (classification & NUM_RADIX) {
    case NUM_HEX: base = 16; p += 2; break;
    case NUM_BINARY: base = 2; p += 2; break;
    case NUM_OCTAL: base = 8; ++p; break;
    default: break;
  }
  num_wide mask = num_precision_mask(precision);
  num_wide value = 0;
  bool overflow = false;
  for (; p < limit; ++p) {
    unsigned char c = *p;
    if (c == '\'' && opts.digit_separators_on) continue;
    // Stops at the first character of the suffix. The decimal test serves base 2 and 8 too, since
    // larger digits were refused during classification.
    if (!(base == 16 ? char_is_xdigit(c) : char_is_digit(c))) break;
    unsigned d = char_digit_value(c);
    // Whether value * base + d still fits in PRECISION bits.
    num_wide limit_value = (mask - d) / base;
    // The test divides because at 128 bits the product itself could wrap unseen. With 8 bits and
    // value 25, a next digit 5 gives (255 - 5) / 10 = 25 and 255 fits; a digit 6 gives 24, so 256
    // overflows and the value wraps to 0. The flag stays set for the digits that follow.
    if (value > limit_value) overflow = true;
    value = (value * base + d) & mask;
  }
  preproc_num result = num_from_wide(value, unsignedp, overflow);
  if (overflow && !(classification & NUM_USERDEF)) {
    preproc_pedwarning_here(reader, PW_PEDANTIC, "integer constant is too large for its type");
  } else if (num_is_negative(result, precision)) {
    bool trad_directive = opts.traditional_mode && reader->state.in_directive;
    // Hexadecimal, octal and binary constants become unsigned without a word, as C lets them take
    // an unsigned type. With 64 bits, 9223372036854775808 gets the warning and 0x8000000000000000
    // does not.
    if (base == 10 && !trad_directive) {
      if (opts.c99_rules)
        preproc_pedwarning_here(reader, PW_PEDANTIC,
                                "integer constant is so large that it is unsigned");
      else
        preproc_warning_here(reader, PW_NONE, "integer constant is so large that it is unsigned");
    }
    // Set whether or not a warning was given; without it later arithmetic would take the top bit
    // for a sign.
    result.unsignedp = 1;
  }
  return result;
}
