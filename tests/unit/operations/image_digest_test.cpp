#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "operations/image_signature.h"

namespace tarvel {
namespace {

// The test vectors of FIPS 180-2, for each build's back-end (libsodium, BCrypt under wine).
TEST(Sha256Hex, KnownAnswers) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::vector<std::uint8_t> million(1'000'000, 'a');
  EXPECT_EQ(Sha256Hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace tarvel
