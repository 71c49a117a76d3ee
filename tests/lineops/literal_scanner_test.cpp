#include "lineops/literal_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lineops/aho_corasick_scanner.h"
#include "lineops/gram_scanner.h"

namespace quillon {
namespace {

using Found = std::vector<std::pair<unsigned, size_t>>;  // (literal, end), sorted

Found PlainSearch(const std::vector<std::string>& literals, std::string_view bytes) {
  // Every piece of the text of each literal length, looked up among the
  // literals of that length: as plain as a search of each literal, and fast
  // enough for long lists over long texts.
  std::map<size_t, std::unordered_multimap<std::string_view, unsigned>> byLength;
  for (size_t id = 0; id < literals.size(); ++id) {
    const std::string& literal = literals[id];
    if (!literal.empty()) byLength[literal.size()].emplace(literal, static_cast<unsigned>(id));
  }
  Found found;
  for (const auto& [length, ofLength] : byLength) {
    for (size_t at = 0; at + length <= bytes.size(); ++at) {
      const auto [first, last] = ofLength.equal_range(bytes.substr(at, length));
      for (auto it = first; it != last; ++it) found.emplace_back(it->second, at + length);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every way of scanning that this machine can run: the scanner as a pass uses
// it, each engine on its own (the fingerprint ones with AVX-512 VBMI where the
// processor has it, and with AVX2), the automaton with a full row for the
// root alone, so that every other state takes the path without one, the
// n-gram scanner (beside the automaton for literals shorter than 4 bytes),
// and the twin of an n-gram scanner, which outlives the scanner whose tables
// it shares.
enum class Way {
  Fastest,
  Fingerprint,
  FingerprintAvx2,
  AhoCorasick,
  AhoCorasickSparse,
  Grams,
  GramsAvx2,
  GramsPlain,
  GramsTwin
};
constexpr Way kWays[] = {Way::Fastest,     Way::Fingerprint,       Way::FingerprintAvx2,
                         Way::AhoCorasick, Way::AhoCorasickSparse, Way::Grams,
                         Way::GramsAvx2,   Way::GramsPlain,        Way::GramsTwin};

const char* Name(Way way) {
  switch (way) {
    case Way::Fastest:
      return "fastest";
    case Way::Fingerprint:
      return "fingerprint";
    case Way::FingerprintAvx2:
      return "fingerprint AVX2";
    case Way::AhoCorasick:
      return "Aho-Corasick";
    case Way::AhoCorasickSparse:
      return "Aho-Corasick, root row only";
    case Way::Grams:
      return "n-grams";
    case Way::GramsAvx2:
      return "n-grams AVX2";
    case Way::GramsPlain:
      return "n-grams plain";
    case Way::GramsTwin:
      return "n-grams twin";
  }
  return "?";
}

class AnyScanner {
 public:
  AnyScanner(const std::vector<std::string>& literals, Way way) {
    switch (way) {
      case Way::Fastest:
        literal_ = std::make_unique<LiteralScanner>(literals);
        break;
      case Way::Fingerprint:
        literal_ = std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::Fingerprint);
        break;
      case Way::FingerprintAvx2:
        literal_ =
            std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::FingerprintAvx2);
        break;
      case Way::AhoCorasick:
        literal_ = std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::AhoCorasick);
        break;
      case Way::AhoCorasickSparse:
        automaton_ = std::make_unique<AhoCorasickScanner>(literals, 0);
        break;
      case Way::Grams:
        literal_ = std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::Grams);
        break;
      case Way::GramsAvx2:
        literal_ = std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::GramsAvx2);
        break;
      case Way::GramsPlain:
        literal_ = std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::GramsPlain);
        break;
      case Way::GramsTwin: {
        auto owner = std::make_unique<LiteralScanner>(literals, LiteralScanner::Engine::Grams);
        literal_ = owner->Twin();
        // Only the n-gram scanner alone has a twin; else the scanner itself.
        if (!literal_) literal_ = std::move(owner);
        break;
      }
    }
  }
  Found operator()(std::string_view bytes) {
    Found found;
    auto onMatch = [&](unsigned id, size_t end) { found.emplace_back(id, end); };
    if (literal_) {
      literal_->Scan(bytes, onMatch);
    } else {
      automaton_->Scan(bytes, onMatch);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::unique_ptr<LiteralScanner> literal_;
  std::unique_ptr<AhoCorasickScanner> automaton_;
};

// One scanner of each way for the same literals.
std::vector<std::pair<Way, std::unique_ptr<AnyScanner>>> EveryWay(
    const std::vector<std::string>& literals) {
  std::vector<std::pair<Way, std::unique_ptr<AnyScanner>>> scanners;
  for (const Way way : kWays)
    scanners.emplace_back(way, std::make_unique<AnyScanner>(literals, way));
  return scanners;
}

// Literals of every length from 1 to 20 drawn from a small alphabet (so that
// they overlap, repeat and share prefixes), with bytes 0x00, 0x01, 0x80 and
// 0xFF, in texts of every length up to 300 and around the scanners' blocks
// and windows.
TEST(LiteralScannerTest, FindsEveryOccurrenceOfEveryLiteral) {
  std::mt19937 random(7);
  const std::string alphabet = std::string("ab.c/\x01\x80\xFF") + '\0';
  auto draw = [&](size_t length, size_t letters) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[random() % letters];
    return text;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> literals;
    const size_t count = 1 + random() % (round < 30 ? 12 : 300);
    // Every fourth round: plain ASCII literals of 4 bytes or more, as web
    // address masks are, which the fingerprint scanner's tables treat apart.
    const bool ascii = round % 4 == 3;
    for (size_t i = 0; i < count; ++i) {
      literals.push_back(ascii ? draw(4 + random() % 8, 5)
                               : draw(1 + random() % (i % 3 ? 5 : 20), alphabet.size()));
    }
    if (round % 5 == 0) literals.push_back("");                // never matches
    if (round % 7 == 0) literals.push_back(literals.front());  // the same literal twice
    std::vector<std::string> texts;
    for (size_t length = round; length <= 300; length += 60) {
      texts.push_back(draw(length, alphabet.size()));
    }
    texts.push_back(draw((size_t{1} << (round % 2 ? 14 : 16)) - 3 + random() % 7, alphabet.size()));
    if (round % 3 == 0) texts.push_back(draw((size_t{1} << 17) + 1, alphabet.size()));
    auto scanners = EveryWay(literals);
    for (const std::string& text : texts) {
      const Found expected = PlainSearch(literals, text);
      for (auto& [way, scanner] : scanners) {
        ASSERT_EQ((*scanner)(text), expected)
            << "round " << round << ", text of " << text.size() << " bytes, " << Name(way);
      }
    }
  }
}

