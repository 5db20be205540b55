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

// The scope of an unresolved name (after "sr") records no substitution
// candidates of its own, in either form; only an unresolved type (a
// template parameter, a decltype) is one.  A wrong count shifts every
// later S<n>_.
const demangle_case unresolved_names[] = {
    {"_Z1fIcEvDTsr1BIT_EE1vES0_", FULL, "void f<char>(decltype (B<char>::v), char)"},
    {"_Z1fIiENSt9enable_ifIXsr3std11is_integralIT_EE5valueEvE4typeES1_PS1_", FULL,
     "std::enable_if<std::is_integral<int>::value, void>::type f<int>(int, int*)"},
    {"_Z1hIiEDtsr1XIT_E1YIS0_EE1vES0_PS0_", FULL,
     "decltype (X<int>::Y<int>::v) h<int>(int, int*)"},
    {"_Z1hIilEDTplsr2ns1WIT_EE1vstT0_ES0_S1_", FULL,
     "decltype (ns::W<int>::v+(sizeof (long))) h<int, long>(int, long)"},
    // srN: the template parameter is a candidate, the levels after it are
    // not.
    {"_Z1fI1AdEDTplsrNT_1B1CE1wstT0_ES1_S2_", FULL,
     "decltype (A::B::C::w+(sizeof (double))) f<A, double>(A, double)"},
    {"_Z1gI1AcEDTplsrNT_1BE1vstT0_ES1_S2_", FULL,
     "decltype (A::B::v+(sizeof (char))) g<A, char>(A, char)"},
    {"_Z1fI1AEDtsrNT_1B1CE1wES1_DtsrNS1_1BE1vEPS1_", FULL,
     "decltype (A::B::C::w) f<A>(A, decltype (A::B::v), A*)"},
    // A template template parameter with its arguments is one candidate.
    {"_Z1kI1ZiEDTplsrT_IT0_E1vstS2_ES3_PS2_", FULL,
     "decltype (Z<int>::v+(sizeof (int))) k<Z, int>(Z<int>, int*)"},
};
INSTANTIATE_TEST_SUITE_P(UnresolvedNames, RealCodeTable, ::testing::ValuesIn(unresolved_names));

// Generic lambdas: the lambda's own template parameters print as auto:N
// in its signature, a parameter pack as auto:N...; the call operator's
// arguments fill the parameter list.
const demangle_case generic_lambdas[] = {
    {"_ZZ1kvENKUlDpT_E_clIJidEEEDaS0_", FULL,
     "auto k()::{lambda(auto:1...)#1}::operator()<int, double>(int, double) const"},
    {"_ZZ1kvENKUlDpRT_E_clIJidEEEDaS1_", FULL,
     "auto k()::{lambda(auto:1&...)#1}::operator()<int, double>(int&, double&) const"},
    {"_ZZ1kvENKUlDpOT_E_clIJRidEEEDaS1_", FULL,
     "auto k()::{lambda(auto:1&&...)#1}::operator()<int&, double>(int&, double&&) const"},
    {"_ZZ1kvENKUliDpT_E_clIJidEEEDaiS0_", FULL,
     "auto k()::{lambda(int, auto:1...)#1}::operator()<int, double>(int, int, double) const"},
    {"_ZZ1kvENKUlDpT_E_clIJEEEDaS0_", FULL,
     "auto k()::{lambda(auto:1...)#1}::operator()<>() const"},
};
INSTANTIATE_TEST_SUITE_P(GenericLambdas, RealCodeTable, ::testing::ValuesIn(generic_lambdas));

}  // namespace
