/*
 * Compares what the scanner reports for large generated literal lists with a brute-force lookup
 * that shares none of its code. The lists come from a generator with a fixed seed, as does the
 * scanned text, so a failure repeats on the next run. Each list carries its own memory bound, and
 * occurrences are compared as (literal, end) pairs.
 */
#include "lineops/aho_corasick_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using Found = std::vector<std::pair<unsigned, size_t>>;  // (literal, end)

// Every substring of the text whose length some literal has, looked up among
// the literals: quick enough for lists of any size.
Found LookUpEverySubstring(const std::vector<std::string>& literals, std::string_view text) {
  // The keys are views into literals, which must outlive the map. Equal literals share a key but
  // keep their own ids, so a duplicate is reported once per id.
  std::unordered_map<std::string_view, std::vector<unsigned>> ids;
  std::set<size_t> lengths;
  for (size_t id = 0; id < literals.size(); ++id) {
    if (literals[id].empty()) continue;
    ids[literals[id]].push_back(static_cast<unsigned>(id));
    lengths.insert(literals[id].size());
  }
  Found found;
  for (size_t end = 1; end <= text.size(); ++end) {
    for (const size_t length : lengths) {
      // Lengths come in ascending order, so no later one fits either. Stopping here also keeps end
      // - length from wrapping below zero.
      if (length > end) break;
      const auto it = ids.find(text.substr(end - length, length));
      if (it == ids.end()) continue;
      for (const unsigned id : it->second) found.emplace_back(id, end);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct LargeList {
  const char* name;
  std::vector<std::string> literals;
  size_t maxBytesHeld;
};

std::vector<LargeList> LargeLists() {
  std::mt19937 random(11);
  LargeList hosts{"20,000 host names", {}, size_t{16} << 20};
  const char* const kEndings[] = {".com", ".net", ".org", ".de", ".co.uk"};
  for (int i = 0; i < 20000; ++i) {
    std::string name = i % 5 == 4 ? "" : "www.";
    for (size_t letters = 3 + random() % 10; letters > 0; --letters) {
      name += static_cast<char>('a' + random() % 26);
    }
    hosts.literals.push_back(name + std::to_string(i % 100) + kEndings[random() % 5]);
  }
  LargeList bytes{"100,000 literals of any bytes", {}, size_t{64} << 20};
  for (int i = 0; i < 100000; ++i) {
    // Lengths run from 1 to 20, so no literal is empty. About 5,000 of them have one byte, which
    // has only 256 values, so the list holds duplicates.
    std::string literal(1 + random() % 20, ' ');
    for (char& c : literal) c = static_cast<char>(random() % 256);
    bytes.literals.push_back(literal);
  }
  return {hosts, bytes};
}

// Long lists build within bounded memory and find exactly what they should,
// in order of the occurrences' ends, in text made of their own literals and
// bytes between them.
TEST(AhoCorasickScannerTest, LargeListsStayBoundedAndExact) {
  std::mt19937 random(5);
  for (const LargeList& list : LargeLists()) {
    AhoCorasickScanner scanner(list.literals);
    EXPECT_LT(scanner.bytesHeld(), list.maxBytesHeld) << list.name;
    EXPECT_LT(scanner.denseStates(), scanner.states()) << list.name;

    std::string text;
    while (text.size() < (size_t{1} << 18)) {
      text += list.literals[random() % list.literals.size()];
      for (size_t gap = random() % 8; gap > 0; --gap) text += static_cast<char>(random() % 256);
    }
    Found found;
    size_t lastEnd = 0;
    bool inOrder = true;
    scanner.Scan(text, [&](unsigned id, size_t end) {
      // Equal ends are allowed, since several literals can end at the same byte. This has to be
      // checked during the scan, because the sort below discards the order of arrival.
      inOrder = inOrder && end >= lastEnd;
      lastEnd = end;
      found.emplace_back(id, end);
    });
    EXPECT_TRUE(inOrder) << list.name;
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, LookUpEverySubstring(list.literals, text)) << list.name;
  }
}

}  // namespace
}  // namespace quillon
