/*
 * Checks the one-line texts that describe request and reply payloads, where the first byte selects
 * the wording and later bytes fill in the fields. Both tests walk a table of payloads and compare
 * whole strings, so a change of punctuation or wording fails them. Payloads that are empty, cut
 * short or of an unknown code still get a text.
 */
#include "operations/frame_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DescriptionCase {
  Bytes payload;
  std::string text;
};

// Multi-byte fields are read high byte first: 0x00 0x00 0x35 0x1D is 13597. An update block too
// short for its offset shows question marks instead of numbers.
TEST(FrameDescription, RequestsByNameAndFields) {
  // Six slots of 15/3/3/2, listen on CAN1.
  // clang-format off
  const Bytes config_write{0x06, 15, 3, 3, 2, 15, 3, 3, 2, 15, 3, 3, 2,
                                 15, 3, 3, 2, 15, 3, 3, 2, 15, 3, 3, 2, 0x02};
  // clang-format on
  for (const DescriptionCase& c : std::vector<DescriptionCase>{
           {{0x01}, "version request"},
           {{0x03}, "status request"},
           {{0x05}, "configuration read request"},
           {config_write,
            "configuration write: slots 15/3/3/2 15/3/3/2 15/3/3/2 15/3/3/2 15/3/3/2 15/3/3/2, "
            "listen can1"},
           {{0x06, 1, 2}, "configuration write: 2 bytes, too short for a configuration"},
           {{0x11, 0x00, 0x00, 0x35, 0x1D, 0xA3, 0x0E},
            "update begin: image of 13597 bytes, CRC 0xA30E"},
           {{0x12, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0xAA, 0xBB},
            "update block: offset 512, 2 bytes"},
           {{0x12, 0x00}, "update block: offset ?, ? bytes"},
           {{0x13}, "update end request"},
           {{0x42}, "command 0x42 request"},
           {{}, "empty request"},
       }) {
    EXPECT_EQ(DescribeRequest(c.payload), c.text);
  }
}

TEST(FrameDescription, RepliesByWhatTheyAnswer) {
  Bytes counters{0x83};
  // One code byte plus twelve counters of four bytes makes 49.
  counters.resize(49, 0);
  for (const DescriptionCase& c : std::vector<DescriptionCase>{
           {{0x81, 1, 3}, "version reply: 1.3"},
           {{0x81, 1}, "version reply: 1 byte, not a version"},
           {counters, "status reply: 12 counters"},
           {{0x83, 0, 0}, "status reply: 2 bytes, not the counters"},
           {{0x86}, "configuration write reply, acknowledged"},
           {{0x92}, "update block reply, acknowledged"},
           {{0x7F}, "refused (0x7F)"},
           {{0x05}, "reply with the request code 0x05"},
           {{}, "empty reply"},
       }) {
    // Reply codes are the request code plus 0x80, so 0x05 here is reported as a request code.
    EXPECT_EQ(DescribeReply(c.payload), c.text);
  }
}

}  // namespace
}  // namespace tarvel
