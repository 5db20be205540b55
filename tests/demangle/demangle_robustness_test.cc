// Malformed names, limits and hostile input: every failure is a null
// result, never a crash, an overread (the sanitizer build checks) or a
// runaway.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "demangle/demangle-test-util.h"

namespace {

class DemangleMalformed : public ::testing::TestWithParam<const char *> {};

TEST_P(DemangleMalformed, GivesNull) {
  EXPECT_EQ(demangled(GetParam(), BACKTRACE_OPTIONS), "(null)");
  EXPECT_EQ(demangled(GetParam(), DEMANGLE_WITH_PARAMS | DEMANGLE_JAVA_STYLE), "(null)");
}

const char *const malformed[] = {
    "", "_", "_Z", "Z1fv", "foo", "_Z1", "_Z3ab", "_Z0v", "_Zn1av", "_ZN", "_ZNE", "_ZN3foo",
    "_Z1fPFvv", "_Z1fPFv", "_Z1fIiEvT", "_Z1fILiEEvv", "_Z1fILi5", "_Z1fA", "_Z1fA3_",
    "_Z1fM1A", "_Z1fDv", "_Z1fDz", "_Z1fU", "_Z1fu", "_Z1fS_", "_Z1fPiS0_", "_Z1fSt",
    "_Z1fSq", "_Z1fPiSZZZZZZZZZZZZ_", "_Z99999999999fv", "_Z2147483648av",
    "_ZN1AUt2147483647_E", "_Z1fIiEvT2147483647_", "_ZZ1fvE", "_ZZ1fvEd1x",
    "_ZZ1fvE1x_n1", "_ZZ1fvE1x__n1_", "_ZGr9_ab", "_ZGr1_", "_ZGr4_a$", "_ZGr4_a$xb",
    "_ZGrn4_abc", "_ZT", "_ZG", "_ZGT", "_ZTC1A", "_ZTC1An1_1B", "_ZTh", "_ZTv0_", "_ZTc",
    "_GLOBAL__I_", "_GLOBAL__X_foo", "_GLOBAL_", "_Z1fDTE", "_Z1fDTfpE", "_Z1fIXE",
    "_Z1fIiEDTcl", "_Z1fIiEDTnw_T_", "_Z1fIiEDTnw_T_X", "_Z1fIiEDTqu", "_Z1fIiEDTquLi1E",
    "_Z1fIiEDTsr", "_Z1fIiEDTsrE", "_Z1fIiEDTfpn1_E", "_Z1fIiEDTLi1EE", 
    "_ZNI1AEv", "_ZNM1AEv", "_ZN1AUx_E", "_ZN1AUl", "_ZN1AUlvE", "_Z1fB",
    "_Z1fB0", "_ZL", "_ZL1", "_Z1fDF", "_Z1fIiEDTv31xfp_fp_fp_Ev",
    "_Z1fIiEDTfL_Ev", "_Z1fIiEDTfL0_Ev", "_Z1fIiEDTfLn1p_Ev", "_Z1fIiEDTfL0pKK_Ev",
    "_Z1fIiEDTfL0p", "_Z1fIiEDTfpKV_Ev", "_Z1fIiEDTfL2147483647p_Ev", "_Z1fIiEDTtiE",
    "_Z1fIiEDTatE", "_ZGR1xZZZZZZZZZZZZ_", "_ZGR1x_ZZ", "_ZGR",
};
INSTANTIATE_TEST_SUITE_P(Table, DemangleMalformed, ::testing::ValuesIn(malformed));

TEST(DemangleRobustness, NullAndMissingCallbackFail) {
  EXPECT_EQ(demangle_symbol(nullptr, BACKTRACE_OPTIONS), nullptr);
  EXPECT_EQ(demangle_with_callback(nullptr, 1, [](const char *, size_t, void *) {}, nullptr), 0);
  EXPECT_EQ(demangle_with_callback("_Z1fv", 1, nullptr, nullptr), 0);
  EXPECT_EQ(demangle_symbol_with_callback("_Z1fv", 1, nullptr, nullptr), 0);
}

// Substitution numbers: S_ is the first entry, S0_ the second.
TEST(DemangleRobustness, SubstitutionMustAlreadyExist) {
  EXPECT_EQ(demangled("_Z1fPiS0_", 1), "(null)");
  EXPECT_EQ(demangled("_Z1fPiS_", 1), "f(int*, int*)");
  EXPECT_EQ(demangled("_Z1fPiPS_S0_", 1), "f(int*, int**, int**)");
  EXPECT_EQ(demangled("_Z1fPiPS_S1_", 1), "(null)");
}

// A 1-based number printed from the largest compact number does not
// overflow.
TEST(DemangleRobustness, LargestNumbersPrintWithoutOverflow) {
  EXPECT_EQ(demangled("_ZN1AUt2147483646_E", 1), "A::{unnamed type#2147483648}");
  EXPECT_EQ(demangled("_ZZ1fvENKUlvE2147483646_clEv", 1),
            "f()::{lambda()#2147483648}::operator()() const");
  EXPECT_EQ(demangled("_ZZ1fvEd2147483646_1x", 1), "f()::{default arg#2147483648}::x");
  EXPECT_EQ(demangled("_Z1fIiEDTfp2147483645_Ev", 1), "decltype ({parm#2147483647}) f<int>()");
  EXPECT_EQ(demangled("_Z1fIiEDTfp2147483646_Ev", 1), "(null)");
}

// A Java resource longer than the text is refused without reading past it.
TEST(DemangleRobustness, JavaResourceStaysInsideTheText) {
  EXPECT_EQ(demangled("_ZGr4_abc", 1), "java resource abc");
  EXPECT_EQ(demangled("_ZGr5_abc", 1), "(null)");
  EXPECT_EQ(demangled("_ZGr2147483647_abc", 1), "(null)");
}

// Nesting: a deep chain of pointers prints up to the depth limit.
TEST(DemangleRobustness, PrintDepthIsLimited) {
  std::string shallow = "_Z1f" + std::string(1000, 'P') + "i";
  EXPECT_EQ(demangled(shallow, 1), "f(int" + std::string(1000, '*') + ")");
  std::string deep = "_Z1f" + std::string(1100, 'P') + "i";
  EXPECT_EQ(demangled(deep, 1 | DEMANGLE_NO_LIMITS), "(null)");
  // Far beyond any printable depth, with the limits lifted: still no crash.
  std::string very_deep = "_Z1f" + std::string(200000, 'P') + "i";
  EXPECT_EQ(demangled(very_deep, 1 | DEMANGLE_NO_LIMITS), "(null)");
  std::string nested_templates = "_Z1f";
  for (int i = 0; i < 20000; ++i) nested_templates += "1AI";
  nested_templates += "i" + std::string(20000, 'E');
  EXPECT_EQ(demangled(nested_templates, 1 | DEMANGLE_NO_LIMITS), "(null)");
}

// Long names with the limits lifted keep their working arrays off the
// stack.
TEST(DemangleRobustness, VeryLongNamesWithoutLimits) {
  std::string long_identifier(300000, 'x');
  std::string name = "_Z" + std::to_string(long_identifier.size()) + long_identifier + "v";
  EXPECT_EQ(demangled(name, 1 | DEMANGLE_NO_LIMITS), long_identifier + "()");
  EXPECT_EQ(demangled(name, 1), "(null)");
  std::string many_params = "_Z1fPi";
  for (int i = 0; i < 50000; ++i) many_params += "PS_";
  char *text = demangle_symbol(many_params.c_str(), 1 | DEMANGLE_NO_LIMITS);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text).substr(0, 20), "f(int*, int**, int**");
  free(text);
}

