// Invariants: the checks that state what the code relies on, each with the
// reason it holds.
//
// VORN_ASSERT(condition, "why") checks CONDITION; VORN_UNREACHABLE("why")
// marks a place that no run reaches.  The reason is written for the reader
// of the code, not for the report: a broken invariant ends in
// internal_abort with the file, line and function of the check.
// VORN_UNREACHABLE_AT(file, line, function, "why") does the same for a
// report that must name a given file, line or function.
//
// The reason cannot be left out.  The macros take it as an argument of
// their own, so a call without it does not expand; they join it to an
// empty string literal, which compiles only when it is a string literal
// itself; and they complete invariant_reason for its size, whose static
// assertion refuses the empty literal.  None of this costs anything at run
// time: sizeof does not evaluate its operand.
//
// This header sits below every other module of the common library, so
// that the containers, the pretty printer, json and the line maps state
// their invariants without the diagnostic engine, which reports them
// (internal_abort is defined in diagnostic.cc).  The support library lies
// below the engine altogether: its checks call the C library's abort, with
// their reason in a comment.
#ifndef VORN_INVARIANT_H
#define VORN_INVARIANT_H

#include <cstddef>

// Reports a broken invariant in FUNCTION at FILE:LINE; never returns.
[[noreturn]] void internal_abort(const char *file, int line, const char *function);

// Complete only for a reason of at least one character (SIZE counts the
// terminating NUL).
template <size_t Size>
struct invariant_reason {
  static_assert(Size > 1, "an invariant states why it holds: give a non-empty reason");
};

#define VORN_CHECK_REASON(why) ((void)sizeof(invariant_reason<sizeof("" why)>))

// A place no run reaches, for the reason WHY, reported in FUNCTION at
// FILE:LINE: for the reports whose names are fixed apart from the C++
// source (a module's name for its file, a fixed line, the name of the
// operation rather than of the helper that checks it).
#define VORN_UNREACHABLE_AT(file, line, function, why) \
  (VORN_CHECK_REASON(why), internal_abort(file, line, function))
// A place no run reaches, for the reason WHY.
#define VORN_UNREACHABLE(why) VORN_UNREACHABLE_AT(__FILE__, __LINE__, __func__, why)
// CONDITION holds, for the reason WHY.
#define VORN_ASSERT(condition, why) ((condition) ? (void)0 : VORN_UNREACHABLE(why))

#endif
