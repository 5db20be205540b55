// Sample program for the demangler corpus: std::function, variant,
// optional, lambdas in templates, generic lambdas and visitors.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace sample {

using value = std::variant<int, double, std::string, std::vector<int>>;

// Inherits from each callable and pulls all their call operators into one overload set. Without
// the using declaration, a call would be ambiguous between the bases.
template <class... Fs>
struct overloaded : Fs... {
  using Fs::operator()...;
};
// Lets overloaded{...} deduce its bases from the lambdas, whose types cannot be written out.
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

// Needs one lambda for each alternative of value, or the visit does not compile. A vector is
// described by its element count, so {1, 2, 3} gives "3", while 2.5 gives "2.500000".
std::string describe(const value &v) {
  return std::visit(overloaded{[](int i) { return std::to_string(i); },
                               [](double d) { return std::to_string(d); },
                               [](const std::string &s) { return s; },
                               [](const std::vector<int> &v) { return std::to_string(v.size()); }},
                    v);
}

// The enable_if removes this overload for non-integral types and its twin below for non-floating
// ones, so a call never has two candidates.
template <typename T>
typename std::enable_if<std::is_integral<T>::value, T>::type twice(T v) {
  return v * 2;
}
template <typename T>
typename std::enable_if<std::is_floating_point<T>::value, T>::type twice(T v) {
  return v + v;
}

template <typename F, typename... Args>
auto call_all(F f, Args &&...args) -> decltype(f(std::forward<Args>(args)...)) {
  return f(std::forward<Args>(args)...);
}

struct registry {
  std::map<std::string, std::function<value(const std::vector<value> &)>> handlers;
  std::vector<std::function<void(std::string_view)>> listeners;

  // emplace keeps an existing entry, so adding a second handler under the same name has no effect.
  void add(std::string name, std::function<value(const std::vector<value> &)> f) {
    handlers.emplace(std::move(name), std::move(f));
  }
  // Returns nullopt only for an unknown name, and in that case no listener is told. For a known
  // name, all listeners run before the handler does.
  std::optional<value> run(const std::string &name, const std::vector<value> &args) const {
    auto it = handlers.find(name);
    if (it == handlers.end()) return std::nullopt;
    for (const auto &listener : listeners) listener(name);
    return it->second(args);
  }
};

template <typename T>
struct box {
  T item;
  // Builds a new box from f's result and leaves this one unchanged, so calls can be chained
  // through different item types.
  template <typename F>
  auto map(F f) const -> box<decltype(f(item))> {
    return box<decltype(f(item))>{f(item)};
  }
};

long run(int n) {
  registry r;
  long seen = 0;
  // Captures seen by reference, so seen must stay alive as long as r can call its listeners.
  r.listeners.push_back([&seen](std::string_view name) { seen += name.size(); });
  r.add("sum", [](const std::vector<value> &args) -> value {
    int total = 0;
    // get_if yields null for other alternatives, so doubles, strings and vectors are skipped
    // instead of throwing.
    for (const auto &a : args)
      if (auto p = std::get_if<int>(&a)) total += *p;
    return total;
  });
  r.add("join", [](const std::vector<value> &args) -> value {
    std::string out;
    for (const auto &a : args) out += describe(a);
    return out;
  });
  r.add("lengths", [](const std::vector<value> &args) -> value {
    std::vector<int> out;
    std::transform(args.begin(), args.end(), std::back_inserter(out),
                   [](const value &v) { return static_cast<int>(describe(v).size()); });
    return out;
  });
  std::vector<value> args = {1, 2.5, std::string("x"), std::vector<int>{1, 2, 3}};
  // Odd i are stored as ints and even i as strings, so "sum" picks up only the odd ones: n = 10
  // gives 1 + 25 = 26.
  for (int i = 0; i < n; ++i) args.push_back(i % 2 ? value(i) : value(std::to_string(i)));
  long result = 0;
  // "none" is not registered, which exercises the nullopt path and adds nothing.
  for (const char *name : {"sum", "join", "lengths", "none"}) {
    auto v = r.run(name, args);
    if (v) result += static_cast<long>(describe(*v).size());
  }
  auto generic = [](auto a, auto b) { return a + b; };
  auto variadic = [](auto... xs) { return sizeof...(xs); };
  // Adds 3, then 3.5 cut to 3, then the argument count 3.
  result += generic(1, 2) + static_cast<long>(generic(1.5, 2.0)) + variadic(1, 'c', 2.0);
  result += twice(3) + static_cast<long>(twice(2.5));
  result += call_all([](int a, long b) { return a + b; }, 1, 2L);
  box<int> b{n};
  // Goes from int to string to length, so s.item is the number of characters in n: 2 for n = 10.
  auto s = b.map([](int v) { return std::to_string(v); }).map([](const std::string &s) {
    return s.size();
  });
  // The lambda calls the very variable it initialises, so it must capture it by reference and must
  // not outlive it.
  std::function<long(long)> fact = [&fact](long k) { return k < 2 ? 1 : k * fact(k - 1); };
  std::vector<std::function<int(int)>> chain;
  // Copies i, giving each function its own factor. Together they add (0 + 1 + 2 + 3) * n.
  for (int i = 0; i < 4; ++i) chain.push_back([i](int v) { return v * i; });
  // bind copies its arguments, so the pointer and cref keep it working on the originals, which
  // must outlive bound.
  auto bound = std::bind(&registry::run, &r, std::placeholders::_1, std::cref(args));
  // std::ref turns into a long & element, so the apply below writes straight into result and adds
  // 1 + 3.
  auto tuple = std::make_tuple(std::ref(result), std::string("t"), std::optional<int>(3));
  std::apply([](long &r, const std::string &s, const std::optional<int> &o) { r += s.size() + o.value_or(0); },
             tuple);
  for (auto &f : chain) result += f(n);
  return result + seen + static_cast<long>(s.item) + fact(5) + (bound("sum") ? 1 : 0);
}

}  // namespace sample

int main(int argc, char **) { return static_cast<int>(sample::run(argc * 10) & 1); }
