#!/usr/bin/env python3
"""Writes a macro-heavy C++ source file for the preprocessor throughput
benchmark (bench/prep-throughput.sh).

    gen-macro-heavy.py BLOCKS > file.cc

The file defines a small macro toolkit once (nested function-like macros,
token pasting through an extra level so that arguments are expanded
first, stringizing, variadic macros that count and pick their arguments,
object-like macros that expand to other macros) and then uses it in BLOCKS
numbered blocks.  Every block declares distinct names, so the output grows
with BLOCKS as the input does; nothing depends on the platform's macros.
"""
import sys

HEADER = r"""
#define CAT(a, b) CAT_I(a, b)
#define CAT_I(a, b) a ## b
#define CAT3(a, b, c) CAT(CAT(a, b), c)
#define STR(x) STR_I(x)
#define STR_I(x) #x
#define ID(x) x
#define EMPTY()
#define DEFER(m) m EMPTY()
#define FIRST(a, ...) a
#define SECOND(a, b, ...) b
#define REST(a, ...) __VA_ARGS__
#define CALL(f, ...) f(__VA_ARGS__)
#define COUNT(...) COUNT_I(__VA_ARGS__, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define COUNT_I(_1, _2, _3, _4, _5, _6, _7, _8, _9, n, ...) n
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define MAX3(a, b, c) MAX(MAX(a, b), c)
#define CLAMP(x, lo, hi) MIN(MAX(x, lo), hi)
#define SQUARE(x) ((x) * (x))
#define POLY(x) (SQUARE(x) + 3 * (x) + CLAMP(x, 0, 255))
#define REP4(m, p) m(p ## 0) m(p ## 1) m(p ## 2) m(p ## 3)
#define REP16(m, p) REP4(m, p ## 0) REP4(m, p ## 1) REP4(m, p ## 2) REP4(m, p ## 3)
#define FIELD(n) int CAT(field_, n) = POLY(n) + COUNT(n, n, n);
#define GETTER(n) int CAT3(get_, n, _value)() const { return CAT(field_, n); }
#define TRACE(fmt, ...) trace_printf(__FILE__ ":" STR(__LINE__) ": " fmt, __VA_ARGS__)
#define CHECK(cond, ...) do { if (!(cond)) TRACE("check failed: " #cond, __VA_ARGS__); } while (0)
#define LIMIT_LOW 16
#define LIMIT_HIGH (LIMIT_LOW * 64)
#define LIMIT_MID ((LIMIT_LOW + LIMIT_HIGH) / 2)
#define VERSION_STRING STR(LIMIT_MID) "." STR(LIMIT_HIGH)
#define DISPATCH(kind, ...) CAT(handle_, kind)(COUNT(__VA_ARGS__), __VA_ARGS__)
#define PAIR(a, b) {STR(a), MAX3(a, b, LIMIT_LOW)}
#define TABLE4(p) PAIR(p ## _a, 1), PAIR(p ## _b, 2), PAIR(p ## _c, 3), PAIR(p ## _d, 4)
"""

BLOCK = r"""
struct CAT(block_, {n}) {{
  REP16(FIELD, {n}_)
  REP4(GETTER, {n}_0)
  static constexpr const char *name = STR(CAT(block_, {n})) " v" VERSION_STRING;
  int run(int x) {{
    CHECK(x > LIMIT_LOW, "x=%d n=%d", x, {n});
    CHECK(CLAMP(x, LIMIT_LOW, LIMIT_HIGH) == x, "%d", MAX3(x, {n}, LIMIT_MID));
    return DISPATCH(kind_{m}, x, {n}, POLY(x)) + CALL(MAX, SECOND(x, {n}, 0), FIRST(x, 1));
  }}
  const struct {{ const char *k; int v; }} table[8] = {{TABLE4(key_{n}), TABLE4(alt_{n})}};
}};
"""


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        sys.stderr.write("usage: gen-macro-heavy.py BLOCKS\n")
        return 2
    out = [HEADER]
    for n in range(int(sys.argv[1])):
        out.append(BLOCK.format(n=n, m=n % 7))
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
