#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/aho_corasick_scanner.h"
#include "lineops/fingerprint_scanner.h"
#include "lineops/gram_scanner.h"
#include "lineops/literal_list.h"

namespace quillon {

// Finds many byte strings at once in a run of bytes. The fingerprint scanner
// is fastest for a few dozen to a few hundred literals that seldom begin
// alike, such as web address endings; the n-gram scanner keeps its speed for
// lists of any length whose literals are four bytes or longer, such as host
// names; the Aho-Corasick automaton keeps one speed whatever the literals.
// The last two run on any x86-64 processor. So a scanner starts with the
// fingerprint scanner (where the processor has AVX2; else with the automaton)
// and moves for good once a run shows that the fingerprint filter lets too
// much through: to the n-gram scanner when nearly all literals are four bytes
// or longer (the others are left to a scanner of their own), else to the
// automaton. Lists of thousands start with one of those two. All find
// exactly the same occurrences. Empty literals are left out: they never match.
class LiteralScanner {
 public:
  // Fastest is the one to use; the others stay with one way, so that tests
  // can check every way on one machine. The fingerprint ones fall back to the
  // automaton where the processor lacks AVX2; the n-gram ones (at their
  // widest, with AVX2, in plain code) leave the literals shorter than four
  // bytes to the automaton.
  enum class Engine {
    Fastest,
    Fingerprint,
    FingerprintAvx2,
    AhoCorasick,
    Grams,
    GramsAvx2,
    GramsPlain
  };
  explicit LiteralScanner(const LiteralList& literals, Engine engine = Engine::Fastest);
  LiteralScanner(const LiteralScanner&) = delete;
  LiteralScanner& operator=(const LiteralScanner&) = delete;

  // A scanner for another thread that shares this one's prepared tables, or
  // null where that is not possible: only the n-gram scanner alone is shared
  // (the long lists, whose preparation counts); a scanner that may still
  // change its engine, or has a second one, is prepared again.
  std::unique_ptr<LiteralScanner> Twin() const;

  // Calls onMatch(id, end) for every occurrence of every literal in bytes,
  // where id is the literal's index and end the offset just past it.
  template <typename OnMatch>
  void Scan(std::string_view bytes, OnMatch&& onMatch) {
    if (fingerprint_) {
      const FingerprintScanner::Work work = fingerprint_->Scan(bytes, onMatch);
      if (adaptive_ && bytes.size() >= kJudgedBytes &&
          static_cast<double>(Wasted(work)) >
              kMaxWastePerByte * static_cast<double>(bytes.size())) {
        LeaveFingerprint();
      }
      return;
    }
    if (grams_ && rest_) {
      // Two scanners: their occurrences merged in order of their end, as one
      // scanner reports them (a caller keeps its answers in that order).
      found_.clear();
      auto keep = [this](unsigned id, size_t end) { found_.push_back(uint64_t{end} << 32 | id); };
      grams_->Scan(bytes, keep);
      rest_->Scan(bytes, keep);
      std::sort(found_.begin(), found_.end());
      for (const uint64_t f : found_) onMatch(static_cast<unsigned>(f), f >> 32);
      return;
    }
    if (grams_) {
      grams_->Scan(bytes, onMatch);
      return;
    }
    automaton_->Scan(bytes, onMatch);
  }

  // Whether the scanner has moved to (or started with) the automaton, or the
  // n-gram scanner.
  bool usesAhoCorasick() const { return automaton_ != nullptr; }
  bool usesGrams() const { return grams_ != nullptr; }

 private:
  LiteralScanner() = default;
  void LeaveFingerprint();
  // The n-gram scanner for the literals of four bytes or more and a scanner
  // of their own for the others, or the automaton for all.
  void UseGramsOrAutomaton(const LiteralList& literals, bool grams,
                           GramScanner::Width width = GramScanner::Width::kWidest);
  static bool SuitGrams(const LiteralList& literals);

  // Runs shorter than this say too little about the text to judge by.
  static constexpr size_t kJudgedBytes = size_t{64} << 10;
  // What the fingerprint scanner spent beyond its filter on positions where
  // nothing was found, in compared entries: a position that passes the filter
  // costs as much as 32 of them (a hard-to-predict branch and a hash probe).
  // Scanning 64 MiB of web addresses (AVX2, 2 busy cores): a position passed
  // about 35 ns, an entry compared about 1 ns.
  static constexpr size_t kPassedWeight = 32;
  static size_t Wasted(const FingerprintScanner::Work& work) {
    const size_t spent = kPassedWeight * work.passed + work.compared;
    const size_t useful = (kPassedWeight + 1) * work.found;
    return spent > useful ? spent - useful : 0;
  }
  // Waste per byte scanned above which the automaton is faster. Same
  // measurement, fingerprint against automaton in GB/s (waste per byte):
  // 30 and 255 web address endings 1.43 / 0.54 (0.10) and 1.30 / 0.51 (0.18);
  // 100 host names 0.75 / 0.52 (0.90); 200 host names 0.50 / 0.54 (1.61);
  // 40 common words of 3 or more letters 0.51 / 0.55 (1.30); 100 common
  // words 0.07 / 0.61 (8.4).
  static constexpr double kMaxWastePerByte = 1.2;
  // Lists longer than this start with the n-gram scanner or the automaton
  // (on any processor): with thousands of
  // literals in its eight groups the filter lets most positions through, and
  // building the fingerprint tables only to leave them after the first run
  // costs more than it could save. 100,000 host-name pieces on 5 MB of web
  // addresses: black and white CPU time 0.77 -> 0.58 s as substrings, 1.22 ->
  // 0.96 s as wildcards (measured with the automaton); 1,000 host names
  // already leave the fingerprint scanner after their first run (see
  // kMaxWastePerByte).
  static constexpr size_t kMostFingerprintLiterals = 4096;
  // The n-gram scanner serves a list when at most this share of its literals
  // is shorter than four bytes (those need a second scan of their own).
  // Set by reasoning, not measured: host-name and e-mail-domain lists have
  // none; lists of words have many, and the automaton alone scans them in
  // one pass.
  static constexpr double kMostShortShare = 0.02;

  std::vector<std::string> literals_;  // for the next engine, when it is needed
  bool adaptive_ = false;
  std::unique_ptr<FingerprintScanner> fingerprint_;
  std::unique_ptr<AhoCorasickScanner> automaton_;
  std::unique_ptr<GramScanner> grams_;
  std::unique_ptr<AhoCorasickScanner> rest_;  // beside grams_: the literals shorter than four bytes
  std::vector<uint64_t> found_;               // (end, id) of both, to be merged
};

}  // namespace quillon
