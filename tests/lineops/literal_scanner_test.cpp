#include "lineops/literal_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using Found = std::vector<std::pair<unsigned, size_t>>;  // (literal, end), sorted

Found PlainSearch(const std::vector<std::string>& literals, std::string_view bytes) {
  Found found;
  for (size_t id = 0; id < literals.size(); ++id) {
    const std::string& literal = literals[id];
    if (literal.empty()) continue;
    for (size_t at = bytes.find(literal); at != std::string_view::npos;
         at = bytes.find(literal, at + 1)) {
      found.emplace_back(static_cast<unsigned>(id), at + literal.size());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

Found Scanned(LiteralScanner& scanner, std::string_view bytes) {
  Found found;
  scanner.Scan(bytes, [&](unsigned id, size_t end) { found.emplace_back(id, end); });
  std::sort(found.begin(), found.end());
  return found;
}

const LiteralScanner::Engine kEngines[] = {
    LiteralScanner::Engine::Fastest, LiteralScanner::Engine::Fingerprint,
    LiteralScanner::Engine::FingerprintAvx2, LiteralScanner::Engine::Vectorscan};

// Literals of every length from 1 to 20 drawn from a small alphabet (so that
// they overlap, repeat and share prefixes), with bytes 0x01, 0x80 and 0xFF,
// in texts (also holding 0x00) of every length up to 300 and around the
// scanner's 64 KiB windows.
TEST(LiteralScannerTest, FindsEveryOccurrenceOfEveryLiteral) {
  std::mt19937 random(7);
  const std::string alphabet = std::string("ab.c/\x01\x80\xFF") + '\0';
  auto draw = [&](size_t length, size_t letters) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[random() % letters];
    return text;
  };
  // vectorscan takes no NUL in a literal.
  const size_t literalLetters = alphabet.size() - 1;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> literals;
    const size_t count = 1 + random() % (round < 30 ? 12 : 300);
    // Every fourth round: plain ASCII literals of 4 bytes or more, as web
    // address masks are, which the scanner's tables treat apart.
    const bool ascii = round % 4 == 3;
    for (size_t i = 0; i < count; ++i) {
      literals.push_back(ascii ? draw(4 + random() % 8, 5)
                               : draw(1 + random() % (i % 3 ? 5 : 20), literalLetters));
    }
    if (round % 5 == 0) literals.push_back("");                // never matches
    if (round % 7 == 0) literals.push_back(literals.front());  // the same literal twice
    std::vector<std::string> texts;
    for (size_t length = round; length <= 300; length += 60)
      texts.push_back(draw(length, alphabet.size()));
    texts.push_back(draw((size_t{1} << 16) - 3 + random() % 7, alphabet.size()));
    texts.push_back(draw((size_t{1} << 17) + 1, alphabet.size()));
    for (const LiteralScanner::Engine engine : kEngines) {
      LiteralScanner scanner(literals, engine);
      for (const std::string& text : texts) {
        ASSERT_EQ(Scanned(scanner, text), PlainSearch(literals, text))
            << "round " << round << ", text of " << text.size() << " bytes, engine "
            << static_cast<int>(engine);
      }
    }
  }
}

TEST(LiteralScannerTest, LiteralAtEveryPositionOfEveryShortText) {
  const std::vector<std::string> literals = {".com/", "x", "yz", "w.q", "long-literal-of-21-by"};
  for (const LiteralScanner::Engine engine : kEngines) {
    LiteralScanner scanner(literals, engine);
    for (const std::string& literal : literals) {
      for (size_t length = literal.size(); length <= 200; ++length) {
        for (size_t at = 0; at + literal.size() <= length; ++at) {
          std::string text(length, '#');
          text.replace(at, literal.size(), literal);
          ASSERT_EQ(Scanned(scanner, text), PlainSearch(literals, text))
              << literal << " at " << at << " of " << length;
        }
      }
    }
  }
}

// Literals that many positions of the text begin with move a scanner to
// vectorscan after its first long run; web address endings on web addresses
// keep the fingerprint scanner. The answers stay the same across the move.
TEST(LiteralScannerTest, MovesToVectorscanWhenTheFilterLetsMuchThrough) {
  std::string addresses;
  for (int i = 0; addresses.size() < (size_t{1} << 18); ++i) {
    addresses += "https://www.site" + std::to_string(i * 7919 % 10007) + ".com/page/" +
                 std::to_string(i) + ".html\n";
  }
  const std::vector<std::string> endings = {".com/", ".net/", ".org/", ".de/", ".ru/"};
  const std::vector<std::string> common = {"www.", "http", "site", "page", "html", ".co"};
  for (const auto& literals : {endings, common}) {
    LiteralScanner scanner(literals);
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(Scanned(scanner, addresses), PlainSearch(literals, addresses)) << run;
    }
    EXPECT_EQ(scanner.usesVectorscan(), &literals == &common || !FingerprintScanner::Supported());
  }
}

TEST(LiteralScannerTest, NoLiteralsFindNothing) {
  for (const LiteralScanner::Engine engine : kEngines) {
    LiteralScanner scanner({"", ""}, engine);
    EXPECT_TRUE(Scanned(scanner, "some text").empty());
  }
}

}  // namespace
}  // namespace quillon
