// An argument vector (or an environment) for execve and for main-style
// calls: the words, and the null-terminated array of pointers into them.
// Every test that builds an argv by hand builds it here.

#ifndef KELPIE_TESTS_ARG_VECTOR_H_
#define KELPIE_TESTS_ARG_VECTOR_H_

#include <string>
#include <utility>
#include <vector>

namespace kelpie::testing {

class ArgVector {
 public:
  explicit ArgVector(std::vector<std::string> words)
      : words_(std::move(words)) {
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  ArgVector(const std::string& first, const std::vector<std::string>& rest)
      : ArgVector(joined(first, rest)) {}
  ArgVector(const ArgVector&) = delete;
  ArgVector& operator=(const ArgVector&) = delete;

  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  static std::vector<std::string> joined(const std::string& first,
                                         const std::vector<std::string>& rest) {
    std::vector<std::string> words{first};
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
  }

  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_ARG_VECTOR_H_
