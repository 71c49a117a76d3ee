#include "lineops/literal_scanner.h"

#include <dlfcn.h>
#include <hs/hs.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace quillon {

namespace {

struct ScanContext {
  void (*callback)(void*, unsigned, unsigned long long);
  void* context;
  unsigned long long offset;  // where this piece starts in the whole run
  unsigned long long reportFrom;  // ends at or before this were reported by the previous piece
};

using ScanFunction = hs_error_t (*)(const hs_database_t*, const char*, unsigned, unsigned,
                                   hs_scratch_t*, match_event_handler, void*);

// The scanner and the platform to prepare databases for. vectorscan 5.4.9
// (Debian 12) misses literal matches near the end of the scanned bytes in its
// AVX-512 code, so where its AVX2 code is there we call that directly, with
// databases prepared for it, and never leave the choice to hs_scan.
struct ScanPath {
  ScanFunction scan = &hs_scan;
  hs_platform_info_t platform{};
  bool fixedPlatform = false;
};

ScanPath ChooseScanPath() {
  ScanPath path;
  struct Candidate {
    const char* symbol;
    bool supported;
    unsigned long long features;
  };
  const Candidate candidates[] = {
      {"avx2_hs_scan", __builtin_cpu_supports("avx2") != 0, HS_CPU_FEATURES_AVX2},
      {"corei7_hs_scan", __builtin_cpu_supports("sse4.2") != 0, 0}};
  for (const Candidate& candidate : candidates) {
    if (!candidate.supported) continue;
    void* symbol = ::dlsym(RTLD_DEFAULT, candidate.symbol);
    if (symbol == nullptr) continue;
    path.scan = reinterpret_cast<ScanFunction>(symbol);
    path.platform.tune = HS_TUNE_FAMILY_GENERIC;
    path.platform.cpu_features = candidate.features;
    path.fixedPlatform = true;
    return path;
  }
  return path;
}

const ScanPath& TheScanPath() {
  static const ScanPath path = ChooseScanPath();
  return path;
}

int OnHsMatch(unsigned int id, unsigned long long /*from*/, unsigned long long to,
              unsigned int /*flags*/, void* context) {
  auto* scan = static_cast<ScanContext*>(context);
  const unsigned long long end = scan->offset + to;
  if (end > scan->reportFrom) scan->callback(scan->context, id, end);
  return 0;
}

}  // namespace

LiteralScanner::LiteralScanner(const std::vector<std::string>& literals, Engine engine)
    : literals_(literals) {
  if (engine != Engine::Vectorscan && FingerprintScanner::Supported()) {
    fingerprint_ = std::make_unique<FingerprintScanner>(
        literals, engine == Engine::FingerprintAvx2 ? FingerprintScanner::Width::kAvx2
                                                    : FingerprintScanner::Width::kWidest);
    adaptive_ = engine == Engine::Fastest;
    return;
  }
  const std::string error = CompileVectorscan();
  if (!error.empty()) throw std::runtime_error("Cannot prepare the masks: " + error);
}

void LiteralScanner::UseVectorscan() {
  // Should vectorscan refuse the literals, the fingerprint scanner goes on:
  // it finds the same, only more slowly.
  adaptive_ = false;
  if (CompileVectorscan().empty()) fingerprint_.reset();
}

std::string LiteralScanner::CompileVectorscan() {
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> ids;
  std::vector<unsigned> flags;
  for (size_t i = 0; i < literals_.size(); ++i) {
    if (literals_[i].empty()) continue;
    expressions.push_back(literals_[i].data());
    lengths.push_back(literals_[i].size());
    ids.push_back(static_cast<unsigned>(i));
    flags.push_back(0);
    longest_ = std::max(longest_, literals_[i].size());
  }
  if (expressions.empty()) return "";

  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK,
                           TheScanPath().fixedPlatform ? &TheScanPath().platform : nullptr,
                           &database_, &error) != HS_SUCCESS) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    hs_free_compile_error(error);
    database_ = nullptr;
    return message;
  }
  if (hs_alloc_scratch(database_, &scratch_) != HS_SUCCESS) {
    hs_free_database(database_);
    database_ = nullptr;
    return "out of memory";
  }
  return "";
}

LiteralScanner::~LiteralScanner() {
  if (scratch_ != nullptr) hs_free_scratch(scratch_);
  if (database_ != nullptr) hs_free_database(database_);
}

void LiteralScanner::ScanRaw(std::string_view bytes, RawCallback callback, void* context) {
  // The scanner takes at most UINT_MAX bytes at a time; longer runs are scanned
  // in overlapping pieces so that no occurrence across a seam is missed.
  constexpr size_t kPiece = size_t{1} << 30;
  ScanContext scan{callback, context, 0, 0};
  size_t start = 0;
  for (;;) {
    const size_t length = std::min(bytes.size() - start, kPiece);
    scan.offset = start;
    TheScanPath().scan(database_, bytes.data() + start, static_cast<unsigned>(length), 0, scratch_,
                       &OnHsMatch, &scan);
    if (start + length >= bytes.size()) break;
    scan.reportFrom = start + length;
    start = start + length - (longest_ - 1);
  }
}

}  // namespace quillon
