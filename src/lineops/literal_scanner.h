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

// Finds many byte strings at once in a run of bytes: with the fingerprint
// scanner where the processor has AVX2, else with vectorscan's literal mode.
// Empty literals are left out: they never match.
class LiteralScanner {
 public:
  // Fastest is the one to use; the others let tests check every way on one
  // machine (FingerprintAvx2 needs AVX2).
  enum class Engine { Fastest, FingerprintAvx2, Vectorscan };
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
      fingerprint_->Scan(bytes, onMatch);
      return;
    }
    if (database_ == nullptr) return;
    ScanRaw(bytes, &CallThrough<OnMatch>, &onMatch);
  }

 private:
  using RawCallback = void (*)(void* context, unsigned id, unsigned long long end);
  template <typename OnMatch>
  static void CallThrough(void* context, unsigned id, unsigned long long end) {
    (*static_cast<OnMatch*>(context))(id, static_cast<size_t>(end));
  }
  void ScanRaw(std::string_view bytes, RawCallback callback, void* context);

  std::unique_ptr<FingerprintScanner> fingerprint_;
  size_t longest_ = 0;
  hs_database* database_ = nullptr;
  hs_scratch* scratch_ = nullptr;
};

}  // namespace quillon
