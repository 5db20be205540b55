// Names as clang mangles them for ordinary C++ code (local classes,
// lambdas, std::function, enable_if signatures, generic lambdas), with the
// options of a full demangle.  The expected texts were worked out by hand
// from the grammar; the mangled names come from small programs compiled
// with clang++ -stdlib=libc++ or are cut down from them.
#include <gtest/gtest.h>

#include <string>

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
    // Clang refers back to the T_ of a lambda's signature for the
    // enclosing template's own first parameter, whose argument holds the
    // lambda again: the inner T_ is still auto:1, not a loop.
    {"_Z2idIPFvOZ1gvEUlRT_E_EES0_S0_", FULL,
     "void (*id<void (*)(g()::{lambda(auto:1&)#1}&&)>(void (*)(g()::{lambda(auto:1&)#1}&&)))"
     "(g()::{lambda(auto:1&)#1}&&)"},
    {"_Z2atIPFvOZ1gvEUlRT_E_EERKS0_S7_", FULL,
     "void (* const&at<void (*)(g()::{lambda(auto:1&)#1}&&)>"
     "(void (* const&)(g()::{lambda(auto:1&)#1}&&)))(g()::{lambda(auto:1&)#1}&&)"},
    // The same reuse the other way: the lambda's 'auto u' is written as the
    // enclosing function's T_.
    {"_ZZ11make_lambdaIiEDaT_ENKUlS0_E_clIdEEDaS0_", FULL,
     "auto make_lambda<int>(int)::{lambda(auto:1)#1}::operator()<double>(double) const"},
};
INSTANTIATE_TEST_SUITE_P(GenericLambdas, RealCodeTable, ::testing::ValuesIn(generic_lambdas));

// clang splits a global variable into parts named with ".0", ".1", ...:
// the suffix follows a data name as it follows a function's encoding.
const demangle_case clone_suffixes[] = {
    {"_ZN12_GLOBAL__N_120last_collect_optionsE.0", FULL,
     "(anonymous namespace)::last_collect_options [clone .0]"},
    {"_ZL3foo.12", FULL, "foo [clone .12]"},
    {"_Z3foo.part.0", FULL, "foo [clone .part.0]"},
    {"_Z3foov.cold", FULL, "foo() [clone .cold]"},
    // Without the parameters the rest of the text is ignored.
    {"_ZN3fooE.1", 0, "foo"},
};
INSTANTIATE_TEST_SUITE_P(CloneSuffixes, RealCodeTable, ::testing::ValuesIn(clone_suffixes));

// A closure type or unnamed class names its own constructors and
// destructor, not the function or class around it.
const demangle_case closure_members[] = {
    {"_ZZ1fvENUlvE_D2Ev", FULL, "f()::{lambda()#1}::~{lambda()#1}()"},
    {"_ZZ1fvENUliE0_D1Ev", FULL, "f()::{lambda(int)#2}::~{lambda(int)#2}()"},
    {"_ZZ1fvENUlvE_C2EOS_", FULL, "f()::{lambda()#1}::{lambda()#1}({lambda()#1}&&)"},
    {"_ZN1AUt_D2Ev", FULL, "A::{unnamed type#1}::~{unnamed type#1}()"},
    {"_ZN1AUt0_C1Ev", FULL, "A::{unnamed type#2}::{unnamed type#2}()"},
    {"_ZN1AUt_3fooEv", FULL, "A::{unnamed type#1}::foo()"},
};
INSTANTIATE_TEST_SUITE_P(ClosureMembers, RealCodeTable, ::testing::ValuesIn(closure_members));

// Functions named inside a decltype: the declarator pending outside (the
// enclosing function's own name and parameters) stays outside, and a
// member named by an external name after '.' or '->' is read as one.
const demangle_case names_in_decltype[] = {
    {"_Z1fIiEDtL_Z1hvEET_", FULL, "decltype (h()) f<int>(int)"},
    {"_Z1fI1GEDTcldtfp_3getclptfp0_L_ZN1L6streamEvEEEET_P1L", FULL,
     "decltype (({parm#1}.get)(({parm#2}->(L::stream()))())) f<G>(G, L*)"},
};
INSTANTIATE_TEST_SUITE_P(NamesInDecltype, RealCodeTable, ::testing::ValuesIn(names_in_decltype));

