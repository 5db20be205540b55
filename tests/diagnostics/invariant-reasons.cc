// Checks of invariants, compiled by invariant-reasons.sh: as it stands
// every check has its reason and the file compiles without a warning; each
// FAULT_ case leaves a reason out or gives one that is no string literal,
// and must not compile.
#include "invariant.h"

int checked_half(int value) {
  VORN_ASSERT(value % 2 == 0, "the callers pass even numbers");
  return value / 2;
}

// Nothing follows the unreachable place: no return is missing.
int only_one(int value) {
  if (value == 1) return 1;
  VORN_UNREACHABLE("the callers pass 1");
}

// The reason may be split over several literals.
void joined(bool ready) { VORN_ASSERT(ready, "the set-up runs " "before the first call"); }

// A report under given names: nothing follows it either.
int named(int value) {
  if (value == 1) return 1;
  VORN_UNREACHABLE_AT("module", 12, "operation", "the callers pass 1");
}

#ifdef FAULT_ASSERT_WITHOUT_REASON
void fault(int value) { VORN_ASSERT(value > 0); }
#endif
#ifdef FAULT_ASSERT_REASON_IN_CONDITION
void fault(int value) { VORN_ASSERT(value > 0 && "the callers pass positive numbers"); }
#endif
#ifdef FAULT_ASSERT_EMPTY_REASON
void fault(int value) { VORN_ASSERT(value > 0, ""); }
#endif
#ifdef FAULT_ASSERT_REASON_NOT_LITERAL
const char *const why = "the callers pass positive numbers";
void fault(int value) { VORN_ASSERT(value > 0, why); }
#endif
#ifdef FAULT_UNREACHABLE_WITHOUT_REASON
void fault() { VORN_UNREACHABLE(); }
#endif
#ifdef FAULT_UNREACHABLE_REASON_NOT_LITERAL
void fault(const char *why) { VORN_UNREACHABLE(why); }
#endif
#ifdef FAULT_UNREACHABLE_AT_WITHOUT_REASON
void fault() { VORN_UNREACHABLE_AT("module", 12, "operation"); }
#endif
#ifdef FAULT_UNREACHABLE_AT_EMPTY_REASON
void fault() { VORN_UNREACHABLE_AT("module", 12, "operation", ""); }
#endif
#ifdef FAULT_UNREACHABLE_AT_REASON_NOT_LITERAL
void fault(const char *why) { VORN_UNREACHABLE_AT("module", 12, "operation", why); }
#endif
