// The option bits: what each changes in parsing and printing, and that the
// unnamed bits change nothing.
#include <gtest/gtest.h>

#include <string>

#include "demangle/demangle-test-util.h"

namespace {

// Parsing stops after the name when parameters are off, so these checks cover what is read as well
// as what is printed. A change that parses the whole string first and trims the output later would
// break the rows with trailing text.
TEST(DemangleOptions, WithoutParametersOnlyTheNameIsPrinted) {
  EXPECT_EQ(demangled("_ZN3foo3barEv", 0), "foo::bar");
  EXPECT_EQ(demangled("_ZN3foo3barEv", DEMANGLE_WITH_PARAMS), "foo::bar()");
  // The rest of the text is not even read.
  EXPECT_EQ(demangled("_ZN3foo3barE!garbage", 0), "foo::bar");
  // With parameters on, the text after the name must form a complete type list, and '!' starts no
  // type.
  EXPECT_EQ(demangled("_ZN3foo3barE!garbage", DEMANGLE_WITH_PARAMS), "(null)");
  // The this-qualifiers go with the parameters, also on a local entity.
  EXPECT_EQ(demangled("_ZNK3foo3barEv", 0), "foo::bar");
  EXPECT_EQ(demangled("_ZNKR3foo3barEv", 0), "foo::bar");
  // Options 0 drops the parameters of the entity being named, but the enclosing function f() keeps
  // its own, since they are part of the scope.
  EXPECT_EQ(demangled("_ZZ1fvENK1B1gEv", 0), "f()::B::g");
  EXPECT_EQ(demangled("_ZZ1fvENK1B1gEv", DEMANGLE_WITH_PARAMS), "f()::B::g() const");
  // Clone suffixes are read only with parameters.
  EXPECT_EQ(demangled("_Z1fv.cold", 0), "f");
}

TEST(DemangleOptions, UnnamedBitsChangeNothing) {
  const char *names[] = {"_ZN3foo3barEv", "_ZNSs4sizeEv", "_Z1fIiEvT_", "_ZTV3foo",
                         "_Z1fv.cold", "_ZN3foo3barE!"};
  // With the base 0x9 the two extra bits give 0x400b, the value of BACKTRACE_OPTIONS. The list
  // includes a name that fails with parameters on, so the bits may not turn a failure into a
  // success either.
  for (int base : {0, 0x1, 0x9}) {
    for (const char *name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(demangled(name, base | 0x2 | 0x4000), demangled(name, base));
    }
  }
}

TEST(DemangleOptions, FullStandardNames) {
  const int full = DEMANGLE_WITH_PARAMS | DEMANGLE_FULL_STD_NAMES;
  EXPECT_EQ(demangled("_ZNSs4sizeEv", DEMANGLE_WITH_PARAMS), "std::string::size()");
  EXPECT_EQ(demangled("_ZNSs4sizeEv", full),
            "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::size()");
  EXPECT_EQ(demangled("_Z1fSiSoSd", full),
            "f(std::basic_istream<char, std::char_traits<char> >, "
            "std::basic_ostream<char, std::char_traits<char> >, "
            "std::basic_iostream<char, std::char_traits<char> >)");
  // Abbreviations without a longer form are the same either way.
  EXPECT_EQ(demangled("_Z1fSaIcESb", full), "f(std::allocator<char>, std::basic_string)");
}

TEST(DemangleOptions, AcceptTypesReadsBareTypes) {
  // Without the option a string that lacks a mangled prefix is refused, even if it would be a
  // valid type.
  EXPECT_EQ(demangled("i", 0), "(null)");
  EXPECT_EQ(demangled("i", DEMANGLE_ACCEPT_TYPES), "int");
  EXPECT_EQ(demangled("PKc", DEMANGLE_ACCEPT_TYPES), "char const*");
  EXPECT_EQ(demangled("3foo", DEMANGLE_ACCEPT_TYPES), "foo");
  EXPECT_EQ(demangled("St6vectorIiSaIiEE", DEMANGLE_ACCEPT_TYPES),
            "std::vector<int, std::allocator<int> >");
  EXPECT_EQ(demangled("PFviE", DEMANGLE_ACCEPT_TYPES), "void (*)(int)");
  // Left-over text fails only when parameters are asked for.
  EXPECT_EQ(demangled("iX", DEMANGLE_ACCEPT_TYPES), "int");
  EXPECT_EQ(demangled("iX", DEMANGLE_ACCEPT_TYPES | DEMANGLE_WITH_PARAMS), "(null)");
  EXPECT_EQ(demangled("Q", DEMANGLE_ACCEPT_TYPES), "(null)");
  // A mangled name is still a mangled name.
  EXPECT_EQ(demangled("_Z1fv", DEMANGLE_ACCEPT_TYPES | DEMANGLE_WITH_PARAMS), "f()");
}

TEST(DemangleOptions, ReturnTypeLastOrOmitted) {
  const int params = DEMANGLE_WITH_PARAMS;
  EXPECT_EQ(demangled("_Z1fIiEvT_", params), "void f<int>(int)");
  EXPECT_EQ(demangled("_Z1fIiEvT_", params | DEMANGLE_OMIT_RETURN), "f<int>(int)");
  // The return type follows the closing parenthesis with no space between them.
  EXPECT_EQ(demangled("_Z1fIiEvT_", params | DEMANGLE_RETURN_LAST), "f<int>(int)void");
  // Only the outermost function type is affected.
  EXPECT_EQ(demangled("_Z1fIiEvPFivE", params | DEMANGLE_OMIT_RETURN), "f<int>(int (*)())");
  EXPECT_EQ(demangled("_Z1fIiEvPFivE", params | DEMANGLE_RETURN_LAST), "f<int>(int (*)())void");
  // A function returning a pointer to a function.
  EXPECT_EQ(demangled("_Z1fIiEPFivEv", params), "int (*f<int>())()");
  // A returned function pointer normally wraps around the name and parameters; moved to the end,
  // it is printed as a type of its own, int (*)().
  EXPECT_EQ(demangled("_Z1fIiEPFivEv", params | DEMANGLE_RETURN_LAST), "f<int>()int (*)()");
}

TEST(DemangleOptions, JavaStyle) {
  const int java = DEMANGLE_WITH_PARAMS | DEMANGLE_JAVA_STYLE;
  EXPECT_EQ(demangled("_ZN3foo3barEv", java), "foo.bar()");
  EXPECT_EQ(demangled("_ZN3foo$3barEv", java), "foo.bar()");
  EXPECT_EQ(demangled("_ZN3foo$3barEv", DEMANGLE_WITH_PARAMS), "(null)");
  EXPECT_EQ(demangled("_Z1fwxjcb", java), "f(char, long, unsigned, byte, boolean)");
  // The pointer is not shown in this style, and JArray of int becomes int[].
  EXPECT_EQ(demangled("_Z1fP6JArrayIiE", java), "f(int[])");
  // The digits after __U are hexadecimal: 41 is 'A'. The length 8 counts the undecoded characters
  // of a__U41_b.
  EXPECT_EQ(demangled("_ZN3foo8a__U41_bEv", java), "foo.aAb()");
  EXPECT_EQ(demangled("_ZN3foo8a__U41_bEv", DEMANGLE_WITH_PARAMS), "foo::a__U41_b()");
  // Codes above 255, and a "__U" without digits, are left as they are.
  EXPECT_EQ(demangled("_ZN3foo9a__U141_bEv", java), "foo.a__U141_b()");
  EXPECT_EQ(demangled("_ZN3foo5a__U_Ev", java), "foo.a__U_()");
}

TEST(DemangleOptions, JavaEntryPoints) {
  // The J announces a return type, here i, before the parameter list v. This entry point prints it
  // last without being given any options.
  char *text = demangle_java_symbol("_ZN4java4lang6String6lengthEJiv");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "java.lang.String.length()int");
  // The text is allocated for the caller, who has to free it before the pointer is reused.
  free(text);
  // S_ is java, S0_ is java.lang and S1_ is java.lang.String, used for both the result and the
  // parameter.
  text = demangle_java_symbol("_ZN4java4lang6String6concatEJPS1_PS1_");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "java.lang.String.concat(java.lang.String)java.lang.String");
  free(text);
  std::string collected;
  auto collect = [](const char *piece, size_t length, void *opaque) {
    // The piece is appended by its length, so the test doesn't depend on a terminating null or on
    // how many pieces arrive.
    static_cast<std::string *>(opaque)->append(piece, length);
  };
  EXPECT_EQ(demangle_java_with_callback("_ZN3foo3barEv", collect, &collected), 1);
  EXPECT_EQ(collected, "foo.bar()");
  EXPECT_EQ(demangle_java_symbol("not mangled"), nullptr);
}

TEST(DemangleOptions, NoLimitsLiftsTheLengthLimit) {
  // The prefix _Z takes 2 characters, the length 4 and the identifier 1019, together 1025, one
  // more than the 1024 accepted at the end of this test.
  std::string name = "_Z1019" + std::string(1019, 'a');
  ASSERT_EQ(name.size(), 1025u);
  EXPECT_EQ(demangled(name, DEMANGLE_WITH_PARAMS), "(null)");
  EXPECT_EQ(demangled(name, 0), "(null)");
  EXPECT_EQ(demangled(name, DEMANGLE_NO_LIMITS), std::string(1019, 'a'));
  std::string at_limit = "_Z1018" + std::string(1018, 'a');
  ASSERT_EQ(at_limit.size(), 1024u);
  EXPECT_EQ(demangled(at_limit, 0), std::string(1018, 'a'));
}

}  // namespace