// Each literal alone at every position of texts of every length up to 300,
// and at every position of the last 64 bytes of texts of many blocks, whose
// ends cut the scanners' blocks, lanes and steps at every offset.
TEST(LiteralScannerTest, LiteralAtEveryPositionNearTheEnd) {
  const std::vector<std::string> literals = {
      ".com/", "x", "yz", "w.q", "long-literal-of-21-by", "www.host.com", "www.hose.com"};
  // Many blocks and windows of the scanners, then a last one of every length
  // mod 4 (so that the lanes it is cut into differ in length), or none.
  std::string filler;
  for (int i = 0; filler.size() < (size_t{1} << 16) + 5003; ++i) {
    filler += "www.ho" + std::to_string(i % 977) + ".net\n";
  }
  const size_t lengths[] = {size_t{1} << 16, (size_t{1} << 16) + 5000, (size_t{1} << 16) + 5001,
                            (size_t{1} << 16) + 5002, (size_t{1} << 16) + 5003};
  auto scanners = EveryWay(literals);
  auto check = [&](const std::string& text) {
    const Found expected = PlainSearch(literals, text);
    for (auto& [way, scanner] : scanners) {
      if ((*scanner)(text) != expected) return std::string(Name(way));
    }
    return std::string();
  };
  for (const std::string& literal : literals) {
    for (size_t length = literal.size(); length <= 300; ++length) {
      for (size_t at = 0; at + literal.size() <= length; ++at) {
        std::string text(length, '#');
        text.replace(at, literal.size(), literal);
        ASSERT_EQ(check(text), "") << literal << " at " << at << " of " << length;
      }
    }
    for (const size_t length : lengths) {
      const std::string base = filler.substr(0, length);
      for (size_t back = literal.size(); back <= 64; ++back) {
        std::string text = base;
        text.replace(text.size() - back, literal.size(), literal);
        ASSERT_EQ(check(text), "")
            << literal << " " << back << " bytes before the end of " << text.size();
      }
    }
  }
}