// Whole names from small programs compiled with clang++ -stdlib=libc++
// (std::function, std::sort, enable_if, ABI tags, templates of templates,
// lambdas in templates), each checked by hand against its source and its
// substitution numbering.
const demangle_case real_programs[] = {
    {"_ZNKSt3__18functionIFiRKZ11local_stuffiE5LocalEEclES3_", FULL,
     "std::__1::function<int (local_stuff(int)::Local const&)>::operator()"
     "(local_stuff(int)::Local const&) const"},
    {"_ZNSt3__18functionIFiRKZ11local_stuffiE5LocalEEC2IZ11local_stuffiE3$_3vEET_", FULL,
     "std::__1::function<int (local_stuff(int)::Local const&)>::function<local_stuff(int)::$_3, "
     "void>(local_stuff(int)::$_3)"},
    {"_ZNKSt3__16__lessIZ11local_stuffiE5LocalS1_EclERKS1_S4_", FULL,
     "std::__1::__less<local_stuff(int)::Local, local_stuff(int)::Local>::operator()"
     "(local_stuff(int)::Local const&, local_stuff(int)::Local const&) const"},
    {"_ZNSt3__14sortINS_11__wrap_iterIPZ11local_stuffiE5LocalEEZ11local_stuffiE3$_2EEvT_S6_T0_",
     FULL,
     "void std::__1::sort<std::__1::__wrap_iter<local_stuff(int)::Local*>, local_stuff(int)::$_2>"
     "(std::__1::__wrap_iter<local_stuff(int)::Local*>, "
     "std::__1::__wrap_iter<local_stuff(int)::Local*>, local_stuff(int)::$_2)"},
    {"_Z7take_fnNSt3__18functionIFiR6HolderIiERKNS_6vectorINS_4pairIidEENS_9allocatorIS6_EEEEEEE",
     FULL,
     "take_fn(std::__1::function<int (Holder<int>&, std::__1::vector<std::__1::pair<int, double>, "
     "std::__1::allocator<std::__1::pair<int, double> > > const&)>)"},
    {"_ZNSt3__110__function12__value_funcIFivEEC2IN3Cls13member_lambdaMUlvE_EvEEOT_", FULL,
     "std::__1::__function::__value_func<int ()>::__value_func<Cls::member_lambda::{lambda()#1}, "
     "void>(Cls::member_lambda::{lambda()#1}&&)"},
    // enable_if in the return type and as a defaulted non-type parameter.
    {"_Z5twiceIdENSt3__19enable_ifIXsr3std17is_floating_pointIT_EE5valueES2_E4typeES2_", FULL,
     "std::__1::enable_if<std::is_floating_point<double>::value, double>::type "
     "twice<double>(double)"},
    {"_Z5twiceIiLi0EET_S0_", FULL, "int twice<int, 0>(int)"},
    {"_Z3clsIiENSt3__19enable_ifIXntsr3std8is_classIT_EE5valueEiE4typeERKS2_", FULL,
     "std::__1::enable_if<!std::is_class<int>::value, int>::type cls<int>(int const&)"},
    {"_ZN3Cls3ptrIPiEENSt3__19enable_ifIXsr3stdE12is_pointer_vIT_EES4_E4typeES4_", FULL,
     "std::__1::enable_if<std::is_pointer_v<int*>, int*>::type Cls::ptr<int*>(int*)"},
    // ABI tags on functions, classes and inline namespaces.
    {"_Z11make_taggedB5cxx11i", FULL, "make_tagged[abi:cxx11](int)"},
    {"_Z9tagged_fnB3retN3lib2v13BoxB2ttIiEE", FULL,
     "tagged_fn[abi:ret](lib::v1::Box[abi:tt]<int>)"},
    {"_Z5wmakeB4tagAB4tagBB2v1i", FULL, "wmake[abi:tagA][abi:tagB][abi:v1](int)"},
    // Templates of templates: T_<T1_, T0_<T1_>> and a pack of one.
    {"_Z4fillINSt3__16vectorENS0_9allocatorEiET_IT1_T0_IS4_EES4_m", FULL,
     "std::__1::vector<int, std::__1::allocator<int> > "
     "fill<std::__1::vector, std::__1::allocator, int>(int, unsigned long)"},
    {"_Z8make_oneINSt3__16vectorEiET_IJT0_EES3_", FULL,
     "std::__1::vector<int> make_one<std::__1::vector, int>(int)"},
    // A generic lambda inside a lambda inside a function template, and a
    // static local of it.
    {"_ZZZ14nested_lambdasIdEvT_ENKUliE_clEiENKUlS0_E_clIdEEDaS0_", FULL,
     "auto nested_lambdas<double>(double)::{lambda(int)#1}::operator()(int) const"
     "::{lambda(auto:1)#1}::operator()<double>(double) const"},
    {"_ZZZZ14nested_lambdasIdEvT_ENKUliE_clEiENKUlS0_E_clIiEEDaS0_E7counter", FULL,
     "nested_lambdas<double>(double)::{lambda(int)#1}::operator()(int) const"
     "::{lambda(auto:1)#1}::operator()<int>(int) const::counter"},
};
INSTANTIATE_TEST_SUITE_P(RealPrograms, RealCodeTable, ::testing::ValuesIn(real_programs));

