// The demangler's fixed tables: the operator codes of the Itanium C++ ABI
// (sorted by code, so that a lookup is a bisection), the builtin types (the
// letters a-z index the first 26 rows, the 'D' codes the last eight) and
// the standard abbreviations St, Sa, Sb, Ss, Si, So and Sd.
#include <cstring>

#include "demangle/demangle-tree.h"

// The length comes from sizeof less the terminating NUL, so TEXT must be a string literal; a
// pointer would yield the size of the pointer. The trailing space of a word-like operator counts:
// "sizeof " has length 7.
#define OP(code, text, arity) {code, text, sizeof text - 1, arity}

// Sorted by code in byte order: upper-case letters before lower-case ones.
const demangle_operator demangle_operator_table[] = {
    OP("aN", "&=", 2),        OP("aS", "=", 2),          OP("aa", "&&", 2),
    OP("ad", "&", 1),         OP("an", "&", 2),          OP("at", "alignof ", 1),
    OP("aw", "co_await ", 1), OP("az", "alignof ", 1),   OP("cc", "const_cast", 2),
    OP("cl", "()", 2),        OP("cm", ",", 2),          OP("co", "~", 1),
    OP("dV", "/=", 2),        OP("dX", "[...]=", 3),     OP("da", "delete[] ", 1),
    OP("dc", "dynamic_cast", 2), OP("de", "*", 1),       OP("di", "=", 2),
    OP("dl", "delete ", 1),   OP("ds", ".*", 2),         OP("dt", ".", 2),
    OP("dv", "/", 2),         OP("dx", "]=", 2),         OP("eO", "^=", 2),
    OP("eo", "^", 2),         OP("eq", "==", 2),         OP("fL", "...", 3),
    OP("fR", "...", 3),       OP("fl", "...", 2),        OP("fr", "...", 2),
    OP("ge", ">=", 2),        OP("gs", "::", 1),         OP("gt", ">", 2),
    OP("ix", "[]", 2),        OP("lS", "<<=", 2),        OP("le", "<=", 2),
    OP("li", "operator\"\" ", 1), OP("ls", "<<", 2),     OP("lt", "<", 2),
    OP("mI", "-=", 2),        OP("mL", "*=", 2),         OP("mi", "-", 2),
    OP("ml", "*", 2),         OP("mm", "--", 1),         OP("na", "new[]", 3),
    OP("ne", "!=", 2),        OP("ng", "-", 1),          OP("nt", "!", 1),
    OP("nw", "new", 3),       OP("nx", "noexcept ", 1),  OP("oR", "|=", 2),
    OP("oo", "||", 2),        OP("or", "|", 2),          OP("pL", "+=", 2),
    OP("pl", "+", 2),         OP("pm", "->*", 2),        OP("pp", "++", 1),
    OP("ps", "+", 1),         OP("pt", "->", 2),         OP("qu", "?", 3),
    OP("rM", "%=", 2),        OP("rS", ">>=", 2),        OP("rc", "reinterpret_cast", 2),
    OP("rm", "%", 2),         OP("rs", ">>", 2),         OP("sP", "sizeof...", 1),
    OP("sZ", "sizeof...", 1), OP("sc", "static_cast", 2), OP("ss", "<=>", 2),
    OP("st", "sizeof ", 1),   OP("sz", "sizeof ", 1),    OP("te", "typeid ", 1),
    OP("ti", "typeid ", 1),   OP("tr", "throw", 0),      OP("tw", "throw ", 1),
};

#undef OP

// Derived from the array, so a new row widens the search by itself. It has to be computed here,
// where the array's bound is known; the header declares the table without one.
const int demangle_operator_count =
    static_cast<int>(sizeof demangle_operator_table / sizeof demangle_operator_table[0]);

// Bisects the table on the two letters, the first being the more significant. The result points
// into the static table, so it is not freed; an unknown code gives null. A row added out of byte
// order can make its own code or others unfindable.
const demangle_operator *demangle_find_operator(char first, char second) {
  int low = 0;
  int high = demangle_operator_count;
  // A matching row, if there is one, has an index in [low, high). For "aS" with 75 rows, middle
  // goes 37, 18, 9, 4, 2 and then 1, which matches.
  while (low < high) {
    int middle = low + (high - low) / 2;
    const demangle_operator *row = &demangle_operator_table[middle];
    if (row->code[0] == first && row->code[1] == second) return row;
    bool before = row->code[0] < first || (row->code[0] == first && row->code[1] < second);
    // The row at middle has already been ruled out. Since high is exclusive, setting it to middle
    // drops that row, while low must step past it or a range of one row would never shrink.
    if (before)
      low = middle + 1;
    else
      high = middle;
  }
  return nullptr;
}

