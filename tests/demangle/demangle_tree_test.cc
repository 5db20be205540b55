// The tree interfaces: constructor and destructor kinds, node makers and
// fillers, parsing into a caller's arrays, and printing a tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demangle/demangle-test-util.h"
#include "demangle/demangle-tree.h"

namespace {

// The digit after C is the constructor's result as it stands, so C4 gives 4. Destructor results
// are shifted for the low digits: D0, D1 and D2 give 1, 2 and 3, while D4 and D5 give 4 and 5, and
// D3 is no kind at all. Zero covers every other outcome: a name of the opposite sort, a plain
// function, text that is not mangled, or null.
TEST(DemangleTree, ConstructorAndDestructorKinds) {
  EXPECT_EQ(demangle_ctor_kind("_ZN1AC1Ev"), 1);
  EXPECT_EQ(demangle_ctor_kind("_ZN1AC2Ev"), 2);
  EXPECT_EQ(demangle_ctor_kind("_ZN1AIiEC4Ev"), 4);
  EXPECT_EQ(demangle_ctor_kind("_ZNK1AC5Ev"), 5);
  EXPECT_EQ(demangle_ctor_kind("_ZZ1fvEN1AC1Ev"), 1);
  EXPECT_EQ(demangle_ctor_kind("_ZN1AD0Ev"), 0);
  EXPECT_EQ(demangle_ctor_kind("_ZN1A1fEv"), 0);
  EXPECT_EQ(demangle_ctor_kind("foo"), 0);
  EXPECT_EQ(demangle_ctor_kind(nullptr), 0);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AD0Ev"), 1);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AD1Ev"), 2);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AD2Ev"), 3);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AD4Ev"), 4);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AD5Ev"), 5);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AC1Ev"), 0);
  EXPECT_EQ(demangle_dtor_kind("_ZN1AD3Ev"), 0);
}

// A parser over arrays the test owns.
struct test_parser {
  // These vectors own the memory that state points into. A copied test_parser would have a state
  // that still pointed at the vectors of the one it was copied from.
  std::vector<demangle_node> nodes;
  std::vector<demangle_node *> subs;
  demangle_parser state;

  // A capacity of zero means one substitution per character of text and two nodes per character.
  // Any other value replaces the text length in both sizes, so 2 gives four nodes and two
  // substitutions. The vectors are resized before their data pointers are taken, since a later
  // resize could move the storage.
  test_parser(const std::string &text, int options, size_t capacity = 0) {
    size_t length = capacity ? capacity : text.size();
    nodes.resize(2 * length);
    subs.resize(length);
    demangle_init_parser(text.c_str(), options, text.size(), &state);
    state.nodes = nodes.data();
    state.node_capacity = static_cast<int>(nodes.size());
    state.subs = subs.data();
    state.sub_capacity = static_cast<int>(subs.size());
  }
};

// Gathers the printed pieces into one string. When the printer reports failure, whatever it had
// already delivered is dropped and "(failed)" is returned instead.
std::string print(demangle_node *root, int options) {
  std::string text;
  auto append = [](const char *piece, size_t length, void *opaque) {
    static_cast<std::string *>(opaque)->append(piece, length);
  };
  if (!demangle_print_tree(options, root, append, &text)) return "(failed)";
  return text;
}