// Names clang emits that were printed with a wrong type.  Each expected
// text is worked out from the source beside it (compiled with clang++-14
// -std=c++20 -stdlib=libc++) and its substitution numbering.
const demangle_case wrong_types[] = {
    // struct A { struct { void f(ns::Loop*, ns::Loop*); void g(ns::Loop,
    // ns::Loop); } m; struct {} n; };  template <class T> int tf(T,
    // ns::Loop*, ns::Loop*);  An unnamed type is one substitution candidate
    // (as the prefix A::{unnamed type#1}), not two: S_ A, S0_ A::Ut_, S1_
    // ns, S2_ ns::Loop, S3_ ns::Loop*.
    {"_ZN1AUt_1fEPN2ns4LoopES3_", FULL, "A::{unnamed type#1}::f(ns::Loop*, ns::Loop*)"},
    {"_ZN1AUt_1gEN2ns4LoopES2_", FULL, "A::{unnamed type#1}::g(ns::Loop, ns::Loop)"},
    {"_Z2tfIN1AUt0_EEiT_PN2ns4LoopES5_", FULL,
     "int tf<A::{unnamed type#2}>(A::{unnamed type#2}, ns::Loop*, ns::Loop*)"},
    // template <class T, class... A> void h(A&&...);
    // template <class T, class... A> void f(T, A&&... a) { struct C {};
    //   h<C, A&...>(a...); }  called as f(1, 2L, 'c') and f(1, l, c).
    // h's parameter S4_ is the 'A&&...' first written in f's signature;
    // in h it expands h's own pack: long& && is long&.
    {"_Z1hIZ1fIiJlcEEvT_DpOT0_E1CJRlRcEEvS4_", FULL,
     "void h<f<int, long, char>(int, long&&, char&&)::C, long&, char&>(long&, char&)"},
    {"_Z1hIZ1fIiJRlRcEEvT_DpOT0_E1CJS1_S2_EEvS6_", FULL,
     "void h<f<int, long&, char&>(int, long&, char&)::C, long&, char&>(long&, char&)"},
    // template <class T, class U, class... A> U outer(A&&...);
    // template <class T, class U, class... A> U inner(String s, A&&... a)
    // { struct C {}; return outer<C, U, String&, A...>(s, a...); }
    // called as inner<int, short>(s, i, l): outer's pack has three
    // elements where inner's had two.
    {"_Z5outerIZ5innerIisJRiRlEET0_6StringDpOT1_E1CsJRS4_S1_S2_EES3_S7_", FULL,
     "short outer<inner<int, short, int&, long&>(String, int&, long&)::C, short, String&, "
     "int&, long&>(String&, int&, long&)"},
    // libc++'s variant (struct S { S(); S(const S&); S(S&&); };
    // std::variant<S> b = std::move(a);): the visitor of
    // __visit_alt_at<_Visitor, _Vs...>(size_t, _Visitor&&, _Vs&&...) is the
    // lambda of __generic_construct, whose signature first wrote OT_.
    {"_ZNSt3__116__variant_detail12__visitation6__base14__visit_alt_atIZNS0_6__ctorINS0_8__tr"
     "aitsIJ1SEEEE19__generic_constructINS0_18__move_constructorIS7_LNS0_6_TraitE1EEEEEvRS8_O"
     "T_EUlRSE_OT0_E_JSD_SC_EEEDcmSF_DpOT0_",
     FULL,
     "decltype(auto) std::__1::__variant_detail::__visitation::__base::__visit_alt_at<std::"
     "__1::__variant_detail::__ctor<std::__1::__variant_detail::__traits<S> >::"
     "__generic_construct<std::__1::__variant_detail::__move_constructor<std::__1::"
     "__variant_detail::__traits<S>, (std::__1::__variant_detail::_Trait)1> >(std::__1::"
     "__variant_detail::__ctor<std::__1::__variant_detail::__traits<S> >&, std::__1::"
     "__variant_detail::__move_constructor<std::__1::__variant_detail::__traits<S>, (std::"
     "__1::__variant_detail::_Trait)1>&&)::{lambda(auto:1&, auto:2&&)#1}, std::__1::"
     "__variant_detail::__ctor<std::__1::__variant_detail::__traits<S> >&, std::__1::"
     "__variant_detail::__move_constructor<std::__1::__variant_detail::__traits<S>, (std::"
     "__1::__variant_detail::_Trait)1> >(unsigned long, std::__1::__variant_detail::__ctor<"
     "std::__1::__variant_detail::__traits<S> >::__generic_construct<std::__1::"
     "__variant_detail::__move_constructor<std::__1::__variant_detail::__traits<S>, (std::"
     "__1::__variant_detail::_Trait)1> >(std::__1::__variant_detail::__ctor<std::__1::"
     "__variant_detail::__traits<S> >&, std::__1::__variant_detail::__move_constructor<std::"
     "__1::__variant_detail::__traits<S>, (std::__1::__variant_detail::_Trait)1>&&)::"
     "{lambda(auto:1&, auto:2&&)#1}&&, std::__1::__variant_detail::__ctor<std::__1::"
     "__variant_detail::__traits<S> >&, std::__1::__variant_detail::__move_constructor<std::"
     "__1::__variant_detail::__traits<S>, (std::__1::__variant_detail::_Trait)1>&&)"},
    // alignof of a type that is not a template parameter (here the
    // substitution S_), and modern::alignof_it's integral_constant<size_t,
    // alignof(T)>, whose operand T_ is the candidate S3_.
    {"_Z1fIiEDTatS_ET_", FULL, "decltype (alignof (f)) f<int>(int)"},
    {"_ZN6modern10alignof_itIiEENSt3__117integral_constantImXatT_EEES3_", FULL,
     "std::__1::integral_constant<unsigned long, alignof (int)> modern::alignof_it<int>(int)"},
    // template <class... T> auto ur13(T... t) -> decltype(sizeof...(t) +
    // sizeof...(T)): the parameter's type DpT_ has the pack's length.
    {"_ZN3odd4ur13IJiiEEEDTplsZfp_sZT_EDpT_", FULL,
     "decltype ((2)+(2)) odd::ur13<int, int>(int, int)"},
    {"_ZN3odd4ur13IJEEEDTplsZfp_sZT_EDpT_", FULL, "decltype ((0)+(0)) odd::ur13<>()"},
};
INSTANTIATE_TEST_SUITE_P(WrongTypes, RealCodeTable, ::testing::ValuesIn(wrong_types));

