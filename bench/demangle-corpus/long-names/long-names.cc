// Names with long template argument lists and many expressions, the
// demangler benchmark's second set: variadic type lists and tuples of a
// dozen or more types, index sequences, variants visited through
// libc++'s machinery, and function templates whose return types and
// default arguments are decltype and enable_if expressions over their
// parameters.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace heavy {

// Carries its types only in its own type, so an empty object is enough to pass them to a function.
template <class... T> struct type_list {};
template <auto... V> struct value_list {};

// A and B return different constants from a() and b(), so the arithmetic below tells them apart.
// B's c() is not used by the templates here.
struct A { int a() const { return 1; } long b() const { return 2; } };
struct B { int a() const { return 3; } long b() const { return 4; } double c() const { return 5; } };
template <int N> struct Tag { static constexpr int value = N; int a() const { return N; } long b() const { return N; } };

// Many expressions in return types and default template arguments.
template <class T, class U>
auto mix(const T &t, const U &u) -> decltype(t.a() + u.a() * (t.b() - u.b()) / (t.a() | 1) % 7) {
  // The | 1 keeps the divisor from being zero. For A and B this is 1 + (3 * (2 - 4) / 1) % 7 = -5.
  // The return type repeats the expression and must change with it.
  return t.a() + u.a() * (t.b() - u.b()) / (t.a() | 1) % 7;
}
// Every type has a size of at least 1, so in practice the condition rests on U's alignment or on T
// and U being the same.
template <class T, class U,
          std::enable_if_t<(sizeof(T) >= 1 && alignof(U) <= 16) || std::is_same_v<T, U>, int> = 0>
auto pick(T t, U u) -> decltype(true ? t.b() : u.b()) {
  // Takes b() from the side with the smaller a(), and a tie goes to u. A against B gives 2.
  return t.a() < u.a() ? t.b() : u.b();
}
// Multiplies by the number of arguments after the first. A, B, Tag<3>, A gives (1 + 3 + 3 + 1) * 3
// = 24.
template <class T, class... U>
auto fold_all(const T &t, const U &...u) -> decltype((t.a() + ... + u.a()) * sizeof...(U)) {
  return (t.a() + ... + u.a()) * sizeof...(U);
}
// Never calls a(): the answer is all in the return type. It is false for these types, as their a()
// is not declared noexcept.
template <class... U>
auto chain(const U &...u) -> std::integral_constant<bool, noexcept((u.a(), ...)) && (sizeof(U) + ... + 0) != 0> {
  return {};
}
// Does nothing at run time. The return type only requires T to have suitable a() and b() members.
template <class T>
auto probe(const T &t) -> decltype(t.a(), t.b(), std::declval<T &>().a() + static_cast<long>(t.b()), void()) {}

// Long argument lists.
template <class... T> std::size_t count_types(type_list<T...>) { return sizeof...(T); }
template <auto... V> std::size_t count_values(value_list<V...>) { return sizeof...(V); }
// Expands one get for each index and adds the results. The fold has no value for an empty pack, so
// the tuple needs at least one element.
template <class Tuple, std::size_t... I>
auto sum_tuple(const Tuple &t, std::index_sequence<I...>) -> decltype((std::get<I>(t).a() + ...)) {
  return (std::get<I>(t).a() + ...);
}
template <class... T> auto sum(const std::tuple<T...> &t) {
  return sum_tuple(t, std::index_sequence_for<T...>{});
}

using Wide = std::tuple<A, B, Tag<1>, Tag<2>, Tag<3>, Tag<4>, Tag<5>, Tag<6>, Tag<7>, Tag<8>, Tag<9>, Tag<10>>;
using Mixed = std::variant<int, long, double, std::string, std::vector<int>, std::map<int, std::string>, A, B>;

// Adds the static size of the active alternative, not any heap memory it owns. An empty vector
// gives 0.
template <class V> std::size_t visit_all(const std::vector<V> &vs) {
  std::size_t n = 0;
  for (const auto &v : vs) n += std::visit([](const auto &x) { return sizeof(x); }, v);
  return n;
}

}  // namespace heavy

using namespace heavy;

// Expects a variable called total in scope and expands to several statements, so it cannot stand
// as the unbraced body of an if.
#define PAIR(X, Y) total += mix(X{}, Y{}) + pick(X{}, Y{}) + fold_all(X{}, Y{}, Tag<3>{}, X{}); probe(X{}); chain(X{}, Y{});
#define ROW(X) PAIR(X, A) PAIR(X, B) PAIR(X, Tag<1>) PAIR(X, Tag<2>) PAIR(X, Tag<3>) PAIR(X, Tag<4>)

int main() {
  long total = 0;
  // Eight rows of six pairs instantiate the templates for 48 combinations.
  ROW(A) ROW(B) ROW(Tag<1>) ROW(Tag<2>) ROW(Tag<3>) ROW(Tag<4>) ROW(Tag<5>) ROW(Tag<6>)
  total += count_types(type_list<int, long, char, short, float, double, A, B, Tag<1>, Tag<2>, Tag<3>, Tag<4>, std::string, std::vector<int>>{});
  total += count_types(type_list<Wide, Mixed, std::pair<A, B>, std::tuple<int, long, char>>{});
  total += count_values(value_list<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 'a', 'b', true, false>{});
  // auto parameters keep each value's own type, so these nine differ in type as well as value.
  total += count_values(value_list<1L, 2u, 3ul, 4ll, 5ull, -6, -7L, (short)8, (char)9>{});
  Wide w;
  // Gives 1 + 3 from A and B plus 55 from Tag<1> to Tag<10>, 59 in all.
  total += sum(w);
  total += sum(std::tuple<A, B, Tag<7>>{});
  std::vector<Mixed> vs;
  // vs is empty, so this adds 0 yet still instantiates the visitor for every alternative.
  total += visit_all(vs);
  std::map<std::string, std::vector<std::tuple<int, A, B, std::string>>> m;
  m["x"].emplace_back(1, A{}, B{}, "y");
  std::function<long(const A &, const B &, Tag<1>, Tag<2>, Tag<3>)> fn =
      [](const A &a, const B &b, Tag<1>, Tag<2>, Tag<3>) { return a.b() + b.b(); };
  total += fn(A{}, B{}, {}, {}, {});
  return static_cast<int>(total);
}
