// Sample program for the demangler corpus: streams, regular expressions,
// time, threads and futures, smart pointers with custom deleters, and
// class templates of our own with nested and local types.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <queue>
#include <regex>
#include <sstream>
#include <stack>
#include <string>
#include <thread>
#include <vector>

namespace sample {

// A fixed number of slots that put() fills in turn, overwriting the oldest value once all are
// used. The size must not be zero, as indexes are taken modulo it.
template <typename T, typename Alloc = std::allocator<T>>
class ring {
 public:
  struct cursor {
    // Points at the ring without owning it, so a cursor must not outlive its ring.
    const ring *owner;
    size_t index;
    const T &operator*() const { return owner->items_[index % owner->items_.size()]; }
    cursor &operator++() {
      ++index;
      return *this;
    }
    // Compares positions only, so both cursors must come from the same ring.
    bool operator!=(const cursor &other) const { return index != other.index; }
  };
  explicit ring(size_t n) : items_(n) {}
  // In a ring of 4, the fifth put lands in slot 0 again.
  void put(T value) { items_[next_++ % items_.size()] = std::move(value); }
  cursor begin() const { return cursor{this, 0}; }
  cursor end() const { return cursor{this, items_.size()}; }
  // Visits items in slot order, which is not insertion order after a wrap. Slots never written are
  // visited too and hold a default T.
  template <typename F>
  void each(F &&f) const {
    for (const auto &item : *this) f(item);
  }

 private:
  std::vector<T, Alloc> items_;
  // Counts every put and is reduced only when used as an index.
  size_t next_ = 0;
};

struct file_closer {
  void operator()(std::FILE *f) const {
    if (f) std::fclose(f);
  }
};

class work_queue {
 public:
  // One job can satisfy one consumer, so waking a single waiter is enough.
  void push(std::function<int()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push(std::move(job));
    ready_.notify_one();
  }
  std::function<int()> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers both spurious wakeups and jobs pushed before the wait began. With no
    // job coming, the call blocks, so pops must be matched by pushes.
    ready_.wait(lock, [this] { return !jobs_.empty(); });
    auto job = std::move(jobs_.front());
    jobs_.pop();
    // The job is handed back unrun, so callers execute it after the mutex is released.
    return job;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::queue<std::function<int()>> jobs_;
};

// Adds the number from each line's first match plus the key length of every match: "a=1" and
// "bb=22" give 1 + 1 + 22 + 2 = 26.
long parse_lines(const std::string &text) {
  std::regex pattern(R"((\w+)=(\d+))");
  std::istringstream in(text);
  std::string line;
  long sum = 0;
  while (std::getline(in, line)) {
    std::smatch match;
    if (std::regex_search(line, match, pattern)) sum += std::stol(match[2].str());
    for (std::sregex_iterator it(line.begin(), line.end(), pattern), end; it != end; ++it)
      sum += static_cast<long>((*it)[1].length());
  }
  std::ostringstream out;
  // setw applies to the next item only. A sum of 26 prints as "1a" padded to 8 characters,
  // followed by "1.500", making 13.
  out << std::setw(8) << std::hex << sum << std::fixed << std::setprecision(3) << 1.5;
  return sum + static_cast<long>(out.str().size()) +
         static_cast<long>(std::regex_replace(text, pattern, "$2").size());
}

long run_threads(int n) {
  work_queue queue;
  std::atomic<long> total{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back([&queue, &total, n] {
      for (int k = 0; k < n; ++k) total += queue.pop()();
    });
  // Pushes 2 * n jobs for two workers that pop n each, so both loops finish and the joins return.
  for (int i = 0; i < 2 * n; ++i) queue.push([i] { return i; });
  // The workers use queue and total by reference, so they must end before these locals go away.
  // Joining also makes total final.
  for (auto &w : workers) w.join();
  std::future<long> later = std::async(std::launch::async, [n] { return long(n) * 3; });
  std::promise<std::string> promise;
  std::future<std::string> text = promise.get_future();
  promise.set_value("done");
  std::packaged_task<int(int, int)> task([](int a, int b) { return a * b; });
  auto product = task.get_future();
  // Runs the function on this thread and stores its result, so product.get() does not wait.
  task(n, 2);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::microseconds(1));
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - start);
  return total + later.get() + static_cast<long>(text.get().size()) + product.get() +
         (elapsed.count() > 0);
}

long run_local(int n) {
  struct counter {
    long value = 0;
    void add(long v) { value += v; }
  };
  // With n = 5 the value 4 replaces 0 in the first slot, so the slots hold 4, 1, 2, 3 and sum to
  // 10.
  ring<counter> counters(4);
  for (int i = 0; i < n; ++i) {
    counter c;
    c.add(i);
    counters.put(c);
  }
  long sum = 0;
  counters.each([&sum](const counter &c) { sum += c.value; });
  ring<std::pair<std::string, std::unique_ptr<int>>> names(3);
  names.put({"a", std::make_unique<int>(n)});
  names.each([&sum](const std::pair<std::string, std::unique_ptr<int>> &p) { sum += *p.second; });
  std::unique_ptr<std::FILE, file_closer> file(std::fopen("/dev/null", "r"));
  std::shared_ptr<std::vector<std::string>> shared(new std::vector<std::string>(3),
                                                   [](std::vector<std::string> *v) { delete v; });
  // Does not keep the vector alive. lock() below succeeds because shared is still in scope.
  std::weak_ptr<std::vector<std::string>> weak = shared;
  // std::greater turns the default max-heap into a min-heap, so top() is the smallest pair.
  std::priority_queue<std::pair<int, std::string>, std::vector<std::pair<int, std::string>>,
                      std::greater<std::pair<int, std::string>>>
      heap;
  std::stack<std::unique_ptr<counter>> stack;
  for (int i = 0; i < n; ++i) {
    heap.emplace(i % 5, std::to_string(i));
    stack.push(std::make_unique<counter>());
  }
  return sum + (file != nullptr) + static_cast<long>(weak.lock()->size()) + heap.top().first +
         static_cast<long>(stack.size());
}

}  // namespace sample

int main(int argc, char **argv) {
  long r = sample::parse_lines("a=1\nbb=22\n") + sample::run_threads(argc * 3) +
           sample::run_local(argc * 5);
  std::cout << argv[0] << ' ' << r << '\n';
  return 0;
}