// Literals that many positions of the text pass the fingerprint filter for,
// and rarely match there, move a scanner to the n-gram scanner after its
// first long run (host names); web address endings on web addresses keep the
// fingerprint scanner. Lists this short start with the automaton where the
// processor lacks AVX2. The answers stay the same across the move.
TEST(LiteralScannerTest, MovesToAnotherEngineWhenTheFilterLetsMuchThrough) {
  std::string addresses;
  for (int i = 0; addresses.size() < (size_t{1} << 18); ++i) {
    addresses += "https://www.site" + std::to_string(i * 7919 % 10007) + ".com/page/" +
                 std::to_string(i) + ".html\n";
  }
  const std::vector<std::string> endings = {".com/", ".net/", ".org/", ".de/", ".ru/"};
  std::vector<std::string> hosts;
  for (int i = 0; i < 300; ++i) hosts.push_back("www.site" + std::to_string(i * 31) + ".com/");
  const std::vector<std::string>* const lists[] = {&endings, &hosts};
  for (const std::vector<std::string>* literals : lists) {
    LiteralScanner scanner(*literals);
    AnyScanner reference(*literals, Way::AhoCorasick);
    for (int run = 0; run < 3; ++run) {
      // A short run first: too short to judge by.
      const std::string_view text =
          run == 0 ? std::string_view(addresses).substr(0, 60000) : std::string_view(addresses);
      Found found;
      scanner.Scan(text, [&](unsigned id, size_t end) { found.emplace_back(id, end); });
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found, PlainSearch(*literals, text)) << run;
      ASSERT_EQ(found, reference(text)) << run;
      // Without AVX2 both lists stay with the automaton.
      const bool fingerprint = FingerprintScanner::Supported();
      EXPECT_EQ(scanner.usesGrams(), fingerprint && literals == &hosts && run > 0) << run;
      EXPECT_EQ(scanner.usesAhoCorasick(), !fingerprint) << run;
    }
  }
}

