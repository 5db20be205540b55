// A small C++20 program whose function names carry lambdas as clang
// mangles them: lambdas with an explicit template parameter list, which
// declare their parameters in the signature (a type 'Ty', a value
// 'Tn <type>', a template 'Tt ... E', a pack 'Tp'), mixed with 'auto'
// parameters, and a generic lambda handed back to the function template
// that made it, whose names repeat a reference to a template parameter
// in templates nested one in another.  It is not built: its names,
// listed by
//   clang++-14 -std=c++20 -stdlib=libc++ -O0 -c lambda-program.cc
//   llvm-nm-14 -j lambda-program.o | grep '^_Z'
// are the table lambda_program and the test SelfAppliedLambdaNests in
// demangle_real_code_test.cc, each with the text worked out by hand from
// this source.
#include <array>
#include <cstddef>

namespace lp {

template <class T> struct Box {
  T value;
};

inline auto by_type() { return []<class T>(T t) { return t; }; }
inline auto by_value() { return []<std::size_t N>(const std::array<int, N> &a) { return N; }; }
inline auto by_template() { return []<template <class> class C>(C<int> c) { return c.value; }; }
inline auto types() { return []<class... T>(T... t) { return sizeof...(T); }; }
inline auto templates() {
  return []<template <class> class... C>(C<int>... c) { return sizeof...(C); };
}
inline auto values() { return []<int... N>() { return (N + ... + 0); }; }
inline auto with_auto() { return []<class T>(T t, auto u) { return t + u; }; }
inline auto typed_value() { return []<class T, T V>(T t) { return t + V; }; }

template <class X> auto capture(X x) {
  return [x]<class T>(T t) { return x + t; };
}

// Applied to its own result, the function template's parameter type T&&
// reappears in each lambda's signature and in each enclosing call.
template <class T> auto again(T &&) { return [](auto &&) {}; }

}  // namespace lp

int main() {
  using namespace lp;
  int total = by_type()(1) + by_template()(Box<int>{2});
  total += static_cast<int>(by_value()(std::array<int, 3>{}));
  total += static_cast<int>(types()(1, 'c'));
  total += static_cast<int>(templates()(Box<int>{1}, Box<int>{2}));
  total += values().operator()<1, 2>();
  total += static_cast<int>(with_auto()(1, 2L));
  total += static_cast<int>(typed_value().operator()<long, 5L>(3L));
  total += static_cast<int>(capture(1.5)(2));
  auto first = again(1);
  auto second = again(first);
  auto third = again(second);
  auto fourth = again(third);
  fourth(0);
  return total;
}