// "sizeof..." of a pack whose length cannot be found prints the operand,
// never a number: a parameter of an outer prototype scope, a parameter
// that is not a pack, a template parameter that is not a pack.
const demangle_case sizeof_pack_not_found[] = {
    {"_ZN3odd4ur13IJiiEEEDTplsZfL0p_sZT_EDpT_", FULL,
     "decltype ((sizeof... ({parm#1}))+(2)) odd::ur13<int, int>(int, int)"},
    {"_Z1fIiEDTsZfp_ET_", FULL, "decltype (sizeof... ({parm#1})) f<int>(int)"},
    {"_Z1fIiEDTsZfp0_ET_", FULL, "decltype (sizeof... ({parm#2})) f<int>(int)"},
    {"_Z1fIiEDTsZT_ET_", FULL, "decltype (sizeof... (int)) f<int>(int)"},
};
INSTANTIATE_TEST_SUITE_P(SizeofPackNotFound, RealCodeTable,
                         ::testing::ValuesIn(sizeof_pack_not_found));

// Names clang emits that were refused.
const demangle_case refused_names[] = {
    // A parameter of an outer function prototype scope, fL<level>p:
    // struct E { template <class T> void emit(T b, decltype(b())* =
    // nullptr); };  template <class T> void q(T t, void (*)(decltype(t)));
    {"_Z1fIiEDTcl1gfL0p_EET_", FULL, "decltype (g({parm#1})) f<int>(int)"},
    {"_ZN1E4emitIZ3usevE3$_0EEvT_PDTclfL0p_EE", FULL,
     "void E::emit<use()::$_0>(use()::$_0, decltype ({parm#1}())*)"},
    {"_Z1qIiEvT_PFvDtfL1p_EE", FULL, "void q<int>(int, void (*)(decltype ({parm#1})))"},
    {"_Z1fIiEDTcl1gfL0pK1_EET_", FULL, "decltype (g({parm#3})) f<int>(int)"},
    // A const parameter, fp<cv>: template <class T> auto fc(const T t) ->
    // decltype(g(t));
    {"_Z2fcIiEDTcl1gfpK_EET_", FULL, "decltype (g({parm#1})) fc<int>(int)"},
    {"_Z1fIiEDTcl1gfpK_EET_", FULL, "decltype (g({parm#1})) f<int>(int)"},
    {"_Z1fIiEDTcl1gfprVK0_EET_", FULL, "decltype (g({parm#2})) f<int>(int)"},
    // typeid of an expression and of a type, noexcept of an expression:
    // template <class T> auto ur9(T t) -> decltype(typeid(t), t);
    // template <class T> auto ti(T t) -> decltype(typeid(T), t);
    {"_ZN3odd3ur9IiEEDTcmtefp_fp_ET_", FULL,
     "decltype ((typeid ({parm#1})),{parm#1}) odd::ur9<int>(int)"},
    {"_Z2tiIiEDTcmtiT_fp_ES0_", FULL, "decltype ((typeid (int)),{parm#1}) ti<int>(int)"},
    {"_ZN6modern11noexcept_itINSt3__112basic_stringIcNS1_11char_traitsIcEENS1_9allocatorIcEEEEEE"
     "NS1_17integral_constantIbXnxcldtfp_4sizeEEEET_",
     FULL,
     "std::__1::integral_constant<bool, noexcept (({parm#1}.size)())> modern::noexcept_it<std::"
     "__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> > >(std::__1"
     "::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >)"},
    // Reference temporaries, GR <name> [<seq-id>] _:
    // const int &x = 42;  struct P { const int &a, &b; } y = {1, 2};
    // const grpc::Status &grpc::Status::OK = grpc::Status();
    {"_ZGR1x_", FULL, "reference temporary #0 for x"},
    {"_ZGR1y0_", FULL, "reference temporary #1 for y"},
    {"_ZGRN4grpc6Status2OKE_", FULL, "reference temporary #0 for grpc::Status::OK"},
    {"_ZGR1xA_", FULL, "reference temporary #11 for x"},
    {"_ZGRZ1fvE1x_", FULL, "reference temporary #0 for f()::x"},
};
INSTANTIATE_TEST_SUITE_P(RefusedNames, RealCodeTable, ::testing::ValuesIn(refused_names));

