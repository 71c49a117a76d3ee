#define LZ4F_STATIC_LINKING_ONLY  // LZ4F_getErrorCode, to tell memory from damage
#include <lz4frame.h>

#include "engine/source/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

// lz4 frames, as the lz4 tool writes them by default; the legacy format of
// `lz4 -l` is named, not read.
class Lz4Source final : public CompressedSource {
 public:
  explicit Lz4Source(FileBytes file) : CompressedSource(std::move(file), SourceFormat::Lz4) {
    if (LZ4F_isError(LZ4F_createDecompressionContext(&context_, LZ4F_VERSION)) != 0) {
      throw NotEnoughMemory("reading the source");
    }
  }
  ~Lz4Source() override { LZ4F_freeDecompressionContext(context_); }
  Lz4Source(const Lz4Source&) = delete;
  Lz4Source& operator=(const Lz4Source&) = delete;

 private:
  void StartMember(std::string_view ahead) override {
    if (IsLegacyLz4(ahead)) {
      CannotRead(
          "holds lz4 data in the legacy format of `lz4 -l`, which this program does not "
          "read.");
    }
  }

  Step Decode(std::string_view input, char* out, size_t size) override {
    size_t taken = input.size();
    size_t given = size;
    const size_t result = LZ4F_decompress(context_, out, &given, input.data(), &taken, nullptr);
    if (LZ4F_isError(result) != 0) {
      if (LZ4F_getErrorCode(result) == LZ4F_ERROR_allocation_failed) {
        throw CompressedDataError(NotEnoughMemory("decompressing the source").what());
      }
      Damaged(LZ4F_getErrorName(result));
    }
    // 0: the frame ended, and all its text is out.
    return {.taken = taken, .given = given, .memberEnded = result == 0, .filled = given == size};
  }

  LZ4F_dctx* context_ = nullptr;
};

}  // namespace

std::unique_ptr<ByteSource> OpenLz4Source(FileBytes file) {
  return std::make_unique<Lz4Source>(std::move(file));
}

}  // namespace quillon
