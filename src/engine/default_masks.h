#pragma once

#include <array>
#include <string_view>

namespace quillon {

// The mask list a new window starts with, one web-address ending per line.
inline constexpr std::array<std::string_view, 30> kDefaultMasks = {
    ".com/", ".net/", ".org/", ".info/", ".gov/", ".edu/", ".mil/", ".biz/", ".co/", ".xxx/",
    ".tv/",  ".ru/",  ".ua/",  ".by/",   ".cz/",  ".bg/",  ".sk/",  ".kz/",  ".es/", ".de/",
    ".fr/",  ".uk/",  ".eu/",  ".pl/",   ".ca/",  ".ch/",  ".cn/",  ".jp/",  ".it/", ".kr/",
};

}  // namespace quillon