// The names of tests/demangle/cxx20-program.cc (clang++-14 -std=c++20
// -stdlib=libc++), each printed as worked out from that source: const
// parameters (fpK_) in decltype return types, typeid of an expression and
// of a type, noexcept, alignof of a type, sizeof... of both packs (three
// arguments), and forwarding-reference packs handed on with a local class.
const demangle_case cxx20_program[] = {
    {"_ZN4demo12nothrow_sizeINS_6WidgetEEENSt3__117integral_constantIbXnxcldtfp_4sizeEEEERKT_",
     FULL,
     "std::__1::integral_constant<bool, noexcept (({parm#1}.size)())> demo::nothrow_size<"
     "demo::Widget>(demo::Widget const&)"},
    {"_ZN4demo4sinkIJRiRlEEEiDpOT_", FULL, "int demo::sink<int&, long&>(int&, long&)"},
    {"_ZN4demo5applyIZ4mainE3$_0iEEDTclfpK_fp0_EET_RKT0_", FULL,
     "decltype ({parm#1}({parm#2})) demo::apply<main::$_0, int>(main::$_0, int const&)"},
    {"_ZN4demo5countIJRiRlRNS_6WidgetEEEEDTplsZfp_sZT_EDpOT_", FULL,
     "decltype ((3)+(3)) demo::count<int&, long&, demo::Widget&>(int&, long&, demo::"
     "Widget&)"},
    {"_ZN4demo5relayIcJilEEEiT_DpOT0_", FULL,
     "int demo::relay<char, int, long>(char, int&&, long&&)"},
    {"_ZN4demo5relayIdJRiRlEEEiT_DpOT0_", FULL,
     "int demo::relay<double, int&, long&>(double, int&, long&)"},
    {"_ZN4demo5twiceIiEEDTplfpK_fpK_ET_", FULL,
     "decltype ({parm#1}+{parm#1}) demo::twice<int>(int)"},
    {"_ZN4demo6taggedIZNS_5relayIcJilEEEiT_DpOT0_E3TagJRiRlEEEiS5_", FULL,
     "int demo::tagged<demo::relay<char, int, long>(char, int&&, long&&)::Tag, int&, "
     "long&>(int&, long&)"},
    {"_ZN4demo6taggedIZNS_5relayIdJRiRlEEEiT_DpOT0_E3TagJS2_S3_EEEiS7_", FULL,
     "int demo::tagged<demo::relay<double, int&, long&>(double, int&, long&)::Tag, int&, "
     "long&>(int&, long&)"},
    {"_ZN4demo7name_ofINS_6WidgetEEEDTcldttiT_4nameEEv", FULL,
     "decltype (((typeid (demo::Widget)).name)()) demo::name_of<demo::Widget>()"},
    {"_ZN4demo7type_ofINS_6WidgetEEEDTtefp_ERKT_", FULL,
     "decltype (typeid ({parm#1})) demo::type_of<demo::Widget>(demo::Widget const&)"},
    {"_ZN4demo8align_ofINS_6WidgetEEENSt3__117integral_constantImXatT_EEERKS4_", FULL,
     "std::__1::integral_constant<unsigned long, alignof (demo::Widget)> demo::align_of<"
     "demo::Widget>(demo::Widget const&)"},
    {"_ZNSt3__17forwardIRiEEOT_RNS_16remove_referenceIS2_E4typeE", FULL,
     "int& std::__1::forward<int&>(std::__1::remove_reference<int&>::type&)"},
    {"_ZNSt3__17forwardIRlEEOT_RNS_16remove_referenceIS2_E4typeE", FULL,
     "long& std::__1::forward<long&>(std::__1::remove_reference<long&>::type&)"},
    {"_ZNKSt9type_info4nameEv", FULL, "std::type_info::name() const"},
    {"_ZNKSt9type_infoeqERKS_", FULL,
     "std::type_info::operator==(std::type_info const&) const"},
    {"_ZTIN4demo6WidgetE", FULL, "typeinfo for demo::Widget"},
    {"_ZTSN4demo6WidgetE", FULL, "typeinfo name for demo::Widget"},
    {"_ZTVN10__cxxabiv117__class_type_infoE", FULL, "vtable for __cxxabiv1::__class_type_info"},
    {"_ZZ4mainENK3$_0clEi", FULL, "main::$_0::operator()(int) const"},
};
INSTANTIATE_TEST_SUITE_P(Cxx20Program, RealCodeTable, ::testing::ValuesIn(cxx20_program));

