#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// Targets are numbered 0 .. kLastTarget; target 0 takes what no mask took.
inline constexpr int kAllTargets = 257;
inline constexpr int kLastTarget = kAllTargets - 1;
// The random split draws one of the targets 0 .. kRandomTargets - 1.
inline constexpr int kRandomTargets = 256;
// The mask splits and the statistics give mask i (from 1) target or record i,
// so they use at most this many masks; black and white tests every mask.
inline constexpr int kMaskTargets = 255;
// The mask count shown beside the mask list as its maximum.
inline constexpr int kMaskListMaximum = kMaskTargets + 1;

// What a new window, and quillon-cli without options, starts with.
inline constexpr int32_t kDefaultBufferSize = 10000;      // lines per buffer before a write
inline constexpr int32_t kDefaultFeedbackInterval = 100;  // lines between two feedback points
inline constexpr std::string_view kDefaultPrepareSetting = "/3010";
inline constexpr std::string_view kDefaultHashLength = "8";  // the salted hash's answer

// The mask list a new window starts with, one web-address ending per line.
inline constexpr std::array<std::string_view, 30> kDefaultMasks = {
    ".com/", ".net/", ".org/", ".info/", ".gov/", ".edu/", ".mil/", ".biz/", ".co/", ".xxx/",
    ".tv/",  ".ru/",  ".ua/",  ".by/",   ".cz/",  ".bg/",  ".sk/",  ".kz/",  ".es/", ".de/",
    ".fr/",  ".uk/",  ".eu/",  ".pl/",   ".ca/",  ".ch/",  ".cn/",  ".jp/",  ".it/", ".kr/",
};

// The generated file name of target k: the source path unchanged, ".", k in
// decimal without leading zeros, ".txt".
std::string DefaultTargetName(std::string_view source, int k);

// The endings of generated names: plain text, and text written compressed
// (quillon-cli --compress-outputs gz|zst).
inline constexpr std::string_view kPlainNameEnding = ".txt";
inline constexpr std::array<std::string_view, 3> kGeneratedNameEndings = {kPlainNameEnding,
                                                                          ".txt.gz", ".txt.zst"};
// The same with another ending in place of ".txt".
std::string DefaultTargetName(std::string_view source, int k, std::string_view ending);

}  // namespace quillon
