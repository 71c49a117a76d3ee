/*
 * Picks the engine that searches for a list of literals and builds it. The constructor sets up
 * either the fingerprint scanner or, through UseGramsOrAutomaton, the n-gram scanner or the
 * automaton; rest_ exists only beside grams_. Under Fastest the fingerprint choice is provisional:
 * Scan may call LeaveFingerprint, which builds the replacement from the strings kept in literals_.
 */
#include "lineops/literal_scanner.h"

#include <algorithm>

namespace quillon {

LiteralScanner::LiteralScanner(const LiteralList& literals, Engine engine) {
  // Only Fastest obeys the limit: 4,096 literals may still use the fingerprint scanner and 4,097
  // may not, while Engine::Fingerprint takes a list of any length.
  const bool tooManyForTheFilter =
      engine == Engine::Fastest && literals.size() > kMostFingerprintLiterals;
  const bool fingerprint = engine == Engine::Fastest || engine == Engine::Fingerprint ||
                           engine == Engine::FingerprintAvx2;
  if (fingerprint && !tooManyForTheFilter && FingerprintScanner::Supported()) {
    fingerprint_ = std::make_unique<FingerprintScanner>(
        literals, engine == Engine::FingerprintAvx2 ? FingerprintScanner::Width::kAvx2
                                                    : FingerprintScanner::Width::kWidest);
    adaptive_ = engine == Engine::Fastest;
    // A later Scan may need the strings to build another engine, so only an adaptive scanner pays
    // for this copy.
    if (adaptive_) literals_.assign(literals.begin(), literals.end());
    return;
  }
  // Without the fingerprint scanner a short list starts (and stays) with the
  // automaton: on 64 MB of web addresses, 30 and 255 endings, the n-gram
  // filter in plain code 0.43 and 0.37 GB/s, the automaton 1.39 and 1.33.
  const bool grams = engine == Engine::Grams || engine == Engine::GramsAvx2 ||
                     engine == Engine::GramsPlain ||
                     (engine == Engine::Fastest && tooManyForTheFilter && SuitGrams(literals));
  UseGramsOrAutomaton(literals, grams,
                      engine == Engine::GramsAvx2    ? GramScanner::Width::kAvx2
                      : engine == Engine::GramsPlain ? GramScanner::Width::kPlain
                                                     : GramScanner::Width::kWidest);
}

std::unique_ptr<LiteralScanner> LiteralScanner::Twin() const {
  if (!grams_ || rest_ || fingerprint_) return nullptr;
  // std::make_unique cannot reach the private default constructor.
  std::unique_ptr<LiteralScanner> twin(new LiteralScanner);
  twin->grams_ = grams_->Twin();
  return twin;
}

bool LiteralScanner::SuitGrams(const LiteralList& literals) {
  size_t used = 0;
  size_t shorter = 0;
  for (const std::string_view literal : literals) {
    if (literal.empty()) continue;
    ++used;
    if (literal.size() < GramScanner::kShortGram) ++shorter;
  }
  // Of 200 non-empty literals, 4 may be short and 5 are too many; below 50, a single short one
  // rules the n-gram scanner out. A list with nothing but empty literals gets false, hence the
  // automaton.
  return used > 0 && static_cast<double>(shorter) <= kMostShortShare * static_cast<double>(used);
}

void LiteralScanner::UseGramsOrAutomaton(const LiteralList& literals, bool grams,
                                         GramScanner::Width width) {
  if (!grams) {
    automaton_ = std::make_unique<AhoCorasickScanner>(literals);
    return;
  }
  grams_ = std::make_unique<GramScanner>(literals, width);
  auto isShort = [](std::string_view literal) {
    return !literal.empty() && literal.size() < GramScanner::kShortGram;
  };
  // With rest_ left null, Scan passes matches straight on, without collecting and sorting them.
  if (std::none_of(literals.begin(), literals.end(), isShort)) return;
  // The short literals keep their ids; the others are empty there.
  std::vector<std::string_view> shorter(literals.size());
  for (size_t i = 0; i < literals.size(); ++i) {
    if (isShort(literals[i])) shorter[i] = literals[i];
  }
  rest_ = std::make_unique<AhoCorasickScanner>(std::span<const std::string_view>(shorter));
}

void LiteralScanner::LeaveFingerprint() {
  // Scan tests fingerprint_ first, so the new engine is reached only once this is null.
  fingerprint_.reset();
  adaptive_ = false;
  // Held in a local, the strings are freed on return; with adaptive_ now false, no second move
  // will need them.
  const std::vector<std::string> literals = std::move(literals_);
  literals_.clear();
  UseGramsOrAutomaton(literals, SuitGrams(literals));
}

}  // namespace quillon