// Lambdas with an explicit template parameter list declare their
// parameters at the head of their signature; the lambda prints them in
// angle brackets, each named for its place ($T1 a type, $N2 a value, $TT3
// a template), and its signature names them so.  Parameters that 'auto'
// parameter types add after the declared ones are auto:1, auto:2, ...
// The call operator's template arguments fill its own parameter list.
const demangle_case lambda_template_params[] = {
    // []<class T>(T) {} in f().
    {"_ZZ1fvENKUlTyT_E_clIiEEDaS_", FULL,
     "auto f()::{lambda<typename $T1>($T1)#1}::operator()<int>(int) const"},
    // []<template <class, int...> class C>(C<int, 1, 2>) {}
    {"_ZZ1fvENKUlTtTyTpTniET_IiJLi1ELi2EEEE_clI1CEEDaS0_", FULL,
     "auto f()::{lambda<template<typename, int...> typename $TT1>($TT1<int, 1, 2>)#1}::"
     "operator()<C>(C<int, 1, 2>) const"},
    // []<class T, int N>(T, auto, auto) {}
    {"_ZZ1fvENKUlTyTniT_T1_T2_E_clIiLi3EcdEEDaS_S0_S1_", FULL,
     "auto f()::{lambda<typename $T1, int $N2>($T1, auto:1, auto:2)#1}::"
     "operator()<int, 3, char, double>(int, char, double) const"},
    // Without the parameters, the lambda still declares its own.
    {"_ZZ1fvENKUlTyT_E_clIiEEDaS_", 0,
     "f()::{lambda<typename $T1>($T1)#1}::operator()<int>"},
    // A declaration that is none of the four, a pack of nothing, and a
    // signature without parameter types are refused.
    {"_ZZ1fvENKUlTxT_E_clIiEEDaS_", FULL, "(null)"},
    {"_ZZ1fvENKUlTpT_E_clIiEEDaS_", FULL, "(null)"},
    {"_ZZ1fvENKUlTyE_clIiEEDav", FULL, "(null)"},
    // A value's name goes where a declaration puts it: inside the
    // parentheses of a pointer or reference to an array or function
    // ([]<int (*P)[3]>, []<void (*P)(int)>, ... as 'inline auto aN ='
    // with a call of the operator), after a type that has no such
    // declarator.  A pack's "..." comes just before the name.
    {"_ZNK2a4MUlTnPA3_ivE_clIXadL_Z4arr3EEEEDav", FULL,
     "auto a4::{lambda<int (*$N1) [3]>()#1}::operator()<&arr3>() const"},
    {"_ZNK2a5MUlTnPFviEvE_clIXadL_Z2fniEEEEDav", FULL,
     "auto a5::{lambda<void (*$N1)(int)>()#1}::operator()<&(fn(int))>() const"},
    {"_ZNK2a7MUlTnRA3_ivE_clIL_Z4arr3EEEDav", FULL,
     "auto a7::{lambda<int (&$N1) [3]>()#1}::operator()<arr3>() const"},
    {"_ZNK3a18MUlTnRFviEvE_clIL_Z2fniEEEDav", FULL,
     "auto a18::{lambda<void (&$N1)(int)>()#1}::operator()<fn(int)>() const"},
    {"_ZNK2a8MUlTnM1AFviEvE_clIXadL_ZNS0_1fEiEEEEDav", FULL,
     "auto a8::{lambda<void (A::*$N1)(int)>()#1}::operator()<&A::f>() const"},
    {"_ZNK3a17MUlTnM1AKFviEvE_clIXadL_ZNKS0_1fEiEEEEDav", FULL,
     "auto a17::{lambda<void (A::*$N1)(int) const>()#1}::operator()<&(A::f(int) const)>() "
     "const"},
    {"_ZNK2a9MUlTnM1AivE_clIXadL_ZNS0_1dEEEEEDav", FULL,
     "auto a9::{lambda<int A::* $N1>()#1}::operator()<&A::d>() const"},
    {"_ZNK3a10MUlTnPPA3_ivE_clIXadL_Z5pparrEEEEDav", FULL,
     "auto a10::{lambda<int (**$N1) [3]>()#1}::operator()<&pparr>() const"},
    {"_ZNK3a19MUlTnRPFviEvE_clIL_Z3pfnEEEDav", FULL,
     "auto a19::{lambda<void (*&$N1)(int)>()#1}::operator()<pfn>() const"},
    {"_ZNK3a11MUlTpTnPA3_ivE_clIJXadL_Z4arr3EEXadL_Z4arr3EEEEEDav", FULL,
     "auto a11::{lambda<int (*...$N1) [3]>()#1}::operator()<&arr3, &arr3>() const"},
    {"_ZNK3a12MUlTpTnRA3_ivE_clIJL_Z4arr3EL_Z4arr3EEEEDav", FULL,
     "auto a12::{lambda<int (&...$N1) [3]>()#1}::operator()<arr3, arr3>() const"},
    {"_ZNK3a15MUlTpTnPFviEvE_clIJXadL_Z2fniEEEEEDav", FULL,
     "auto a15::{lambda<void (*...$N1)(int)>()#1}::operator()<&(fn(int))>() const"},
    {"_ZNK3a13MUlTpTnivE_clIJLi1ELi2EEEEDav", FULL,
     "auto a13::{lambda<int... $N1>()#1}::operator()<1, 2>() const"},
    {"_ZNK3a14MUlTpTnPivE_clIJXadL_Z1xEEXadL_Z1xEEEEEDav", FULL,
     "auto a14::{lambda<int*... $N1>()#1}::operator()<&x, &x>() const"},
    {"_ZNK3a16MUlTnPA3_iTnPFviEvE_clIXadL_Z4arr3EEXadL_Z2fniEEEEDav", FULL,
     "auto a16::{lambda<int (*$N1) [3], void (*$N2)(int)>()#1}::"
     "operator()<&arr3, &(fn(int))>() const"},
    {"_ZNK3a20MUlTyTnPA2_T_vE_clIlXadL_Z4arr2EEEEDav", FULL,
     "auto a20::{lambda<typename $T1, $T1 (*$N2) [2]>()#1}::operator()<long, &arr2>() const"},
    // A pack declared without a name, inside a template template
    // parameter, puts its "..." where the name would go; compilers accept
    // the unnamed form ('template <void (*...)(int)> class C').  As
    // clang++-14 -std=c++20 mangles, in namespace dl:
    //   template <void (*...)(int)> struct TF {};
    //   inline auto m05 = []<template <void (*...)(int)> class C,
    //                        void (*...P)(int)>() {};
    // m06, m07, m08 and m10 the same with int (*...)[3], void (A::*...)(int),
    // int (&...)[3] and int...; m09 with void (*)(int), no pack.
    {"_ZNK2dl3m05MUlTtTpTnPFviEETpTnS2_vE_clINS_2TFEJXadL_ZNS_2fnEiEEXadL_ZNS_2fnEiEEEEEDav", FULL,
     "auto dl::m05::{lambda<template<void (*...)(int)> typename $TT1, void (*...$N2)(int)>()#1}"
     "::operator()<dl::TF, &dl::fn, &dl::fn>() const"},
    {"_ZNK2dl3m06MUlTtTpTnPA3_iEvE_clINS_2TAEEEDav", FULL,
     "auto dl::m06::{lambda<template<int (*...) [3]> typename $TT1>()#1}::operator()<dl::TA>() "
     "const"},
    {"_ZNK2dl3m07MUlTtTpTnMNS_1AEFviEEvE_clINS_2TMEEEDav", FULL,
     "auto dl::m07::{lambda<template<void (dl::A::*...)(int)> typename $TT1>()#1}::"
     "operator()<dl::TM>() const"},
    {"_ZNK2dl3m08MUlTtTpTnRA3_iEvE_clINS_2TREEEDav", FULL,
     "auto dl::m08::{lambda<template<int (&...) [3]> typename $TT1>()#1}::operator()<dl::TR>() "
     "const"},
    {"_ZNK2dl3m09MUlTtTnPFviEEvE_clINS_2T1EEEDav", FULL,
     "auto dl::m09::{lambda<template<void (*)(int)> typename $TT1>()#1}::operator()<dl::T1>() "
     "const"},
    {"_ZNK2dl3m10MUlTtTpTniEvE_clINS_2TIEEEDav", FULL,
     "auto dl::m10::{lambda<template<int...> typename $TT1>()#1}::operator()<dl::TI>() const"},
    // Made by hand, as clang expands such packs and drops a value's
    // top-level const: a value whose type is a pack expansion ('Tn Dp
    // <type>') is a pack as 'Tp Tn <type>' is, and its "..." goes where a
    // pack's does.
    {"_ZN1xMUlTnDpPFviEvE_clEv", FULL, "x::{lambda<void (*...$N1)(int)>()#1}::operator()()"},
    {"_ZN1xMUlTnDpPA3_ivE_clEv", FULL, "x::{lambda<int (*...$N1) [3]>()#1}::operator()()"},
    {"_ZN1xMUlTpTnDpPA3_ivE_clEv", FULL, "x::{lambda<int (*...$N1) [3]>()#1}::operator()()"},
    {"_ZN1xMUlTnDpivE_clEv", FULL, "x::{lambda<int... $N1>()#1}::operator()()"},
    {"_ZN1xMUlTtTnDpPFviEEvE_clEv", FULL,
     "x::{lambda<template<void (*...)(int)> typename $TT1>()#1}::operator()()"},
    // An unnamed pack of arrays, qualified or not, of any dimensions: the
    // "..." follows the array, alone in the declarator it would look like
    // a function's parameters.
    {"_ZN1xMUlTtTpTnA3_iEvE_clEv", FULL,
     "x::{lambda<template<int [3]...> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTtTnDpA3_iEvE_clEv", FULL,
     "x::{lambda<template<int [3]...> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTtTpTnA_iEvE_clEv", FULL,
     "x::{lambda<template<int []...> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTtTpTnA3_A4_iEvE_clEv", FULL,
     "x::{lambda<template<int [3][4]...> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTtTpTnKA3_iEvE_clEv", FULL,
     "x::{lambda<template<int const [3]...> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTtTpTnA3_PiEvE_clEv", FULL,
     "x::{lambda<template<int* [3]...> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTtTpTnU3fooA3_iEvE_clEv", FULL,
     "x::{lambda<template<int ( foo) [3]...> typename $TT1>()#1}::operator()()"},
    // Named, the pack's "..." stands before the name.
    {"_ZN1xMUlTpTnA3_ivE_clEv", FULL, "x::{lambda<int (...$N1) [3]>()#1}::operator()()"},
    // A qualifier of the pointer is set apart from the name or the "..."
    // that follows it, not from a '*' ('* const*').
    {"_ZN1xMUlTnKPA3_ivE_clEv", FULL, "x::{lambda<int (* const $N1) [3]>()#1}::operator()()"},
    {"_ZN1xMUlTnKPFviEvE_clEv", FULL, "x::{lambda<void (* const $N1)(int)>()#1}::operator()()"},
    {"_ZN1xMUlTnKMN1AEFviEvE_clEv", FULL,
     "x::{lambda<void (A::* const $N1)(int)>()#1}::operator()()"},
    {"_ZN1xMUlTnVKPFviEvE_clEv", FULL,
     "x::{lambda<void (* const volatile $N1)(int)>()#1}::operator()()"},
    {"_ZN1xMUlTnrPA3_ivE_clEv", FULL, "x::{lambda<int (* restrict $N1) [3]>()#1}::operator()()"},
    {"_ZN1xMUlTnU3fooPFviEvE_clEv", FULL, "x::{lambda<void (* foo $N1)(int)>()#1}::operator()()"},
    {"_ZN1xMUlTpTnKPA3_ivE_clEv", FULL, "x::{lambda<int (* const ...$N1) [3]>()#1}::operator()()"},
    {"_ZN1xMUlTtTpTnKPFviEEvE_clEv", FULL,
     "x::{lambda<template<void (* const ...)(int)> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTnPKPFviEvE_clEv", FULL, "x::{lambda<void (* const*$N1)(int)>()#1}::operator()()"},
    {"_ZN1xMUlTtTnKPFviEEvE_clEv", FULL,
     "x::{lambda<template<void (* const)(int)> typename $TT1>()#1}::operator()()"},
    {"_ZN1xMUlTnKPivE_clEv", FULL, "x::{lambda<int* const $N1>()#1}::operator()()"},
    // A declarator outside the closure type (a pointer to it, a function
    // returning a pointer or reference to it) follows the closure's name;
    // the function and array types of its signature keep their own.
    {"_Z1fPN2a4MUlTnPA3_ivE_E", FULL, "f(a4::{lambda<int (*$N1) [3]>()#1}*)"},
    {"_Z1hIiEPN2a4MUlTnPA3_ivE_Ev", FULL, "a4::{lambda<int (*$N1) [3]>()#1}* h<int>()"},
    {"_Z1fPN1aMUlPFviEE_E", FULL, "f(a::{lambda(void (*)(int))#1}*)"},
    {"_Z1gIiERN1aMUlPFviEE_Ev", FULL, "a::{lambda(void (*)(int))#1}& g<int>()"},
};
INSTANTIATE_TEST_SUITE_P(LambdaTemplateParams, RealCodeTable,
                         ::testing::ValuesIn(lambda_template_params));

