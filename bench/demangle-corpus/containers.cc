// Sample program for the demangler corpus: standard containers,
// algorithms and iterators over several element types, so that the
// compiled object holds the mangled names real code has.
#include <algorithm>
#include <array>
#include <deque>
#include <forward_list>
#include <list>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sample {

// Points order by x and then y, and equality tests the same two fields, so ordered and hashed
// containers agree on which points are duplicates.
struct point {
  int x, y;
  // std::tie compares the fields in turn without copying them: {1, 5} sorts before {1, 6}, and
  // both sort before {2, 0}.
  bool operator<(const point &other) const { return std::tie(x, y) < std::tie(other.x, other.y); }
  bool operator==(const point &other) const { return x == other.x && y == other.y; }
};

struct point_hash {
  // Equal points must hash equally, and they do because only x and y take part. A negative y wraps
  // when converted to size_t, which is harmless in a hash.
  size_t operator()(const point &p) const { return std::hash<int>()(p.x) * 31 + p.y; }
};

// Counts the elements held by the mapped containers, not the keys: two keys with vectors of 3 and
// 1 elements give 4. An empty container gives 0.
template <typename Container>
long total(const Container &c) {
  long sum = 0;
  for (const auto &v : c) sum += static_cast<long>(v.second.size());
  return sum;
}

// Works on its own copy, so the caller's vector changes only if the result is assigned back.
template <typename T>
std::vector<T> sorted_unique(std::vector<T> values) {
  // Sorting has to come first, since std::unique drops only adjacent equals: {3, 1, 3} becomes {1,
  // 3, 3} and then {1, 3}.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// On return only the first size() / 3 elements are certain to be in order, as the later calls may
// rearrange the rest. With 7 elements, the middle index is 3 and the sorted prefix has 2.
template <typename T, typename Compare>
void stable(std::vector<T> &values, Compare compare) {
  std::stable_sort(values.begin(), values.end(), compare);
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end(), compare);
  std::partial_sort(values.begin(), values.begin() + values.size() / 3, values.end(), compare);
}

long run_maps(int n) {
  std::map<std::string, std::vector<int>> by_name;
  std::unordered_map<std::string, std::vector<double>> by_hash;
  std::multimap<int, std::string> multi;
  std::map<point, std::set<std::string>> by_point;
  std::unordered_map<point, std::list<long>, point_hash> hashed_points;
  for (int i = 0; i < n; ++i) {
    std::string key = std::to_string(i % 17);
    by_name[key].push_back(i);
    by_hash[key].emplace_back(i * 0.5);
    multi.emplace(i % 5, key);
    // Each i gives a different point, so every set here holds exactly one string.
    by_point[point{i, -i}].insert(key);
    hashed_points[point{i % 3, i}].push_front(i);
  }
  // Every pass adds one element to each of the four containers, so the sum is 4 * n, or 160 when n
  // is 40.
  long result = total(by_name) + total(by_hash) + total(by_point) + total(hashed_points);
  // If no key equals 3, both iterators are the same and the loop adds nothing. For n = 40 it
  // visits eight strings with 11 characters in total.
  auto range = multi.equal_range(3);
  for (auto it = range.first; it != range.second; ++it) result += it->second.size();
  // Keys compare as text, so "10" to "16" sort before "2" and stay. Only "3" to "7" go, which
  // leaves 12 of the 17 keys.
  by_name.erase(by_name.lower_bound("3"), by_name.upper_bound("7"));
  return result + static_cast<long>(by_name.size());
}

// Needs n to be at least 4, because the transform below reads the first four ints.
long run_sequences(int n) {
  std::vector<int> ints(n);
  std::iota(ints.begin(), ints.end(), 0);
  std::vector<std::string> strings;
  std::deque<std::pair<int, std::string>> pairs;
  std::forward_list<double> doubles;
  std::list<std::unique_ptr<point>> owned;
  std::vector<std::shared_ptr<std::vector<point>>> shared;
  for (int i = 0; i < n; ++i) {
    // The length cycles from 0 to 6, so i = 3 gives "ddd" and every seventh string is empty.
    // Deduplication later keeps a single empty one.
    strings.push_back(std::string(i % 7, 'a' + i % 26));
    pairs.emplace_front(i, strings.back());
    doubles.push_front(i / 3.0);
    owned.push_back(std::make_unique<point>(point{i, i * 2}));
    shared.push_back(std::make_shared<std::vector<point>>(i % 4, point{i, 0}));
  }
  strings = sorted_unique(strings);
  ints = sorted_unique(ints);
  std::vector<point> points;
  for (auto &p : owned) points.push_back(*p);
  stable(points, [](const point &a, const point &b) { return a.y < b.y; });
  stable(strings, std::greater<std::string>());
  std::sort(pairs.begin(), pairs.end());
  doubles.sort();
  // list::sort relinks nodes instead of moving elements, so the unique_ptrs keep their owners
  // throughout.
  owned.sort([](const std::unique_ptr<point> &a, const std::unique_ptr<point> &b) {
    return a->x > b->x;
  });
  auto found = std::find_if(strings.begin(), strings.end(),
                            [](const std::string &s) { return s.size() == 3; });
  long count = std::count_if(ints.begin(), ints.end(), [n](int v) { return v % 3 == n % 3; });
  std::set<point> point_set(points.begin(), points.end());
  std::unordered_set<point, point_hash> point_hashes(points.begin(), points.end());
  std::array<std::tuple<int, char, std::string>, 4> tuples{};
  std::transform(ints.begin(), ints.begin() + 4, tuples.begin(),
                 [](int v) { return std::make_tuple(v, char('a' + v), std::to_string(v)); });
  std::vector<int> merged;
  std::merge(ints.begin(), ints.end(), ints.rbegin(), ints.rend(), std::back_inserter(merged));
  std::rotate(merged.begin(), merged.begin() + merged.size() / 2, merged.end());
  // The 0L start value makes the sum a long. Vector sizes cycle through 0, 1, 2, 3, so n = 50
  // gives 12 * 6 + 0 + 1 = 73.
  long acc = std::accumulate(shared.begin(), shared.end(), 0L,
                             [](long s, const std::shared_ptr<std::vector<point>> &v) {
                               return s + static_cast<long>(v->size());
                             });
  return count + acc + static_cast<long>(point_set.size() + point_hashes.size()) +
         (found != strings.end()) + std::get<0>(tuples[1]) + static_cast<long>(merged.size());
}

}  // namespace sample

int main(int argc, char **) {
  // Masking with 1 keeps the exit status at 0 or 1 while still making it depend on both results.
  return static_cast<int>((sample::run_maps(argc * 40) + sample::run_sequences(argc * 50)) & 1);
}
