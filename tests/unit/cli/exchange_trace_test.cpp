/*
 * Checks how the link's traffic is put into words. DescribeRequest and DescribeReply turn one
 * payload into a phrase, and ExchangeTrace writes such phrases to a sink as it is told of sends,
 * received bytes and the end of a reply window. The trace tests feed it frames made by
 * EncodeFrame, so the trace has to find the payload in the bytes again. Malformed and cut-off
 * input must still give a description.
 */
#include "cli/exchange_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/frame_description.h"
#include "link/frame_codec.h"

namespace tarvel::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DescriptionCase {
  Bytes payload;
  std::string text;
};

TEST(FrameDescription, RequestsByNameAndFields) {
  Bytes config_write{0x06};
  for (int slot = 0; slot < 6; ++slot) {
    config_write.insert(config_write.end(), {15, 3, 3, 2});
  }
  // The last byte is the listen mode, 0x02 for can1, which makes 1 + 24 + 1 = 26 bytes in all.
  config_write.push_back(0x02);
  // Numbers are sent with the high byte first: 0x35 0x1D is 53 x 256 + 29 = 13597. Byte counts
  // leave out the code, and a field that is cut off reads as a question mark.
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
  // The 49 bytes are the code and 12 counters of 4 bytes each.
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
    EXPECT_EQ(DescribeReply(c.payload), c.text);
  }
}

// Every line the trace writes, with the stamp's time column left out.
class TraceLines {
 public:
  ExchangeTrace::LineSink Sink() {
    // The sink keeps a pointer to this object, which must therefore outlive the trace; the tests
    // declare it first.
    return
        [this](const std::string& line) { lines.push_back(line.substr(line.find(" ms  ") + 5)); };
  }
  std::vector<std::string> lines;
};

TEST(ExchangeTrace, AnExchangeWithARetryAndALateFrame) {
  TraceLines out;
  ExchangeTrace trace(1000, ExchangeTrace::RawBytes::kNone, out.Sink());
  const Bytes request = EncodeFrame(Bytes{0x01});
  trace.OnSend(1000, 1, 3, request, static_cast<int>(request.size()));
  trace.OnReceive(1100, Bytes{'x', 'y'});  // noise, no frame
  // std::nullopt marks a window that ended without a reply. The second window, which had one, adds
  // no line of its own.
  trace.OnWindowEnd(1201, 201, std::nullopt);
  trace.OnSend(1201, 2, 3, request, 3);
  const Bytes reply = EncodeFrame(Bytes{0x81, 1, 3});
  // A reply that arrives in two reads.
  trace.OnReceive(1210, Bytes(reply.begin(), reply.begin() + 5));
  trace.OnReceive(1212, Bytes(reply.begin() + 5, reply.end()));
  trace.OnWindowEnd(1212, 11, 3);
  EXPECT_EQ(out.lines, (std::vector<std::string>{
                           "tx  version request (try 1 of 3)",
                           "rx  2 bytes without a valid frame",
                           "--  no reply in 201 ms (try 1 of 3)",
                           "tx  version request (try 2 of 3), only 3 of 8 bytes written",
                           "rx  version reply: 1.3",
                       }));
}

TEST(ExchangeTrace, LongFramesAreShortenedUnlessEveryByteIsAsked) {
  Bytes block{0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
  // Seven bytes of header, the code, a 4-byte offset and the 2-byte length 0x0200, then 512 of
  // data. A frame writes a byte as two hex digits between a start and an end byte and adds two
  // bytes to the payload: 2 + 2 x (519 + 2) = 1044.
  block.resize(7 + 512, 0x5A);
  const Bytes frame = EncodeFrame(block);
  ASSERT_EQ(frame.size(), 1044u);
  const Bytes version = EncodeFrame(Bytes{0x01});

  TraceLines shortened;
  ExchangeTrace trace(0, ExchangeTrace::RawBytes::kShortened, shortened.Sink());
  trace.OnSend(0, 1, 3, frame, static_cast<int>(frame.size()));
  trace.OnSend(0, 1, 3, version, static_cast<int>(version.size()));
  EXPECT_EQ(shortened.lines.at(0),
            "tx  update block: offset 0, 512 bytes (try 1 of 3)  02 31 30 31 32 30 30 30 30 30 30 "
            "30 30 30 32 30 ... (1044 bytes)");
  EXPECT_EQ(shortened.lines.at(1), "tx  version request (try 1 of 3)  02 31 30 30 31 31 31 03");

  TraceLines all;
  ExchangeTrace full(0, ExchangeTrace::RawBytes::kAll, all.Sink());
  full.OnSend(0, 1, 3, frame, static_cast<int>(frame.size()));
  const std::string& line = all.lines.at(0);
  const std::string bytes = line.substr(line.find(")  ") + 3);
  // Two digits and a space for each byte, without the last space: 1044 x 3 - 1 = 3131 characters.
  EXPECT_EQ(bytes.size(), frame.size() * 3 - 1);
}

}  // namespace
}  // namespace tarvel::cli