// The names of tests/demangle/lambda-program.cc (clang++-14 -std=c++20
// -stdlib=libc++) that carry lambdas with template parameter lists, each
// printed as worked out from that source: a type, a value whose type is
// std::size_t, a template, packs of types, values and templates, a
// declared parameter beside an 'auto' one, a value whose type is a
// declared parameter, and, in a function template, a signature that
// reuses the function's own T_ for the lambda's first parameter.
const demangle_case lambda_program[] = {
    {"_ZN2lp7captureIdEEDaT_", FULL, "auto lp::capture<double>(double)"},
    {"_ZZN2lp7by_typeEvENKUlTyT_E_clIiEEDaS0_", FULL,
     "auto lp::by_type()::{lambda<typename $T1>($T1)#1}::operator()<int>(int) const"},
    {"_ZZN2lp8by_valueEvENKUlTnmRKNSt3__15arrayIiXT_EEEE_clILm3EEEDaS4_", FULL,
     "auto lp::by_value()::{lambda<unsigned long $N1>(std::__1::array<int, $N1> const&)#1}::"
     "operator()<3ul>(std::__1::array<int, 3ul> const&) const"},
    {"_ZZN2lp11by_templateEvENKUlTtTyET_IiEE_clINS_3BoxEEEDaS1_", FULL,
     "auto lp::by_template()::{lambda<template<typename> typename $TT1>($TT1<int>)#1}::"
     "operator()<lp::Box>(lp::Box<int>) const"},
    {"_ZZN2lp5typesEvENKUlTpTyDpT_E_clIJicEEEDaS1_", FULL,
     "auto lp::types()::{lambda<typename... $T1>($T1...)#1}::operator()<int, char>(int, char) "
     "const"},
    {"_ZZN2lp6valuesEvENKUlTpTnivE_clIJLi1ELi2EEEEDav", FULL,
     "auto lp::values()::{lambda<int... $N1>()#1}::operator()<1, 2>() const"},
    {"_ZZN2lp9templatesEvENKUlTpTtTyEDpT_IiEE_clIJNS_3BoxES5_EEEDaS2_", FULL,
     "auto lp::templates()::{lambda<template<typename> typename... $TT1>($TT1<int>...)#1}::"
     "operator()<lp::Box, lp::Box>(lp::Box<int>, lp::Box<int>) const"},
    {"_ZZN2lp9with_autoEvENKUlTyT_T0_E_clIilEEDaS0_S1_", FULL,
     "auto lp::with_auto()::{lambda<typename $T1>($T1, auto:1)#1}::operator()<int, long>(int, "
     "long) const"},
    {"_ZZN2lp11typed_valueEvENKUlTyTnT_S0_E_clIlLl5EEEDaS0_", FULL,
     "auto lp::typed_value()::{lambda<typename $T1, $T1 $N2>($T1)#1}::operator()<long, 5l>"
     "(long) const"},
    {"_ZZN2lp7captureIdEEDaT_ENKUlTyS1_E_clIiEEDaS1_", FULL,
     "auto lp::capture<double>(double)::{lambda<typename $T1>($T1)#1}::operator()<int>(int) "
     "const"},
};
INSTANTIATE_TEST_SUITE_P(LambdaProgram, RealCodeTable, ::testing::ValuesIn(lambda_program));

