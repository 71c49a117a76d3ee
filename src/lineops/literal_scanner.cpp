#include "lineops/literal_scanner.h"

namespace quillon {

LiteralScanner::LiteralScanner(const std::vector<std::string>& literals, Engine engine) {
  const bool tooManyForTheFilter =
      engine == Engine::Fastest && literals.size() > kMostFingerprintLiterals;
  if (engine != Engine::AhoCorasick && !tooManyForTheFilter && FingerprintScanner::Supported()) {
    fingerprint_ = std::make_unique<FingerprintScanner>(
        literals, engine == Engine::FingerprintAvx2 ? FingerprintScanner::Width::kAvx2
                                                    : FingerprintScanner::Width::kWidest);
    adaptive_ = engine == Engine::Fastest;
    if (adaptive_) literals_ = literals;
    return;
  }
  automaton_ = std::make_unique<AhoCorasickScanner>(literals);
}

void LiteralScanner::UseAhoCorasick() {
  automaton_ = std::make_unique<AhoCorasickScanner>(literals_);
  fingerprint_.reset();
  adaptive_ = false;
  std::vector<std::string>().swap(literals_);
}

}  // namespace quillon
