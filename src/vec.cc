// The vector growth rule.
#include "vec.h"

uint32_t calculate_allocation_1(uint32_t capacity, uint32_t wanted) {
  VORN_ASSERT(capacity < wanted, "vec_reserve grows only a vector without room for what it wants");
  uint32_t next;
  if (capacity == 0)
    next = 4;
  else if (capacity < 16)
    next = capacity * 2;
  else
    next = capacity * 3 / 2;  // in 32 bits, as the rule is stated
  if (next > VEC_MAX_CAPACITY) next = VEC_MAX_CAPACITY;
  return next > wanted ? next : wanted;
}