// template <class T> auto a(T &&t) { return [](auto &&) {}; } applied to
// its own result: the reference T&& of a's signature, reached through a
// substitution, prints in a's parameters at every level and inside every
// lambda's signature (as auto:1&&).  Each level names the one below it
// twice, in a's template arguments and in its parameters (where T& &&
// collapses to T&).
TEST(DemangleRealCode, SelfAppliedLambdaNests) {
  EXPECT_EQ(demangled("_Z1aIRZS_IRZS_IiEDaOT_EUlS1_E_EDaS1_EUlS1_E_EDaS1_", FULL),
            "auto a<a<a<int>(int&&)::{lambda(auto:1&&)#1}&>(a<int>(int&&)::{lambda(auto:1&&)#1}&)"
            "::{lambda(auto:1&&)#1}&>(a<a<int>(int&&)::{lambda(auto:1&&)#1}&>(a<int>(int&&)::"
            "{lambda(auto:1&&)#1}&)::{lambda(auto:1&&)#1}&)");
  // The same from lambda-program.cc, applied four times: lp::again<int>,
  // then each level with the closure of the one before.
  const std::string lambda = "::{lambda(auto:1&&)#1}";
  std::string closure = "lp::again<int>(int&&)" + lambda + "&";
  const char *const names[] = {
      "_ZN2lp5againIRZNS0_IiEEDaOT_EUlS2_E_EEDaS2_",
      "_ZN2lp5againIRZNS0_IRZNS0_IiEEDaOT_EUlS2_E_EEDaS2_EUlS2_E_EEDaS2_",
      "_ZN2lp5againIRZNS0_IRZNS0_IRZNS0_IiEEDaOT_EUlS2_E_EEDaS2_EUlS2_E_EEDaS2_EUlS2_E_EEDaS2_",
  };
  std::string function;
  for (const char *name : names) {
    function = "lp::again<" + closure + ">(" + closure + ")";
    EXPECT_EQ(demangled(name, FULL), "auto " + function) << name;
    closure = function + lambda + "&";
  }
  EXPECT_EQ(demangled("_ZZN2lp5againIRZNS0_IRZNS0_IRZNS0_IiEEDaOT_EUlS2_E_EEDaS2_EUlS2_E_EEDaS2_"
                      "EUlS2_E_EEDaS2_ENKUlS2_E_clIiEEDaS2_",
                      FULL),
            "auto " + function + lambda + "::operator()<int>(int&&) const");
}

}  // namespace
