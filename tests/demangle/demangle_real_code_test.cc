// Names as clang mangles them for ordinary C++ code (local classes,
// lambdas, std::function, enable_if signatures, generic lambdas), with the
// options of a full demangle.  The expected texts were worked out by hand
// from the grammar; the mangled names come from small programs compiled
// with clang++ -stdlib=libc++ or are cut down from them.
#include <gtest/gtest.h>

#include "demangle/demangle-test-util.h"

namespace {

class RealCodeTable : public ::testing::TestWithParam<demangle_case> {};

TEST_P(RealCodeTable, PrintsExpectedText) {
  const demangle_case &c = GetParam();
  EXPECT_EQ(demangled(c.mangled, c.options), c.expected);
}

// A full demangle: parameters, and the bit every caller passes along.
const int FULL = DEMANGLE_WITH_PARAMS | 0x2;

// A pointer, reference or qualifier applied to a local class or lambda
// belongs after the whole local name; the enclosing function's own type
// must not take it as its declarator.
const demangle_case local_names_under_declarators[] = {
    {"_Z1fRZ1gvE1A", FULL, "f(g()::A&)"},
    {"_Z1fPZ1gvE1A", FULL, "f(g()::A*)"},
    {"_Z1fOZ1gvE1A", FULL, "f(g()::A&&)"},
    {"_Z1fPKZ1gvE1A", FULL, "f(g()::A const*)"},
    {"_Z1fRKZ1gvEUlvE_", FULL, "f(g()::{lambda()#1} const&)"},
    {"_Z1fRZ1giE1A", FULL, "f(g(int)::A&)"},
    {"_Z1fRZNK1B1gEvE1A", FULL, "f(B::g() const::A&)"},
    {"_Z1fPZ1gIiEvvE1A", FULL, "f(g<int>()::A*)"},
    {"_Z1fRZ1gvEN1A1BE", FULL, "f(g()::A::B&)"},
    {"_Z1fPZ1gvEd_1A", FULL, "f(g()::{default arg#1}::A*)"},
    // The local class as a function's return type or an array's element.
    {"_Z1fPFZ1gvE1AvE", FULL, "f(g()::A (*)())"},
    {"_Z1fRA3_Z1gvE1A", FULL, "f(g()::A (&) [3])"},
    {"_Z1fMZ1gvE1AFivE", FULL, "f(int (g()::A::*)())"},
    // Through a template parameter.
    {"_Z1fIZ1gvE1AEvRT_", FULL, "void f<g()::A>(g()::A&)"},
    {"_ZNSt8functionIFvvEEC2IZ1fvEUlvE_vEEOT_", FULL,
     "std::function<void ()>::function<f()::{lambda()#1}, void>(f()::{lambda()#1}&&)"},
    {"_ZSt7forwardIRZ1fvEUlvE_EOT_RNSt16remove_referenceIS2_E4typeE", FULL,
     "f()::{lambda()#1}& std::forward<f()::{lambda()#1}&>"
     "(std::remove_reference<f()::{lambda()#1}&>::type&)"},
};
INSTANTIATE_TEST_SUITE_P(LocalNamesUnderDeclarators, RealCodeTable,
                         ::testing::ValuesIn(local_names_under_declarators));

}  // namespace