TEST(DemangleTree, MakeNodeChecksKindAndOperands) {
  std::string text = "xxxxxxxx";
  test_parser p(text, 0);
  demangle_node *a = demangle_make_node(&p.state, DN_POINTER, nullptr, nullptr);
  EXPECT_EQ(a, nullptr);  // a pointer needs its operand
  demangle_node name;
  ASSERT_EQ(demangle_fill_name(&name, "a", 1), 1);
  EXPECT_EQ(demangle_make_node(&p.state, DN_NAME, &name, nullptr), nullptr);
  EXPECT_EQ(demangle_make_node(&p.state, DN_KIND_COUNT, &name, &name), nullptr);
  EXPECT_EQ(demangle_make_node(&p.state, -1, &name, &name), nullptr);
  // These kinds are refused even though both operands are given, so the refusal comes from the
  // kind and not from a missing child.
  for (int leaf : {DN_TEMPLATE_PARAM, DN_FUNCTION_PARAM, DN_CTOR, DN_DTOR, DN_SUB_TEXT,
                   DN_BUILTIN_TYPE, DN_FIXED_TYPE, DN_OPERATOR, DN_VENDOR_OPERATOR,
                   DN_CHARACTER, DN_NUMBER, DN_LAMBDA, DN_DEFAULT_ARG, DN_UNNAMED_TYPE})
    EXPECT_EQ(demangle_make_node(&p.state, leaf, &name, &name), nullptr) << leaf;
  EXPECT_EQ(demangle_make_node(&p.state, DN_QUAL_NAME, &name, nullptr), nullptr);
  EXPECT_EQ(demangle_make_node(&p.state, DN_ARRAY_TYPE, &name, nullptr), nullptr);
  // The left operand of an array type may be absent but the right one may not: the call above,
  // with the operands the other way round, gives null.
  EXPECT_NE(demangle_make_node(&p.state, DN_ARRAY_TYPE, nullptr, &name), nullptr);
  EXPECT_NE(demangle_make_node(&p.state, DN_CONST, nullptr, nullptr), nullptr);
  EXPECT_NE(demangle_make_node(&p.state, DN_FUNCTION_TYPE, nullptr, nullptr), nullptr);
  EXPECT_NE(demangle_make_node(&p.state, DN_TEMPLATE_ARGLIST, nullptr, nullptr), nullptr);
  // The kinds appended last: a type parameter declaration holds nothing,
  // a value's holds its type.
  EXPECT_NE(demangle_make_node(&p.state, DN_TYPE_PARAM_DECL, nullptr, nullptr), nullptr);
  EXPECT_EQ(demangle_make_node(&p.state, DN_NON_TYPE_PARAM_DECL, nullptr, nullptr), nullptr);
  demangle_node *qual = demangle_make_node(&p.state, DN_QUAL_NAME, &name, &name);
  ASSERT_NE(qual, nullptr);
  EXPECT_EQ(print(qual, 0), "a::a");
  // The array holds 2 x 8 nodes; five are used.
  while (demangle_make_node(&p.state, DN_POINTER, &name, nullptr)) {
  }
  // The loop ends at the first null from the maker. The count then equals the capacity of 16, so
  // the last slot was handed out and the failing call did not push the count past the end.
  EXPECT_EQ(p.state.node_count, p.state.node_capacity);
}

// The fillers write into a node the caller owns and return 1, or return 0 for a null node, a null
// operand, a length below one or a kind out of range. Constructor kinds 0 and 6 lie on either side
// of the accepted range.
TEST(DemangleTree, FillFunctionsRejectBadArguments) {
  demangle_node node;
  demangle_node name;
  ASSERT_EQ(demangle_fill_name(&name, "A", 1), 1);
  EXPECT_EQ(demangle_fill_name(nullptr, "A", 1), 0);
  EXPECT_EQ(demangle_fill_name(&node, nullptr, 1), 0);
  EXPECT_EQ(demangle_fill_name(&node, "A", 0), 0);
  EXPECT_EQ(demangle_fill_name(&node, "A", -1), 0);
  EXPECT_EQ(demangle_fill_ctor(&node, 0, &name), 0);
  EXPECT_EQ(demangle_fill_ctor(&node, 6, &name), 0);
  EXPECT_EQ(demangle_fill_ctor(&node, 1, nullptr), 0);
  EXPECT_EQ(demangle_fill_ctor(nullptr, 1, &name), 0);
  EXPECT_EQ(demangle_fill_dtor(&node, 0, &name), 0);
  ASSERT_EQ(demangle_fill_dtor(&node, 5, &name), 1);
  EXPECT_EQ(print(&node, 0), "~A");
  EXPECT_EQ(demangle_fill_extended_operator(&node, -1, &name), 0);
  EXPECT_EQ(demangle_fill_extended_operator(&node, 1, nullptr), 0);
  ASSERT_EQ(demangle_fill_extended_operator(&node, 1, &name), 1);
  EXPECT_EQ(print(&node, 0), "operator A");
  // The kind does not show in the text: a constructor prints as the bare name and a destructor as
  // the name after a tilde, whatever the number.
  ASSERT_EQ(demangle_fill_ctor(&node, 3, &name), 1);
  EXPECT_EQ(print(&node, 0), "A");
}

