#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/fingerprint_scanner.h"

struct hs_database;
struct hs_scratch;

namespace quillon {

// Finds many byte strings at once in a run of bytes. The fingerprint scanner
// is fastest for a few dozen to a few hundred literals that seldom begin
// alike, such as web address endings; vectorscan's literal mode holds its
// speed for thousands of literals and for literals common in the text. So a
// scanner starts with the fingerprint scanner (where the processor has AVX2)
// and moves to vectorscan for good once a run shows that too many positions
// pass the fingerprint filter. Both find exactly the same occurrences.
// Empty literals are left out: they never match.
class LiteralScanner {
 public:
  // Fastest is the one to use; the others stay with one way, so that tests
  // can check every way on one machine (the fingerprint ones need AVX2).
  enum class Engine { Fastest, Fingerprint, FingerprintAvx2, Vectorscan };
  explicit LiteralScanner(const std::vector<std::string>& literals,
                          Engine engine = Engine::Fastest);
  ~LiteralScanner();
  LiteralScanner(const LiteralScanner&) = delete;
  LiteralScanner& operator=(const LiteralScanner&) = delete;

  // Calls onMatch(id, end) for every occurrence of every literal in bytes,
  // where id is the literal's index and end the offset just past it.
  template <typename OnMatch>
  void Scan(std::string_view bytes, OnMatch&& onMatch) {
    if (fingerprint_) {
      const size_t work = fingerprint_->Scan(bytes, onMatch);
      if (adaptive_ && bytes.size() >= kJudgedBytes &&
          static_cast<double>(work) > kMaxWorkPerByte * static_cast<double>(bytes.size())) {
        UseVectorscan();
      }
      return;
    }
    if (database_ == nullptr) return;
    ScanRaw(bytes, &CallThrough<OnMatch>, &onMatch);
  }

  // Whether the scanner has moved to (or started with) vectorscan.
  bool usesVectorscan() const { return !fingerprint_; }

 private:
  using RawCallback = void (*)(void* context, unsigned id, unsigned long long end);
  template <typename OnMatch>
  static void CallThrough(void* context, unsigned id, unsigned long long end) {
    (*static_cast<OnMatch*>(context))(id, static_cast<size_t>(end));
  }
  void ScanRaw(std::string_view bytes, RawCallback callback, void* context);
  void UseVectorscan();
  // Prepares the vectorscan database; returns why it could not, or "".
  std::string CompileVectorscan();

  // Runs shorter than this say too little about the text to judge by.
  static constexpr size_t kJudgedBytes = size_t{64} << 10;
  // Work spent in vain (positions passing the filter plus literals compared
  // there, less two per occurrence) per byte scanned, above which vectorscan
  // is faster. 30 and 255 web address endings on web addresses: 0.004 and
  // 0.006; 100 common words: 0.11 (the fingerprint scanner at 0.47 GB/s,
  // vectorscan 1.94); 50 host names, most of them beginning with "www.":
  // 0.17 (1.37 against 1.75 GB/s).
  static constexpr double kMaxWorkPerByte = 0.04;

  std::vector<std::string> literals_;
  bool adaptive_ = false;
  std::unique_ptr<FingerprintScanner> fingerprint_;
  size_t longest_ = 0;
  hs_database* database_ = nullptr;
  hs_scratch* scratch_ = nullptr;
};

}  // namespace quillon