// Lists of thousands of literals, as host names and the pieces of wildcard
// masks are: many share n-grams (so the n-gram tables hold runs of entries
// and their hash tables collide), some hold others, some are filed under
// n-grams that occur in the text without them. The scanner as a pass uses it
// starts with the n-gram scanner, beside the automaton for the few shorter
// than four bytes; with more of those, with the automaton alone.
TEST(LiteralScannerTest, LongListsOfLiteralsOfFourBytesOrMore) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("abc.-w\x80\xFF") + '\0';
  auto draw = [&](size_t length, size_t letters) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[random() % letters];
    return text;
  };
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> literals;
    const size_t letters = round % 2 == 0 ? 4 : alphabet.size();
    // The shortest literal sets the length of the long n-grams: 5 to 8 bytes.
    const size_t shortest = 4 + round % 5;
    for (size_t i = 0; i < 5000; ++i) literals.push_back(draw(shortest + random() % 14, letters));
    for (size_t i = 0; i < 40; ++i) {
      const std::string& whole = literals[random() % literals.size()];
      const size_t start = whole.size() > shortest ? random() % 2 : 0;
      literals.push_back(
          whole.substr(start, shortest + random() % (whole.size() - start - shortest + 1)));
    }
    // Rounds 2 to 5: a few shorter than four bytes; rounds 6 and 7 too many.
    const size_t shorter = round < 2 ? 0 : round < 6 ? 50 : 500;
    for (size_t i = 0; i < shorter; ++i) literals.push_back(draw(1 + random() % 3, letters));
    literals.push_back(literals[7]);  // the same literal twice
    LiteralScanner fastest(literals);
    EXPECT_EQ(fastest.usesGrams(), round < 6) << round;
    EXPECT_EQ(fastest.usesAhoCorasick(), round >= 6) << round;
    // The n-gram scanner alone is shared with a second thread.
    const std::unique_ptr<LiteralScanner> twin = fastest.Twin();
    EXPECT_EQ(twin != nullptr, round < 2) << round;
    AnyScanner grams(literals, Way::Grams);
    AnyScanner plain(literals, Way::GramsPlain);
    // The n-gram lengths of the longest lists: 8 bytes, and for the literals
    // shorter than that as many as the shortest of them holds (4 to 7), in
    // each way of filtering; the scanner alone finds those of four bytes or
    // more.
    std::vector<std::unique_ptr<GramScanner>> longestLists;
    for (const auto width :
         {GramScanner::Width::kWidest, GramScanner::Width::kAvx2, GramScanner::Width::kPlain}) {
      longestLists.push_back(std::make_unique<GramScanner>(literals, width, 0));
    }
    for (const size_t length : {size_t{3}, size_t{7}, size_t{9}, size_t{1000}, size_t{70001}}) {
      const std::string text = draw(length, letters);
      const Found expected = PlainSearch(literals, text);
      Found found;
      Found foundByTwin;
      {
        // The scanner and its twin at once, as the two matching threads of a pass.
        std::thread second([&] {
          if (twin)
            twin->Scan(text, [&](unsigned id, size_t end) { foundByTwin.emplace_back(id, end); });
        });
        fastest.Scan(text, [&](unsigned id, size_t end) { found.emplace_back(id, end); });
        second.join();
      }
      std::sort(found.begin(), found.end());
      std::sort(foundByTwin.begin(), foundByTwin.end());
      ASSERT_EQ(found, expected) << "round " << round << ", text of " << length;
      if (twin) {
        ASSERT_EQ(foundByTwin, expected) << "round " << round << ", text of " << length;
      }
      ASSERT_EQ(grams(text), expected) << "round " << round << ", text of " << length;
      ASSERT_EQ(plain(text), expected) << "round " << round << ", text of " << length;
      Found fourOrMore;  // what the plain search found of those literals
      std::copy_if(
          expected.begin(), expected.end(), std::back_inserter(fourOrMore),
          [&](const auto& hit) { return literals[hit.first].size() >= GramScanner::kShortGram; });
      for (size_t way = 0; way < longestLists.size(); ++way) {
        Found foundByLongest;
        longestLists[way]->Scan(
            text, [&](unsigned id, size_t end) { foundByLongest.emplace_back(id, end); });
        std::sort(foundByLongest.begin(), foundByLongest.end());
        ASSERT_EQ(foundByLongest, fourOrMore)
            << "round " << round << ", way " << way << ", text of " << length;
      }
    }
  }
}

TEST(LiteralScannerTest, NoLiteralsFindNothing) {
  for (const Way way : kWays) {
    AnyScanner scanner({"", ""}, way);
    EXPECT_TRUE(scanner("some text").empty()) << Name(way);
  }
}

}  // namespace
}  // namespace quillon
