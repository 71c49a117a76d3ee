#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The literals a scanner is prepared from, read where they lie: views into
// one text (a mask list of a million host names is not cut into a million
// strings), or strings, of which views are made. A scanner copies what it
// keeps, so the literals need to last only while it is made.
class LiteralList {
 public:
  // Implicit, so that a list of strings serves wherever literals are taken.
  LiteralList(std::span<const std::string_view> views) : views_(views) {}
  LiteralList(const std::vector<std::string>& strings)
      : owned_(strings.begin(), strings.end()), views_(owned_) {}
  // Its views may lie in its own storage.
  LiteralList(const LiteralList&) = delete;
  LiteralList& operator=(const LiteralList&) = delete;

  size_t size() const { return views_.size(); }
  std::string_view operator[](size_t i) const { return views_[i]; }
  const std::string_view* begin() const { return views_.data(); }
  const std::string_view* end() const { return views_.data() + views_.size(); }

 private:
  std::vector<std::string_view> owned_;
  std::span<const std::string_view> views_;
};

}  // namespace quillon
