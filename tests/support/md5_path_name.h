#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lineops/md5_multi.h"

namespace quillon::testing {

// Names the instances of tests run once per MD5 path.
inline std::string Md5PathName(const ::testing::TestParamInfo<Md5Path>& info) {
  switch (info.param) {
    case Md5Path::kScalar:
      return "Scalar";
    case Md5Path::kAvx2:
      return "Avx2";
    case Md5Path::kAvx512:
      return "Avx512";
  }
  return "Unknown";
}

}  // namespace quillon::testing