TEST(DemangleTree, NodesThatCannotStandAloneFailToPrint) {
  demangle_node name;
  ASSERT_EQ(demangle_fill_name(&name, "x", 1), 1);
  std::string text = "xxxxxxxx";
  test_parser p(text, 0);
  // Making such a node succeeds, because both operands are there. The refusal comes from the
  // printer, which meets the node as the root and not below the expression it belongs to.
  for (int kind : {DN_CAST, DN_BINARY_ARGS, DN_TRINARY_ARG1, DN_TRINARY_ARG2}) {
    demangle_node *node = demangle_make_node(&p.state, kind, &name, &name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(print(node, 0), "(failed)") << kind;
  }
  EXPECT_EQ(print(nullptr, 0), "(failed)");
}

// A node whose kind is no row of the kinds table, as a caller filling a
// node by hand may make one, fails to print, alone and as an operand.
TEST(DemangleTree, KindOutsideTheTableFailsToPrint) {
  demangle_node name;
  ASSERT_EQ(demangle_fill_name(&name, "x", 1), 1);
  // The unchanged node prints, which pins the failures below on the kind alone.
  EXPECT_EQ(print(&name, 0), "x");
  for (int kind : {DN_KIND_COUNT, DN_KIND_COUNT + 7, -1}) {
    demangle_node stray = name;
    stray.kind = static_cast<demangle_kind>(kind);
    EXPECT_EQ(print(&stray, 0), "(failed)") << kind;
    std::string text = "xxxxxxxx";
    test_parser p(text, 0);
    // The maker accepts the stray operand, as it looks at the kind being made and at whether the
    // operand is present. The bad kind comes to light when printing reaches it.
    demangle_node *pointer = demangle_make_node(&p.state, DN_POINTER, &stray, nullptr);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(print(pointer, 0), "(failed)") << kind;
  }
}

// Each level is a function type whose return type is the next level in and whose parameter list is
// void. A depth of 2 gives "FFvvEvE": the inner "FvvE" sits between the outer F and its "vE". The
// deepest accepted level is 2049, and lifting the limits lets 2050 through.
TEST(DemangleTree, FunctionTypeNestingIsLimited) {
  auto nested = [](int depth) {
    return std::string(depth, 'F') + "v" + [depth] {
      std::string tail;
      for (int i = 0; i < depth; ++i) tail += "vE";
      return tail;
    }();
  };
  std::string ok = nested(2049);
  test_parser p1(ok, 0);
  EXPECT_NE(demangle_parse_type(&p1.state), nullptr);
  std::string too_deep = nested(2050);
  test_parser p2(too_deep, 0);
  EXPECT_EQ(demangle_parse_type(&p2.state), nullptr);
  test_parser p3(too_deep, DEMANGLE_NO_LIMITS);
  EXPECT_NE(demangle_parse_type(&p3.state), nullptr);
}

TEST(DemangleTree, ParserWithoutArraysFails) {
  std::string text = "_Z1fv";
  demangle_parser state;
  // Initialising gives the parser no arrays. test_parser attaches them afterwards, and this test
  // leaves that step out, so the parse has to return null.
  demangle_init_parser(text.c_str(), 1, text.size(), &state);
  EXPECT_EQ(demangle_parse_mangled_name(&state, true), nullptr);
}

TEST(DemangleTree, SubstitutionTableFullFailsTheParse) {
  // Each pointer type is a substitution candidate: the table holds two.
  std::string text = "PPPi";
  // A capacity of 2 also leaves four nodes, enough for three pointers and the int, so the
  // substitution table is what runs out, at the third pointer.
  test_parser p(text, 0, 2);
  p.state.sub_capacity = 2;
  EXPECT_EQ(demangle_parse_type(&p.state), nullptr);
  test_parser q(text, 0);
  EXPECT_NE(demangle_parse_type(&q.state), nullptr);
  // The three pointers are entered and the builtin int is not.
  EXPECT_EQ(q.state.sub_count, 3);
}

// Printing a tree leaves it as it was.  A template met again through a
// substitution prints from the text it printed the first time; a second
// print of the tree must not see the first print's texts.
TEST(DemangleTree, TreePrintsTheSameTwice) {
  // In the first case T is int&, and T&& collapses to int&. In the second, S_ is A, S0_ is B, S1_
  // is B<char> and S2_ is A<B<char> >, so the last two parameters repeat types already printed
  // inside the first.
  const struct {
    const char *mangled;
    const char *printed;
  } cases[] = {
      {"_Z1fIRiEvOT_", "void f<int&>(int&)"},
      {"_Z1fN1AIN1BIcEEEES2_S1_", "f(A<B<char> >, A<B<char> >, B<char>)"},
  };
  for (const auto &c : cases) {
    std::string text = c.mangled;
    test_parser p(text, 1);
    demangle_node *root = demangle_parse_mangled_name(&p.state, true);
    ASSERT_NE(root, nullptr) << c.mangled;
    EXPECT_EQ(print(root, 1), c.printed);
    EXPECT_EQ(print(root, 1), c.printed);
  }
}

TEST(DemangleTree, PrintToBufferStartsAtTheEstimate) {
  std::string text = "_ZN3foo3barEv";
  test_parser p(text, 1);
  demangle_node *root = demangle_parse_mangled_name(&p.state, true);
  ASSERT_NE(root, nullptr);
  size_t size = 0;
  // The reported size is that of the allocation, not of the text: an estimate of 100 is rounded up
  // to 128. With no estimate, the ten characters and their terminator fit in 16. The caller owns
  // the buffer and releases it with free.
  char *out = demangle_print_to_buffer(1, root, 100, &size);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "foo::bar()");
  EXPECT_EQ(size, 128u);
  free(out);
  out = demangle_print_to_buffer(1, root, 0, &size);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "foo::bar()");
  EXPECT_EQ(size, 16u);
  free(out);
}

}  // namespace
