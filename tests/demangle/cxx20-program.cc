// A small C++20 program whose function names carry the expressions that
// today's compilers put in mangled names: decltype return types naming
// const parameters, typeid, noexcept, alignof, sizeof... of packs, and
// forwarding references to packs.  It is not built: its names, listed by
//   clang++-14 -std=c++20 -stdlib=libc++ -O0 -c cxx20-program.cc
//   llvm-nm-14 -j cxx20-program.o | grep '^_Z'
// are the table cxx20_program in demangle_real_code_test.cc, each with the
// text worked out by hand from this source.
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace demo {

struct Widget {
  int size() const noexcept { return 1; }
  double weight() const { return 2.0; }
};

// decltype return types naming const parameters.
template <class T> auto twice(const T t) -> decltype(t + t) { return t + t; }
template <class F, class T> auto apply(const F f, const T &t) -> decltype(f(t)) { return f(t); }

// typeid of an expression and of a type.
template <class T> auto type_of(const T &t) -> decltype(typeid(t)) { return typeid(t); }
template <class T> auto name_of() -> decltype(typeid(T).name()) { return typeid(T).name(); }

// noexcept of an expression.
template <class T>
auto nothrow_size(const T &t) -> std::integral_constant<bool, noexcept(t.size())> {
  return {};
}

// alignof of a type.
template <class T> auto align_of(const T &) -> std::integral_constant<std::size_t, alignof(T)> {
  return {};
}

// sizeof... of a function parameter pack and of a template parameter pack.
template <class... A> auto count(A &&...a) -> decltype(sizeof...(a) + sizeof...(A)) {
  return sizeof...(a) + sizeof...(A);
}

// Forwarding references to packs, and a local class passed on with them.
template <class... A> int sink(A &&...) { return 0; }
template <class Tag, class... A> int tagged(A &&...a) { return sink(std::forward<A>(a)...); }
template <class T, class... A> int relay(T, A &&...a) {
  struct Tag {};
  return tagged<Tag, A &...>(a...);
}

}  // namespace demo

int main() {
  using namespace demo;
  Widget w;
  const Widget cw;
  int i = 1;
  long l = 2;
  int total = twice(3) + apply([](int x) { return x; }, 4);
  total += type_of(w) == typeid(Widget);
  total += name_of<Widget>() != nullptr;
  total += nothrow_size(cw).value + align_of(w).value;
  total += static_cast<int>(count(i, l, w));
  total += relay(0.5, i, l) + relay('c', 1, 2L);
  return total;
}
