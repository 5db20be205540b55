// Tables of mangled names and their demangled forms, one table per part of
// the grammar: encodings and special names, names, types and declarators,
// templates, expressions and literals.  Unless a row says otherwise the
// options are those of the internal-error backtrace (parameters on).
#include <gtest/gtest.h>

#include <string>

#include "demangle/demangle-test-util.h"

namespace {

// One fixture serves six tables of this file, so a single test body below runs once for each row.
// It keeps no state between rows, so the order of the rows doesn't matter and a failing row
// doesn't stop the next one.
class DemangleTable : public ::testing::TestWithParam<demangle_case> {};

// A name that fails to demangle comes back as the text "(null)", so rows for failures and rows for
// successes go through the same comparison, and a name wrongly accepted shows its text in the
// report.
TEST_P(DemangleTable, PrintsExpectedText) {
  const demangle_case &c = GetParam();
  // The left side is a std::string, so this compares characters and not the addresses of two C
  // strings.
  EXPECT_EQ(demangled(c.mangled, c.options), c.expected);
}

// The backtrace's options: parameters and the full forms of the standard
// abbreviations.
const int P = BACKTRACE_OPTIONS;

const demangle_case encodings[] = {
    {"_ZN3foo3barEv", P, "foo::bar()"},
    {"_ZN3foo3barEv", 0, "foo::bar"},
    {"_Z1fv", P, "f()"},
    {"_Z1fiPKcd", P, "f(int, char const*, double)"},
    {"_ZSt4cout", P, "std::cout"},
    {"_Z1fv.constprop.0", 1, "f() [clone .constprop.0]"},
    {"_Z1fv.isra.0.part.1", 1, "f() [clone .isra.0] [clone .part.1]"},
    {"_Z1fv.cold", 1, "f() [clone .cold]"},
    {"_Z1fv.", 1, "(null)"},
    {"_Z1fvX", 1, "(null)"},
    {"_Z1fvX", 0, "f"},
    {"_GLOBAL__I__Z1fv", P, "global constructors keyed to f()"},
    {"_GLOBAL__D_foo", P, "global destructors keyed to foo"},
    {"_GLOBAL_.I_bar", P, "global constructors keyed to bar"},
    {"_GLOBAL_.I.bar", P, "(null)"},
    {"_GLOBAL_$D_baz", 0, "global destructors keyed to baz"},
    {"_ZNKSt6vectorIiSaIiEE4sizeEv", P, "std::vector<int, std::allocator<int> >::size() const"},
    {"_ZNKSt6vectorIiSaIiEE4sizeEv", 0, "std::vector<int, std::allocator<int> >::size"},
};
// ValuesIn copies the rows, and gtest numbers them from 0: the row for _Z1fiPKcd reports as
// Encodings/DemangleTable.PrintsExpectedText/3. Inserting a row renumbers those behind it, which
// matters to a test filter that names a number. The prefix must differ from those of the other
// tables, since they share the fixture. A new table needs its own line like this one, or its rows
// are not run.
INSTANTIATE_TEST_SUITE_P(Encodings, DemangleTable, ::testing::ValuesIn(encodings));

// The letters after _Z select the wording, and what follows is a type, a name or a whole encoding.
// The offsets of thunks are parsed but not printed: h8_ is one number, v0_n24_ is two with n for
// minus, and a covariant thunk carries two such groups before its target. The construction vtable
// reads the derived type first, then an offset, then the base, yet prints the base first: A::B, 0,
// C becomes C-in-A::B. In a java resource the length counts the leading underscore, so 8 covers
// _a$Sb$_c, where $S stands for '/' and $_ for '.'.
const demangle_case special_names[] = {
    {"_ZTV3foo", P, "vtable for foo"},
    {"_ZTT3foo", P, "VTT for foo"},
    {"_ZTI3foo", P, "typeinfo for foo"},
    {"_ZTS3foo", P, "typeinfo name for foo"},
    {"_ZTF3foo", P, "typeinfo fn for foo"},
    {"_ZTJ3foo", P, "java Class for foo"},
    {"_ZTIPKc", P, "typeinfo for char const*"},
    {"_ZTSA10_i", P, "typeinfo name for int [10]"},
    {"_ZTIFviE", P, "typeinfo for void (int)"},
    {"_ZTIM1AFivE", P, "typeinfo for int (A::*)()"},
    {"_ZTCN1A1BE0_1C", P, "construction vtable for C-in-A::B"},
    {"_ZThn8_N3foo3barEv", P, "non-virtual thunk to foo::bar()"},
    {"_ZTv0_n24_N1A1fEv", P, "virtual thunk to A::f()"},
    {"_ZTch0_h4_N1A1fEv", P, "covariant return thunk to A::f()"},
    {"_ZTcv0_n12_v0_n16_N1A1fEv", P, "covariant return thunk to A::f()"},
    {"_ZTH1x", P, "TLS init function for x"},
    {"_ZTW1x", P, "TLS wrapper function for x"},
    {"_ZTAXtl1ALi1EEE", P, "template parameter object for A{1}"},
    {"_ZGVZ1fvE1x", P, "guard variable for f()::x"},
    // A reference temporary's number: a seq-id and '_' ("_" alone is #0),
    // as compilers emit it, or the older decimal number ('n' negative,
    // none 0), of which nothing after the digits is read.
    {"_ZGR1x_", P, "reference temporary #0 for x"},
    {"_ZGR1x0_", P, "reference temporary #1 for x"},
    {"_ZGR1xZ_", P, "reference temporary #36 for x"},
    {"_ZGR1x10_", P, "reference temporary #37 for x"},
    {"_ZGR1x", P, "reference temporary #0 for x"},
    {"_ZGR1x2", P, "reference temporary #2 for x"},
    {"_ZGR1xn3", P, "reference temporary #-3 for x"},
    {"_ZGR1x2a", P, "(null)"},
    {"_ZGR1x2a", 0, "reference temporary #2 for x"},
    {"_ZGR1x2a_", P, "(null)"},
    {"_ZGR1xzz_", P, "(null)"},
    {"_ZGA1f", P, "hidden alias for f"},
    {"_ZGTt1fv", P, "transaction clone for f()"},
    {"_ZGTn1fv", P, "non-transaction clone for f()"},
    {"_ZGr8_a$Sb$_c", P, "java resource a/b.c"},
    {"_ZGr2_x", P, "java resource x"},
    {"_ZTX3foo", P, "(null)"},
    {"_ZGX3foo", P, "(null)"},
    {"_ZThx_N3foo3barEv", P, "(null)"},
};
INSTANTIATE_TEST_SUITE_P(SpecialNames, DemangleTable, ::testing::ValuesIn(special_names));

// Substitutions count the prefixes in the order they are completed: in _ZN1A1BIiEC2ERKS1_, S_ is
// A, S0_ is A::B and S1_ is A::B<int>. A constructor repeats the last class name without its
// template arguments. The numbers of local entities are checked but not printed: _1 needs no
// closing underscore, while __12 without one fails. Lambdas, unnamed types and default arguments
// count from 1, with an empty number as the first, so E_ is #1 and E0_ is #2. Inside a lambda's
// signature T_ prints as auto:1; in its operator()<int> the same T_ is int.
const demangle_case names[] = {
    {"_ZN12_GLOBAL__N_13fooEv", P, "(anonymous namespace)::foo()"},
    {"_ZN12_GLOBAL_$N_13fooEv", P, "(anonymous namespace)::foo()"},
    {"_ZN9_GLOBAL_N3fooEv", P, "_GLOBAL_N::foo()"},
    {"_ZNSs4sizeEv", 1, "std::string::size()"},
    {"_ZNKSs4sizeEv", 1, "std::string::size() const"},
    {"_Z1fSs", 1, "f(std::string)"},
    {"_Z1fSi", 1, "f(std::istream)"},
    {"_Z1fSo", 1, "f(std::ostream)"},
    {"_Z1fSd", 1, "f(std::iostream)"},
    {"_Z1fSb", P, "f(std::basic_string)"},
    {"_Z1fSs", P, "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)"},
    {"_Z1fSaIcE", P, "f(std::allocator<char>)"},
    // A standard abbreviation before a constructor or destructor names
    // the full class.
    {"_ZNSsC1Ev", P, "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
    {"_ZNSdD0Ev", P, "std::basic_iostream<char, std::char_traits<char> >::~basic_iostream()"},
    {"_ZNSiD1Ev", P, "std::basic_istream<char, std::char_traits<char> >::~basic_istream()"},
    {"_ZNSoC2Ev", P, "std::basic_ostream<char, std::char_traits<char> >::basic_ostream()"},
    {"_ZNSaIcEC1Ev", P, "std::allocator<char>::allocator()"},
    {"_ZN1AIiEC1Ev", P, "A<int>::A()"},
    {"_ZN1AD0Ev", P, "A::~A()"},
    {"_ZN1AD1Ev", P, "A::~A()"},
    {"_ZN1AD2Ev", P, "A::~A()"},
    {"_ZN1AD3Ev", P, "(null)"},
    {"_ZN1AC6Ev", P, "(null)"},
    {"_ZN1BCI11AEi", P, "B::B(int)"},
    {"_ZN1A1BIiEC2ERKS1_", P, "A::B<int>::B(A::B<int> const&)"},
    {"_ZN1AIiE1BIcE1fEv", P, "A<int>::B<char>::f()"},
    {"_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE4sizeEv", P,
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::size()"},
    {"_Z1fB5cxx11v", P, "f[abi:cxx11]()"},
    {"_ZN1AB3tag1fEv", P, "A[abi:tag]::f()"},
    {"_ZN1A1fEPFvS_E", P, "A::f(void (*)(A))"},
    {"_ZZ1fvE1x", P, "f()::x"},
    {"_ZZ1fvE1x_1", P, "f()::x"},
    {"_ZZ1fvE1x__12_", P, "f()::x"},
    {"_ZZ1fvE1x__12", P, "(null)"},
    {"_ZZ1fvEs", P, "f()::string literal"},
    {"_ZZ1fvEs_0", P, "f()::string literal"},
    {"_ZZ1fiEd_1x", P, "f(int)::{default arg#1}::x"},
    {"_ZZ1fiEd0_1x", P, "f(int)::{default arg#2}::x"},
    {"_ZZN1A1fEvE1x", P, "A::f()::x"},
    {"_ZZ1fIiEvvE1x", P, "f<int>()::x"},
    {"_ZZ1fvEN1AIiE1gEv", P, "f()::A<int>::g()"},
    {"_ZZ1fvEN1B1gEv_0", 0, "f()::B::g"},
    {"_ZN1AUt_E", P, "A::{unnamed type#1}"},
    {"_ZN1AUt0_3fooEv", P, "A::{unnamed type#2}::foo()"},
    {"_ZZ4mainENKUlvE_clEv", P, "main::{lambda()#1}::operator()() const"},
    {"_ZZ1fvENKUliE_clEi", P, "f()::{lambda(int)#1}::operator()(int) const"},
    {"_ZZ1fvENKUliE0_clEi", P, "f()::{lambda(int)#2}::operator()(int) const"},
    {"_ZZ1fvENKUlT_E_clIiEEDaT_", P, "auto f()::{lambda(auto:1)#1}::operator()<int>(int) const"},
    {"_ZZ1fvENKUlRT_E_clIiEEDaS0_", P,
     "auto f()::{lambda(auto:1&)#1}::operator()<int>(int&) const"},
    {"_ZN1AplERKS_", P, "A::operator+(A const&)"},
    {"_ZN1AnwEm", P, "A::operator new(unsigned long)"},
    {"_ZN1AnaEm", P, "A::operator new[](unsigned long)"},
    {"_ZN1AdlEPv", P, "A::operator delete(void*)"},
    {"_ZN1AdaEPv", P, "A::operator delete[](void*)"},
    {"_ZN1AcvbEv", P, "A::operator bool()"},
    {"_ZN1AixEi", P, "A::operator[](int)"},
    {"_ZN1AclEv", P, "A::operator()()"},
    {"_ZN1AssERKS_", P, "A::operator<=>(A const&)"},
    {"_ZN1AawEv", P, "A::operator co_await()"},
    {"_ZN1AaSEOS_", P, "A::operator=(A&&)"},
    {"_ZN1AltERKS_", P, "A::operator<(A const&)"},
    {"_ZN1AptEv", P, "A::operator->()"},
    {"_ZN1Av23fooEv", P, "A::operator foo()"},
    {"_Zli3_kmPKc", P, "operator\"\" _km(char const*)"},
    {"_ZN1AonplERKS_", P, "A::operator+(A const&)"},
    {"_ZN1AxxEv", P, "(null)"},
    {"_ZN1AcvT_IiEEv", P, "A::operator int<int>()"},
    {"_ZN1AIiEcviEv", P, "A<int>::operator int()"},
};
INSTANTIATE_TEST_SUITE_P(Names, DemangleTable, ::testing::ValuesIn(names));

// The first row takes the one-letter types in alphabetical order; k, p, q, r and u are left out
// because none of them is a builtin type by itself. The declarator rows check that pointers and
// references to functions and arrays go inside parentheses, and that nesting works outwards:
// PFPFivEvE is a pointer to a function returning a pointer to a function, int (*(*)())(). A const
// on an array moves to its element, as in int const (&) [10]. Builtin types take no substitution
// number, so in PiPS_ the first entry, S_, is int* and the second parameter is int**.
const demangle_case types[] = {
    {"_Z1fabcdefghijlmnostvwxyz", P,
     "f(signed char, bool, char, double, long double, float, __float128, unsigned char, int, "
     "unsigned int, long, unsigned long, __int128, unsigned __int128, short, unsigned short, "
     "void, wchar_t, long long, unsigned long long, ...)"},
    {"_Z1fDfDdDeDhDuDsDiDn", P,
     "f(decimal32, decimal64, decimal128, half, char8_t, char16_t, char32_t, decltype(nullptr))"},
    {"_Z1fDaDc", P, "f(auto, decltype(auto))"},
    {"_Z1fPKc", P, "f(char const*)"},
    {"_Z1fPVKi", P, "f(int const volatile*)"},
    {"_Z1fPrKi", P, "f(int const restrict*)"},
    {"_Z1fRKi", P, "f(int const&)"},
    {"_Z1fOi", P, "f(int&&)"},
    {"_Z1fCd", P, "f(double _Complex)"},
    {"_Z1fGd", P, "f(double _Imaginary)"},
    {"_Z1fPFviE", P, "f(void (*)(int))"},
    {"_Z1fRFviE", P, "f(void (&)(int))"},
    {"_Z1fPFPFivEvE", P, "f(int (*(*)())())"},
    {"_Z1fPFivRE", P, "f(int (*)() &)"},
    {"_Z1fPFivOE", P, "f(int (*)() &&)"},
    {"_Z1fPKFivE", P, "f(int (*)() const)"},
    {"_Z1fKFivE", P, "f(int () const)"},
    {"_Z1fFivEKPS_", P, "f(int (), int (* const)())"},
    {"_Z1fPFYviE", P, "f(void (*)(int))"},
    {"_Z1fPDxFvvE", P, "f(void (*)() transaction_safe)"},
    {"_Z1fPDoFvvE", P, "f(void (*)() noexcept)"},
    {"_Z1fPDOLb1EEFvvE", P, "f(void (*)() noexcept(true))"},
    {"_Z1fPDwiEFvvE", P, "f(void (*)() throw(int))"},
    {"_Z1fRA10_i", P, "f(int (&) [10])"},
    {"_Z1fRKA10_i", P, "f(int const (&) [10])"},
    {"_Z1fA_i", P, "f(int [])"},
    {"_Z1fA3_A4_i", P, "f(int [3][4])"},
    {"_Z1fPA10_A20_i", P, "f(int (*) [10][20])"},
    {"_Z1fPFPA3_ivE", P, "f(int (*(*)()) [3])"},
    {"_Z1fRA_KPi", P, "f(int* const (&) [])"},
    {"_Z1fM1Ai", P, "f(int A::*)"},
    {"_Z1fM1AFviE", P, "f(void (A::*)(int))"},
    {"_Z1fM1AKFivE", P, "f(int (A::*)() const)"},
    {"_Z1fM1AFivRE", P, "f(int (A::*)() &)"},
    {"_ZNKR1A1fEv", P, "A::f() const &"},
    {"_ZNO1A1fEv", P, "A::f() &&"},
    {"_ZNVK1A1fEv", P, "A::f() const volatile"},
    {"_ZNVKR1A1fEv", P, "A::f() const volatile &"},
    {"_ZNrVK1A1fEv", P, "A::f() const volatile restrict"},
    // At most four pending entries: the name and three qualifiers.
    {"_ZNrVKR1A1fEv", P, "(null)"},
    {"_Z1fDv4_f", P, "f(float __vector(4))"},
    {"_Z1fDv_Li4E_f", P, "f(float __vector(4))"},
    {"_Z1fDF16i16s", P, "f(_Sat _Accum)"},
    {"_Z1fDFi16x", P, "f(_Fract)"},
    {"_Z1fDFs8x", P, "f(short _Fract)"},
    {"_Z1fu3foo", P, "f(foo)"},
    {"_Z1fPU3fooi", P, "f(int foo*)"},
    {"_Z1fU3fooIiEi", P, "f(int foo<int>)"},
    {"_Z1fDpPi", P, "f((int*)...)"},
    {"_Z1fPiS_", P, "f(int*, int*)"},
    {"_Z1fPiPS_", P, "f(int*, int**)"},
    {"_Z1fN1A1BES0_", P, "f(A::B, A::B)"},
    {"_Z1fN1A1BES_", P, "f(A::B, A)"},
    // A seq-id is written in digits and upper-case letters (base 36):
    // twelve substitutions, the last #11 ('A', or '0A'); a lower-case
    // letter is no digit of it.
    {"_Z1fPPPPPPPPPPPPiSA_", P, "f(int************, int************)"},
    {"_Z1fPPPPPPPPPPPPiS0A_", P, "f(int************, int************)"},
    {"_Z1fPPPPPPPPPPPPiS0a_", P, "(null)"},
};
INSTANTIATE_TEST_SUITE_P(Types, DemangleTable, ::testing::ValuesIn(types));

// The last one-digit seq-id and the first two-digit one: 'Z' (#36) needs
// 37 pointer types, '10' (#37) needs 38 and is refused with 37.  An
// off-by-one at 'Z' or a lost carry into the second digit shows here.
TEST(DemangleSeqId, LastOneDigitIdAndFirstTwoDigitId) {
  // Each 'P' adds one substitution, the innermost first: int* is #0 and n pointers end at #(n-1).
  // The int is builtin and the plain name f is not entered either, so the count of pointers alone
  // fixes the highest id. A seq-id's value is its base-36 number plus one: 'Z' is 35 + 1 = 36, and
  // "10" is 36 + 1 = 37.
  struct {
    int pointers;
    const char *id;
    // The two false rows ask for an id exactly one past the last entry: 37 pointers end at #36 but
    // "10" is #37, and 36 pointers end at #35 but "Z" is #36.
    bool valid;
  } const cases[] = {
      {37, "Z", true},
      {38, "10", true},
      {37, "10", false},
      {36, "Z", false},
  };
  for (const auto &c : cases) {
    // In a valid row the id names the last entry, which is the complete type of the first
    // parameter, so the same text is expected twice. An id resolved one too low would print one
    // star fewer in the second parameter.
    std::string type = "int" + std::string(c.pointers, '*');
    // For the first row this gives _Z1f, 37 times P, then iSZ_: the pointer type followed by a
    // reference back to it.
    std::string mangled = "_Z1f" + std::string(c.pointers, 'P') + "iS" + c.id + "_";
    EXPECT_EQ(demangled(mangled.c_str(), P), c.valid ? "f(" + type + ", " + type + ")" : "(null)") << mangled;
  }
}

// The name of a template function is followed by its return type, which is why void is printed in
// front and is not a parameter; _Z1fIiE has no function type and stays a bare name. T_ is the
// first argument and T0_ the second, looked up in the innermost list: in A<int>::f<char>, T_ is
// char. The template name itself is the first substitution, so S_ in _Z1fIiEvT_S_ prints f. Bool
// literals other than 0 and 1 fall back to a cast, and floating values keep their hex digits in
// brackets. A pack expansion repeats its pattern per element, and an empty pack leaves nothing
// behind.
const demangle_case templates[] = {
    {"_Z1fIiEvT_", P, "void f<int>(int)"},
    {"_Z1fIiEvT_S_", P, "void f<int>(int, f)"},
    {"_Z1fIicEvT0_", P, "void f<int, char>(char)"},
    {"_ZN1AIiE1fIcEEvT_", P, "void A<int>::f<char>(char)"},
    {"_Z1fI1AIiEEvv", P, "void f<A<int> >()"},
    {"_Z1fI1AI1BIiEEEvv", P, "void f<A<B<int> > >()"},
    {"_Z1fIN1A1BEEvv", P, "void f<A::B>()"},
    {"_Z1fIiEvPFT_vE", P, "void f<int>(int (*)())"},
    {"_Z1fIiE", P, "f<int>"},
    {"_Z1fIEvv", P, "void f<>()"},
    {"_Z1fILb1EEvv", P, "void f<true>()"},
    {"_Z1fILb0EEvv", P, "void f<false>()"},
    {"_Z1fILb2EEvv", P, "void f<(bool)2>()"},
    {"_Z1fILbn1EEvv", P, "void f<(bool)-1>()"},
    {"_Z1fILin5EEvv", P, "void f<-5>()"},
    {"_Z1fILi5EEvv", P, "void f<5>()"},
    {"_Z1fILj5EEvv", P, "void f<5u>()"},
    {"_Z1fILl5EEvv", P, "void f<5l>()"},
    {"_Z1fILm5EEvv", P, "void f<5ul>()"},
    {"_Z1fILx5EEvv", P, "void f<5ll>()"},
    {"_Z1fILy5EEvv", P, "void f<5ull>()"},
    {"_Z1fILc65EEvv", P, "void f<(char)65>()"},
    {"_Z1fILd3ff0000000000000EEvv", P, "void f<(double)[3ff0000000000000]>()"},
    {"_Z1fILdn3ff0000000000000EEvv", P, "void f<(double)-[3ff0000000000000]>()"},
    {"_Z1fILDnEEvv", P, "void f<decltype(nullptr)>()"},
    {"_Z1fIL_Z1gvEEvv", P, "void f<g()>()"},
    {"_Z1fILZ1gvEEvv", P, "void f<g()>()"},
    {"_Z1fIJidEEvDpT_", P, "void f<int, double>(int, double)"},
    {"_Z1fIJEEvDpT_", P, "void f<>()"},
    {"_Z1fIJidEEvDpPT_", P, "void f<int, double>(int*, double*)"},
    // Collapsing references to reference arguments.
    {"_Z1fIRiEvOT_", P, "void f<int&>(int&)"},
    {"_Z1fIOiEvRT_", P, "void f<int&&>(int&)"},
    {"_Z1fIOiEvOT_", P, "void f<int&&>(int&&)"},
    {"_Z1fIRiEvRT_", P, "void f<int&>(int&)"},
    {"_Z1fIiEvOT_", P, "void f<int>(int&&)"},
    // A parameter beyond the arguments, or with no template in scope.
    {"_ZN1AIiE1fIcEEvT0_", P, "(null)"},
    {"_Z1fT_", P, "(null)"},
};
INSTANTIATE_TEST_SUITE_P(Templates, DemangleTable, ::testing::ValuesIn(templates));

// Parameters are numbered from 1, so fp_ is {parm#1} and fp0_ is {parm#2}; scope level and
// qualifiers are read but not shown, so fL12p3_ is 3 + 2 = {parm#5}. An underscore after pp makes
// it prefix, otherwise it is postfix. After cv T, an underscore opens a list closed by E; without
// it one operand follows. A '>' gets extra parentheses so that it can't be taken for a closing
// template bracket. sZ and sP print the number of pack elements, not the pack. The digit in v0 and
// v1 is the operand count; the v2 row must fail.
const demangle_case expressions[] = {
    {"_Z1fIiEDTcl1gfp_EET_", P, "decltype (g({parm#1})) f<int>(int)"},
    {"_Z1fIiEvDTplfp_fp0_E", P, "void f<int>(decltype ({parm#1}+{parm#2}))"},
    {"_Z1fIiEvDTstT_E", P, "void f<int>(decltype (sizeof (int)))"},
    {"_Z1fIiEvDTszfp_E", P, "void f<int>(decltype (sizeof {parm#1}))"},
    {"_Z1fIJiiEEvDTsZT_E", P, "void f<int, int>(decltype (2))"},
    {"_Z1fIJicEEvDTsPDpT_EE", P, "void f<int, char>(decltype (2))"},
    {"_Z1fIiEDTsPT_EEv", P, "decltype (1) f<int>()"},
    {"_Z1fIiEDTcvT_Li1EEv", P, "decltype ((int)(1)) f<int>()"},
    {"_Z1fIiEDTcvT__Li1ELi2EEEv", P, "decltype ((int)(1, 2)) f<int>()"},
    {"_Z1fIiEDTppfp_Ev", P, "decltype ({parm#1}++) f<int>()"},
    {"_Z1fIiEDTpp_fp_Ev", P, "decltype (++{parm#1}) f<int>()"},
    {"_Z1fIiEDTgtfp_fp_Ev", P, "decltype (({parm#1}>{parm#1})) f<int>()"},
    {"_Z1fIiEDTixfp_Li0EEv", P, "decltype ({parm#1}[0]) f<int>()"},
    {"_Z1fIiEDTqufp_fp_fp_Ev", P, "decltype ({parm#1}?{parm#1} : {parm#1}) f<int>()"},
    {"_Z1fIiEDTnw_T_EEv", P, "decltype (new int) f<int>()"},
    {"_Z1fIiEDTnwfp__T_piLi1EEEv", P, "decltype (new ({parm#1}) int(1)) f<int>()"},
    {"_Z1fIiEDTnw_T_piEEv", P, "decltype (new int()) f<int>()"},
    {"_Z1fIiEDTnw_T_ilLi1EEEv", P, "decltype (new int{1}) f<int>()"},
    {"_Z1fIiEDTdtfp_1xEv", P, "decltype ({parm#1}.x) f<int>()"},
    {"_Z1fIiEDTptfp_1xEv", P, "decltype ({parm#1}->x) f<int>()"},
    {"_Z1fIiEDTscT_fp_Ev", P, "decltype (static_cast<int>({parm#1})) f<int>()"},
    {"_Z1fIiEDTdcT_fp_Ev", P, "decltype (dynamic_cast<int>({parm#1})) f<int>()"},
    {"_Z1fIiEDTsrT_1xEv", P, "decltype (int::x) f<int>()"},
    {"_Z1fIiEDTsr1A1xEv", P, "decltype (A::x) f<int>()"},
    {"_Z1fIiEDTsr1AIiE1xIcEEv", P, "decltype (A<int>::x<char>) f<int>()"},
    {"_Z1fIiEDTtlT_Li1ELi2EEEv", P, "decltype (int{1, 2}) f<int>()"},
    {"_Z1fIiEDTilLi1EEEv", P, "decltype ({1}) f<int>()"},
    {"_Z1fIJiEEDTflplfp_Ev", P, "decltype ((...+{parm#1})) f<int>()"},
    {"_Z1fIJiEEDTfrplfp_Ev", P, "decltype (({parm#1}+...)) f<int>()"},
    {"_Z1fIJiEEDTfLplfp_Li0EEv", P, "decltype (({parm#1}+...+(0))) f<int>()"},
    {"_Z1fIiEDTtrEv", P, "decltype (throw) f<int>()"},
    {"_Z1fIiEDTtwfp_Ev", P, "decltype (throw {parm#1}) f<int>()"},
    {"_Z1fIiEDTu3fooT_EEv", P, "decltype (foo(int)) f<int>()"},
    {"_Z1fIiEDTadsr1A1fEv", P, "decltype (&A::f) f<int>()"},
    {"_Z1fIXadL_ZN1A1fEvEEEvv", P, "void f<&A::f>()"},
    {"_Z1fIXadL_Z1gvEEEvv", P, "void f<&(g())>()"},
    {"_Z1fIiEDTdi1xLi1EEv", P, "decltype (.x=(1)) f<int>()"},
    {"_Z1fIiEDTdxLi0ELi1EEv", P, "decltype ([0]=(1)) f<int>()"},
    {"_Z1fIiEDTdXLi0ELi2ELi1EEv", P, "decltype ([0 ... 2]=(1)) f<int>()"},
    {"_Z1fIiEDTdi1xdi1yLi1EEv", P, "decltype (.x.y=(1)) f<int>()"},
    {"_Z1fIiEDTgsdl1pEv", P, "decltype (::delete p) f<int>()"},
    {"_Z1fIiEDTntfp_Ev", P, "decltype (!{parm#1}) f<int>()"},
    {"_Z1fIiEDTfpTEv", P, "decltype (this) f<int>()"},
    {"_ZN1A1fIiEEvDTdtdefpT1xE", P, "void A::f<int>(decltype ((*this).x))"},
    {"_Z1fIiEDTv01xEv", P, "decltype (operator x) f<int>()"},
    {"_Z1fIiEDTv11xfp_Ev", P, "decltype (operator x{parm#1}) f<int>()"},
    {"_Z1fIiEDTv21xfp_fp_Ev", P, "(null)"},
    {"_Z1fIiEDTzzfp_Ev", P, "(null)"},
    {"_Z1fIiEDTspfp_Ev", P, "decltype ({parm#1}...) f<int>()"},
    // Operands of alignof, typeid and noexcept: a type after at and ti,
    // and always in parentheses except after az.
    {"_Z1fIiEDTatT_Ev", P, "decltype (alignof (int)) f<int>()"},
    {"_Z1fIiEDTazfp_Ev", P, "decltype (alignof {parm#1}) f<int>()"},
    {"_Z1fIiEDTtiT_Ev", P, "decltype (typeid (int)) f<int>()"},
    {"_Z1fIiEDTtefp_Ev", P, "decltype (typeid ({parm#1})) f<int>()"},
    {"_Z1fIiEDTnxfp_Ev", P, "decltype (noexcept ({parm#1})) f<int>()"},
    {"_Z1fIiEDTtiPKT_Ev", P, "decltype (typeid (int const*)) f<int>()"},
    // Parameters of outer prototype scopes and cv-qualified parameters.
    {"_Z1fIiEDTfL0p_Ev", P, "decltype ({parm#1}) f<int>()"},
    {"_Z1fIiEDTfL12p3_Ev", P, "decltype ({parm#5}) f<int>()"},
    {"_Z1fIiEDTfpV_Ev", P, "decltype ({parm#1}) f<int>()"},
    {"_Z1fIiEDTfprK2_Ev", P, "decltype ({parm#4}) f<int>()"},
    {"_Z1fIiEDTplfpK_fL0pVK0_Ev", P, "decltype ({parm#1}+{parm#2}) f<int>()"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, DemangleTable, ::testing::ValuesIn(expressions));

}  // namespace