// Both spellings must be string literals, as their lengths are taken with sizeof.
#define BT(name, java, print) {name, sizeof name - 1, java, sizeof java - 1, print}
// The null name is what demangle_builtin_for_letter tests to answer null. The row itself must
// stay, or the letters after it would index the wrong types.
#define NO_TYPE {nullptr, 0, nullptr, 0, DP_NONE}

// Rows are found by position alone: 'm' - 'a' is 12, the row of "unsigned long". The rows from 26
// on must keep the order of the letters in demangle_builtin_for_d_code.
const demangle_builtin demangle_builtin_table[] = {
    BT("signed char", "signed char", DP_NONE),     // a
    BT("bool", "boolean", DP_BOOL),                // b
    BT("char", "byte", DP_NONE),                   // c
    BT("double", "double", DP_FLOAT),              // d
    BT("long double", "long double", DP_FLOAT),    // e
    BT("float", "float", DP_FLOAT),                // f
    BT("__float128", "__float128", DP_FLOAT),      // g
    BT("unsigned char", "unsigned char", DP_NONE), // h
    BT("int", "int", DP_INT),                      // i
    BT("unsigned int", "unsigned", DP_UNSIGNED),   // j
    NO_TYPE,                                       // k
    BT("long", "long", DP_LONG),                   // l
    BT("unsigned long", "unsigned long", DP_UNSIGNED_LONG),  // m
    BT("__int128", "__int128", DP_NONE),           // n
    BT("unsigned __int128", "unsigned __int128", DP_NONE),   // o
    NO_TYPE,                                       // p
    NO_TYPE,                                       // q
    NO_TYPE,                                       // r
    BT("short", "short", DP_NONE),                 // s
    BT("unsigned short", "unsigned short", DP_NONE),  // t
    NO_TYPE,                                       // u
    BT("void", "void", DP_VOID),                   // v
    BT("wchar_t", "char", DP_NONE),                // w
    BT("long long", "long", DP_LONG_LONG),         // x
    BT("unsigned long long", "unsigned long long", DP_UNSIGNED_LONG_LONG),  // y
    BT("...", "...", DP_NONE),                     // z
    BT("decimal32", "decimal32", DP_NONE),         // Df
    BT("decimal64", "decimal64", DP_NONE),         // Dd
    BT("decimal128", "decimal128", DP_NONE),       // De
    BT("half", "half", DP_FLOAT),                  // Dh
    BT("char8_t", "char8_t", DP_NONE),             // Du
    BT("char16_t", "char16_t", DP_NONE),           // Ds
    BT("char32_t", "char32_t", DP_NONE),           // Di
    BT("decltype(nullptr)", "decltype(nullptr)", DP_NONE),  // Dn
};

#undef BT
#undef NO_TYPE

// Maps the letter after 'D' to its row through its position in a string: 's' is at offset 5, so it
// gives row 31, char16_t. Other letters give null.
const demangle_builtin *demangle_builtin_for_d_code(char code) {
  static const char codes[] = "fdehusin";
  // strchr also finds the terminating NUL, so without the test a zero code would give offset 8 and
  // row 34, one past the end of the table.
  const char *at = code ? strchr(codes, code) : nullptr;
  return at ? &demangle_builtin_table[26 + (at - codes)] : nullptr;
}

// Lengths come from demangle_text_length and not sizeof because class_name may be nullptr, for
// which it returns 0.
#define STD_SUB(code, text, full_text, class_name)                                     \
  {code, text, demangle_text_length(text), full_text, demangle_text_length(full_text), \
   class_name, demangle_text_length(class_name)}

// In the rows for s, i, o and d, the class name is that of the underlying template, such as
// "basic_string", and not the short alias in the text.
static const demangle_std_sub std_subs[] = {
    STD_SUB('t', "std", "std", nullptr),
    STD_SUB('a', "std::allocator", "std::allocator", "allocator"),
    STD_SUB('b', "std::basic_string", "std::basic_string", "basic_string"),
    STD_SUB('s', "std::string",
            "std::basic_string<char, std::char_traits<char>, std::allocator<char> >",
            "basic_string"),
    STD_SUB('i', "std::istream", "std::basic_istream<char, std::char_traits<char> >",
            "basic_istream"),
    STD_SUB('o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >",
            "basic_ostream"),
    STD_SUB('d', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >",
            "basic_iostream"),
};

#undef STD_SUB

// A linear scan is enough for seven rows, so their order is free. The pointer refers to static
// storage; null means that CODE is no standard abbreviation.
const demangle_std_sub *demangle_find_std_sub(char code) {
  for (const demangle_std_sub &row : std_subs)
    if (row.code == code) return &row;
  return nullptr;
}