// Substitutions that name a type holding the previous one twice double
// the text with every step; such a name fails instead of printing for
// ever.
TEST(DemangleRobustness, ExponentialExpansionFails) {
  auto seq = [](int index) {
    if (index == 0) return std::string("S_");
    const char *digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (int n = index - 1;; n /= 36) {
      text.insert(text.begin(), digits[n % 36]);
      if (n < 36) break;
    }
    return "S" + text + "_";
  };
  std::string name = "_Z1f1A";
  int previous = 0;
  for (int k = 0; k < 40; ++k) {
    name += "1BI" + seq(previous) + seq(previous) + "E";
    previous = 2 * k + 2;
  }
  ASSERT_LT(name.size(), 1024u);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(demangled(name, 1), "(null)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // A few doublings are fine.
  EXPECT_EQ(demangled("_Z1f1A1BIS_S_E1BIS1_S1_E", 1),
            "f(A, B<A, A>, B<B<A, A>, B<A, A> >)");
}

// A conversion operator's arguments are read twice when they turn out not
// to be its own; nesting such operators doubles the parse at every level,
// so the parse has a budget and such a name fails instead of running on.
TEST(DemangleRobustness, NestedConversionArgumentsFail) {
  std::string name = "_ZN1A";
  for (int i = 0; i < 60; ++i) name += "cvT_I";
  name += "i" + std::string(60, 'E') + "Ev";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(demangled(name, 1), "(null)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(demangled("_ZN1AcvT_IiEEv", 1), "A::operator int<int>()");
}

// A template argument that names its own template's parameter prints
// inside itself without end: here through a conversion operator in the
// argument, which brings the template's arguments back into scope, and
// through a reference that collapses with the argument.  Such names fail,
// and quickly; the same argument naming another parameter prints.
TEST(DemangleRobustness, ArgumentThatNamesItselfFails) {
  const char *const self_referring[] = {
      "_Z1fIXadsr1AcvT_EEvv",      // f<&A::operator T>, T its own argument
      "_Z1fIXadsr1AcvRT_EEvv",     // the same through T&
      "_Z1fIRDTadsr1AcvRT_EEvv",   // f<decltype(&A::operator T&)&>
      "_Z1fIiXadsr1AcvT0_EEvv",    // the second argument naming itself
  };
  for (const char *name : self_referring) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(demangled(name, 1), "(null)") << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
  }
  EXPECT_EQ(demangled("_Z1fIiXadsr1AcvT_EEvv", 1), "void f<int, &A::operator int>()");
}

// An empty argument pack prints nothing, and its ", " goes with it.
TEST(DemangleRobustness, EmptyPackTakesItsSeparatorBack) {
  EXPECT_EQ(demangled("_Z1fI1AIiEJEEvv", 1), "void f<A<int> >()");
  EXPECT_EQ(demangled("_Z1fIJEiEvv", 1), "void f<int>()");
  EXPECT_EQ(demangled("_Z1fIiJEEvv", 1), "void f<int>()");
  EXPECT_EQ(demangled("_Z1fIiJEcEvv", 1), "void f<int, char>()");
  EXPECT_EQ(demangled("_Z1fIJEJEEvv", 1), "void f<>()");
  EXPECT_EQ(demangled("_Z1fIJEiEvDpT_", 1), "void f<int>()");
  // Around the point where the buffer is flushed before the separator.
  for (int length : {245, 246, 247, 248, 500}) {
    std::string id(length, 'a');
    std::string name = "_Z1fI" + std::to_string(length) + id + "JEEvv";
    EXPECT_EQ(demangled(name, 1), "void f<" + id + ">()") << length;
  }
}

struct pieces {
  std::string text;
  std::vector<size_t> lengths;
  bool terminated = true;
};

void collect_piece(const char *text, size_t length, void *opaque) {
  pieces *out = static_cast<pieces *>(opaque);
  out->text.append(text, length);
  out->lengths.push_back(length);
  if (text[length] != '\0') out->terminated = false;
}

TEST(DemangleRobustness, CallbackReceivesPiecesOf255) {
  std::string id(600, 'q');
  std::string name = "_Z600" + id;
  pieces out;
  EXPECT_EQ(demangle_with_callback(name.c_str(), 0, collect_piece, &out), 1);
  EXPECT_EQ(out.text, id);
  EXPECT_EQ(out.lengths, (std::vector<size_t>{255, 255, 90}));
  EXPECT_TRUE(out.terminated);
  pieces failed;
  EXPECT_EQ(demangle_with_callback("_Z1fIiEvT0_", 1, collect_piece, &failed), 0);
}

}  // namespace
