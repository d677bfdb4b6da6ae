// The exporter's pure parts: the text format, the rules for --allow and targets, the web
// configuration, basic authentication's header and bcrypt.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <zlib.h>

#include "cli/exporter/basic_auth.h"
#include "cli/exporter/gzip_text.h"
#include "cli/exporter/listen_address.h"
#include "cli/exporter/metrics_text.h"
#include "cli/exporter/repeater_metrics.h"
#include "cli/exporter/target_access.h"
#include "cli/exporter/web_config.h"
#include "device/repeater_config.h"

namespace tarvel::cli {
namespace {

TEST(MetricsTextTest, LabelValuesAndSampleValuesAsPrometheusReadsThem) {
  // The raw string keeps its backslash as typed; the line break has to come from an ordinary
  // literal beside it. Backslash, quote and line break are the three characters a label value must
  // escape.
  EXPECT_EQ(EscapeLabelValue(R"(C:\a"b)"
                             "\nc"),
            R"(C:\\a\"b\nc)");
  // An integer is printed from all its 64 bits. Passed as a double it would round to
  // 18446744073709551616.
  EXPECT_EQ(SampleValue(std::uint64_t{18446744073709551615U}), "18446744073709551615");
  // 2^32 + 10: a whole double beyond 32 bits is written without an exponent or a decimal point.
  EXPECT_EQ(SampleValue(4294967306.0), "4294967306");
  EXPECT_EQ(SampleValue(0.75), "0.75");
  EXPECT_EQ(SampleValue(1.0 / 3), "0.3333333333333333");
  EXPECT_EQ(SampleValue(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(SampleValue(std::numeric_limits<double>::quiet_NaN()), "NaN");

  MetricsText text;
  text.Family("x_total", "counter", "a\\b\nc");
  text.Sample("x_total", LabelText({{"repeater", "/dev/\"q\""}, {"channel", "can0"}}), {},
              std::uint64_t{3});
  // A sample's labels come in two ready-made parts, joined by a comma when both have text. Without
  // labels, as in the next call, the braces go as well.
  text.Sample("x_total", LabelText({{"repeater", "a\\b"}}), R"(channel="can1")", 4294967306.0);
  text.Sample("x_total", {}, {}, 0.5);
  EXPECT_EQ(text.text(),
            "# HELP x_total a\\\\b\\nc\n# TYPE x_total counter\n"
            "x_total{repeater=\"/dev/\\\"q\\\"\",channel=\"can0\"} 3\n"
            "x_total{repeater=\"a\\\\b\",channel=\"can1\"} 4294967306\n"
            "x_total 0.5\n");
}

// Up with everything read, down, up before its configuration was read.
std::vector<RepeaterScrape> ThreeScrapes() {
  std::vector<RepeaterScrape> scrapes(3);
  scrapes[0].repeater = "/dev/ttyUSB0";
  scrapes[0].up = true;
  scrapes[0].duration_s = 0.0125;
  // More than 32 bits hold: a total cut to 32 bits would come out as 10. The page shows this one
  // as the frames CAN0 sent.
  scrapes[0].totals[0] = 4294967306U;
  scrapes[0].version = FirmwareVersion{1, 3};
  scrapes[0].config = DefaultConfig();
  scrapes[0].config->listen_can1 = 1;
  scrapes[0].serial = "FT12AB34";
  scrapes[1].repeater = "serial:FT99";
  scrapes[1].reason = "in use by another program";
  scrapes[2].repeater = "/tmp/a\"b";
  scrapes[2].up = true;
  scrapes[2].version = FirmwareVersion{2, 0};
  return scrapes;
}

TEST(RepeaterMetricsTest, EachFamilyIsOneGroupWhoeverWroteItsLines) {
  const std::vector<RepeaterScrape> plain = ThreeScrapes();
  const std::string expected = RepeaterMetrics(plain);
  // As /metrics answers: every reader has written its repeater's lines; or some (a read that
  // ended in an exception carries none).
  for (const std::vector<bool>& written : {std::vector{true, true, true}, {false, true, false}}) {
    std::vector<RepeaterScrape> scrapes = ThreeScrapes();
    for (std::size_t r = 0; r < scrapes.size(); ++r) {
      if (written[r]) {
        // SamplesOf writes a repeater's lines ahead of time. Whether they are there must change
        // who writes them and not a byte of the page.
        scrapes[r].samples = std::make_shared<const RepeaterSamples>(SamplesOf(scrapes[r]));
      }
    }
    EXPECT_EQ(RepeaterMetrics(scrapes), expected);
  }

  // The format asks for all lines of a family together, under its one TYPE line.
  std::istringstream lines(expected);
  std::set<std::string> families;
  std::string family;
  // Samples of each repeater, by its label as the lines write it.
  std::map<std::string, int> samples_of;
  const std::string labels[] = {R"(repeater="/dev/ttyUSB0")", R"(repeater="serial:FT99")",
                                R"(repeater="/tmp/a\"b")"};
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# TYPE ")) {
      family = line.substr(7, line.find(' ', 7) - 7);
      // insert reports false for a name already in the set, so a family split into two groups
      // fails here.
      EXPECT_TRUE(families.insert(family).second) << family;
      continue;
    }
    if (line.starts_with("#")) {
      continue;
    }
    // A sample under another family's TYPE line fails here, so the page cannot be ordered by
    // repeater.
    EXPECT_EQ(line.substr(0, line.find('{')), family) << line;
    for (const std::string& label : labels) {
      const std::string after = line.substr(line.find('{') + 1);
      if (after.starts_with(label + ",") || after.starts_with(label + "}")) {
        ++samples_of[label];
      }
    }
  }
  EXPECT_EQ(families.size(), kMetricFamilyCount);
  // Up: 1 up, 1 duration, 1 info, 12 counters, 6 + 6 slots, 2 listen modes; down: up and
  // duration; no configuration read yet: no slots, no listen modes.
  EXPECT_EQ(samples_of[labels[0]], 29);
  EXPECT_EQ(samples_of[labels[1]], 2);
  // The first repeater's lines without 12 for the slots and 2 for the listen modes: 29 - 14 = 15.
  EXPECT_EQ(samples_of[labels[2]], 15);
  EXPECT_NE(expected.find("tarvel_can_frames_total{repeater=\"/dev/ttyUSB0\",channel=\"can0\","
                          "direction=\"tx\"} 4294967306\n"),
            std::string::npos);
  EXPECT_NE(expected.find("tarvel_listen_mode{repeater=\"/dev/ttyUSB0\",channel=\"can1\"} 1\n"),
            std::string::npos);
}

TEST(GzipTest, AcceptEncodingHeaders) {
  // A weight of zero refuses gzip however it is written, and 0.001 is still a yes. The name
  // ignores case and must match whole, so gzipped does not count; * stands for any coding. Text
  // with no coding in it is a no, not an error.
  const struct {
    const char* header;
    bool gzip;
  } cases[] = {
      {"gzip", true},  // what Prometheus sends
      {"GZIP", true},
      {"deflate, gzip;q=0.5, br", true},
      {" gzip ; q=1 ", true},
      {"*", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"gzip;Q=0.", false},
      {"gzip;q=0.001", true},
      {"identity", false},
      {"x-gzip2, gzipped", false},
      {"", false},
      {",,;", false},
  };
  for (const auto& [header, gzip] : cases) {
    EXPECT_EQ(AcceptsGzip(header), gzip) << header;
  }
}

std::string Gunzip(const std::string& member) {
  z_stream stream{};
  // 15 is zlib's largest window; adding 16 makes inflate accept the gzip wrapper and nothing else.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  stream.avail_in = static_cast<uInt>(member.size());
  std::string text;
  int result = Z_OK;
  // inflate gives Z_OK while there is progress, Z_STREAM_END at the end of the member and an error
  // such as Z_BUF_ERROR when the input stops short, so a cut-off member leaves the loop and fails
  // the check below.
  while (result == Z_OK) {
    char buffer[4096];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END) << "not one whole gzip member";
  EXPECT_EQ(stream.avail_in, 0U) << "bytes after the member";
  inflateEnd(&stream);
  return text;
}

TEST(GzipTest, MembersWrittenPieceByPieceReadBackWhole) {
  // An answer of 64 repeaters as /metrics writes it (more than one step of the output), then an
  // answer of one and an empty one from the same writer, as answers come one after another.
  std::vector<RepeaterScrape> many;
  for (int i = 0; i < 64; ++i) {
    // The returned vector lives until the loop ends, so its scrapes can be changed and moved out.
    for (RepeaterScrape& scrape : ThreeScrapes()) {
      scrape.repeater += std::to_string(i);
      many.push_back(std::move(scrape));
    }
  }
  const MetricsPieces pieces(many);
  GzipWriter writer;
  ASSERT_TRUE(writer.ok());
  for (const std::string_view piece : pieces.pieces()) {
    writer.Write(piece);
  }
  // Finish closes the member and leaves the writer ready for the next text; the two members that
  // follow must hold nothing of the one before.
  const std::optional<std::string> first = writer.Finish();
  ASSERT_TRUE(first);
  EXPECT_EQ(Gunzip(*first), pieces.Text());
  EXPECT_LT(first->size(), pieces.size() / 8);

  writer.Write("tarvel_repeater_up{repeater=\"/dev/ttyUSB0\"} 1\n");
  const std::optional<std::string> second = writer.Finish();
  ASSERT_TRUE(second);
  EXPECT_EQ(Gunzip(*second), "tarvel_repeater_up{repeater=\"/dev/ttyUSB0\"} 1\n");
  // No Write at all still gives a whole gzip member, one that unpacks to nothing.
  const std::optional<std::string> empty = writer.Finish();
  ASSERT_TRUE(empty);
  EXPECT_EQ(Gunzip(*empty), "");
}

TEST(TargetAccessTest, AllowTextsAndTargets) {
  // A pattern must be an absolute path, and wildcards belong to paths: serial:FT* is refused. A
  // name without wildcards needs no slash, as COM3 shows. An empty text and one with a tab are
  // refused too.
  for (const std::string good : {"/dev/ttyUSB*", "/dev/ttyUSB[0-3]", "serial:FT12AB34",
                                 "usb:0403:6001", "id:FTDI", "/dev/ttyUSB0", "COM3"}) {
    EXPECT_TRUE(CheckAllow(good).ok()) << good;
  }
  for (const std::string bad : {"", "ttyUSB*", "dev/tty?", "serial:FT*", "/dev/tty\tUSB0"}) {
    EXPECT_FALSE(CheckAllow(bad).ok()) << bad;
  }

  SerialPortInfo usb0{"/dev/ttyUSB0", "", std::nullopt, {}};
  usb0.identity.vendor_id = "0403";
  usb0.identity.serial_number = "FT12AB34";
  const SerialPortInfo acm0{"/dev/ttyACM0", "", std::nullopt, {}};
  const SerialPortInfo hidden{"/dev/.hidden", "", std::nullopt, {}};
  const std::vector<SerialPortInfo> listed{usb0, acm0, hidden};
  // The first list admits a name by exact comparison, listed or not. The patterns and the usb
  // filter of the second admit a path only if it is in `listed`. Admits gets the listing as an
  // argument, so the cases do not depend on the ports of the machine that runs them.
  const TargetAccess access({"/tmp/sim"}, {"/dev/ttyUSB*", "usb:0403", "/dev/*"});
  const struct {
    const char* target;
    bool admitted;
  } cases[] = {
      {"/tmp/sim", true},        // -p, as given
      {"/dev/ttyUSB0", true},    // listed, the pattern and the filter admit it
      {"/dev/ttyACM0", true},    // listed, /dev/* covers it
      {"/dev/.hidden", false},   // a leading dot is not covered by *
      {"/dev/ttyUSB1", false},   // covered, but not listed
      {"/dev/tty/USB0", false},  // * does not cross a /
      {"/dev/../etc/passwd", false},
      {"serial:FT12AB34", false},  // a filter is admitted only as named
      {"/tmp/sim ", false},
      {"", false},
  };
  for (const auto& [target, admitted] : cases) {
    EXPECT_EQ(access.Admits(target, listed), admitted) << target;
  }
  EXPECT_FALSE(TargetAccess({}, {}).Admits("/dev/ttyUSB0", listed)) << "nothing by default";
}

TEST(ListenAddressTest, AddressesAndPorts) {
  // Port 0 is accepted: the system then picks a free one. An empty host means all IPv4 interfaces.
  // An IPv6 address needs brackets, since in ::1:80 nothing tells the port from the address. Ports
  // end at 65535, and text after the number is refused.
  const struct {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  } cases[] = {
      {"127.0.0.1:9852", "127.0.0.1", 9852},
      {"[::1]:80", "::1", 80},
      {":9852", "0.0.0.0", 9852},
      {"localhost:0", "localhost", 0},
      {"127.0.0.1", nullptr, 0},
      {"::1:80", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:-1", nullptr, 0},
      {"h:80x", nullptr, 0},
      {"[::1:80", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const auto& [text, host, port] : cases) {
    const Outcome<ListenAddress, std::string> address = ParseListenAddress(text);
    if (host == nullptr) {
      ASSERT_FALSE(address) << text;
      EXPECT_FALSE(address.error().empty());
    } else {
      ASSERT_TRUE(address) << text << ": " << address.error();
      EXPECT_EQ(address->host, host);
      EXPECT_EQ(address->port, port);
    }
  }
}

// $2b$ names the bcrypt variant and 04 the cost, 2^4 = 16 rounds, the lowest bcrypt takes, so a
// check costs little time.
constexpr const char* kHash = "$2b$04$FMcMmdBSli1RAgsuGXLtEeY6dOjyr1FJTzXUNX.xRPLyUi1cFHHTS";

TEST(WebConfigTest, TheFormatOfPrometheusExporters) {
  // The second argument is the folder that relative paths start from: exporter.crt and ca.crt are
  // joined to it, the absolute key path stays as it is.
  const Outcome<WebConfig, std::string> full = ParseWebConfig(
      "tls_server_config:\n  cert_file: exporter.crt\n  key_file: /etc/tarvel/exporter.key\n"
      "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.crt\n"
      "  min_version: TLS12\nbasic_auth_users:\n  prometheus: " +
          std::string(kHash) + "\n",
      "/etc/tarvel");
  ASSERT_TRUE(full) << full.error();
  ASSERT_TRUE(full->tls);
  EXPECT_EQ(full->tls->cert_file, "/etc/tarvel/exporter.crt");  // from the file's folder
  EXPECT_EQ(full->tls->key_file, "/etc/tarvel/exporter.key");
  EXPECT_EQ(full->tls->client_ca_file, "/etc/tarvel/ca.crt");
  EXPECT_TRUE(full->tls->require_client_cert);
  EXPECT_EQ(full->tls->min_version, "TLS12");
  EXPECT_EQ(full->users.at("prometheus"), kHash);

  // An empty text is a valid configuration that turns on neither TLS nor users.
  const Outcome<WebConfig, std::string> empty = ParseWebConfig("", "");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->tls);
  EXPECT_TRUE(empty->users.empty());

  // The message must name the mistake, so a part of it is compared. Unknown keys are refused and
  // not skipped, so a misspelt or unsupported setting cannot go unnoticed. The certificate and key
  // come only as a pair, and a client CA only with a client_auth_type.
  const struct {
    std::string text;
    const char* error_part;
  } refused[] = {
      {"tls_server_config:\n  cert_file: a.crt\n", "cert_file and key_file"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  cipher_suites: [x]\n",
       "unknown key 'cipher_suites'"},
      {"http_server_config:\n  http2: false\n", "unknown key 'http_server_config'"},
      {"basic_auth_users:\n  alice: secret\n", "no bcrypt hash"},
      {"basic_auth_users:\n  alice: $1$abc$defghijklmnopqrstuvwxyz\n", "no bcrypt hash"},
      {"basic_auth_users:\n  \"a:b\": " + std::string(kHash) + "\n", "cannot be a name"},
      {"basic_auth_users: [alice]\n", "names with their bcrypt hashes"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: SSL3\n",
       "no TLS version"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: "
       "RequireAnyClientCert\n",
       "not one tarvelctl knows"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_ca_file: c\n",
       "only with client_auth_type"},
      {"- a\n- b\n", "no map"},
      {"tls_server_config: {cert_file: [\n", "not YAML"},
  };
  for (const auto& [text, error_part] : refused) {
    const Outcome<WebConfig, std::string> config = ParseWebConfig(text, "");
    ASSERT_FALSE(config) << text;
    EXPECT_NE(config.error().find(error_part), std::string::npos) << text << "\n" << config.error();
  }
}

TEST(BasicAuthTest, HeaderAndBcrypt) {
  // The first colon splits name from password, so a password may hold colons but a name may not.
  // The web configuration refuses the name a:b to match.
  const std::optional<Credentials> parsed = ParseBasicAuthorization("Basic YTpiOmM=");  // a:b:c
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "a");
  EXPECT_EQ(parsed->password, "b:c");
  const std::optional<Credentials> empty_password = ParseBasicAuthorization("Basic YTo=");  // a:
  ASSERT_TRUE(empty_password);
  EXPECT_EQ(empty_password->password, "");
  // Refused here are, among others, a scheme in lower case, a character outside base64 and base64
  // that is cut short.
  for (const char* bad : {"", "Basic ", "basic YTpi", "Basic YTpi!", "Basic YWI=", "Basic YTp"}) {
    EXPECT_FALSE(ParseBasicAuthorization(bad)) << bad;
  }

  EXPECT_TRUE(BcryptMatches("secret", kHash));
  EXPECT_FALSE(BcryptMatches("secret ", kHash));
  // Only the last character of the hash differs, and that is enough to fail.
  EXPECT_FALSE(
      BcryptMatches("secret", "$2b$04$FMcMmdBSli1RAgsuGXLtEeY6dOjyr1FJTzXUNX.xRPLyUi1cFHHTT"));
  EXPECT_FALSE(BcryptMatches("secret", "nonsense"));

  BasicAuth auth(std::map<std::string, std::string>{{"prometheus", kHash}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(auth.Admits("Basic cHJvbWV0aGV1czpzZWNyZXQ="));
    EXPECT_FALSE(auth.Admits("Basic cHJvbWV0aGV1czpzZWNyZXU="));
  }
  // Eight calls carry two different headers, so bcrypt runs twice: the refusal is remembered as
  // well as the admission.
  EXPECT_EQ(auth.bcrypt_runs(), 2) << "each name and password is checked once";
}

}  // namespace
}  // namespace tarvel::cli
