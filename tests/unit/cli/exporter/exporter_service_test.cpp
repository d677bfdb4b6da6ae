/*
 * Hands HTTP requests straight to the exporter service and checks its answers. FakePlant plays the
 * system: it lists ports, opens simulated repeaters and keeps a record of listings, opens and
 * requests. The service checks a request's credentials, path, method and target before it opens a
 * port, so an empty list of opens shows that a refusal touched no device. /metrics reads the
 * configured ports, while /probe reads the one target it is given.
 */
#include "cli/exporter/exporter_service.h"

#include <gtest/gtest.h>

#include "device/command_codes.h"
#include "fake_plant.h"

namespace tarvel::cli {
namespace {

using testing::FakePlant;

HttpRequest Get(std::string path, std::vector<std::pair<std::string, std::string>> params = {}) {
  // The last two fields are the Authorization and Accept-Encoding headers, absent here; tests that
  // need one set it afterwards.
  return HttpRequest{"GET", std::move(path), std::move(params), std::nullopt, std::nullopt};
}

class ExporterServiceTest : public ::testing::Test {
 protected:
  ExporterServiceTest() {
    plant_.Plug("/dev/ttyUSB0", "FT12AB34");
    plant_.Plug("/dev/ttyUSB1", "FT99");
    plant_.Plug("/dev/ttyS0");
    plant_.Plug("/tmp/repeater");  // a simulator's link: no port the system lists
    plant_.Unplug("/tmp/repeater");
    // Unplug took the path out of the listing; a new model under the same name lets it still be
    // opened.
    plant_.devices["/tmp/repeater"] = std::make_shared<sim::RepeaterModel>();
  }
  ExporterService Service(std::vector<std::string> ports, std::vector<std::string> allow,
                          std::map<std::string, std::string> users = {}) {
    // The service works on the plant through this environment, so plant_ must outlive it. It does,
    // being a member of the fixture while services are locals of the tests.
    return ExporterService({std::move(ports), std::move(allow), std::move(users)},
                           plant_.Environment());
  }

  FakePlant plant_;
};

TEST_F(ExporterServiceTest, RequestsItCannotServeGetA4xxAndOpenNothing) {
  ExporterService service = Service({"/tmp/repeater"}, {"/dev/ttyUSB*", "usb:0403"});
  // The status tells the kind of refusal: 404 an unknown path, 405 a method such as POST, 400 a
  // target that is missing, repeated or malformed, 403 one that is well formed but not permitted.
  // Targets are compared as written, so a doubled slash or a .. does not lead to a listed port.
  const struct {
    HttpRequest request;
    int status;
  } cases[] = {
      {Get("/nothing"), 404},
      {Get("/metrics/../probe"), 404},
      {{"POST", "/metrics", {}, std::nullopt, std::nullopt}, 405},
      {{"DELETE", "/probe", {{"target", "/tmp/repeater"}}, std::nullopt, std::nullopt}, 405},
      {Get("/probe"), 400},
      {Get("/probe", {{"module", "x"}}), 400},
      {Get("/probe", {{"target", "/tmp/repeater"}, {"target", "/dev/ttyUSB0"}}), 400},
      {Get("/probe", {{"target", ""}}), 400},
      {Get("/probe", {{"target", "/dev/ttyUSB0\n"}}), 400},
      {Get("/probe", {{"target", std::string(300, 'a')}}), 400},
      {Get("/probe", {{"target", "/etc/passwd"}}), 403},
      {Get("/probe", {{"target", "/dev/ttyS0"}}), 403},    // listed, not allowed
      {Get("/probe", {{"target", "/dev/ttyUSB7"}}), 403},  // allowed, not listed
      {Get("/probe", {{"target", "/dev/ttyUSB0/../../etc/passwd"}}), 403},
      {Get("/probe", {{"target", "/dev//ttyUSB0"}}), 403},  // not as listed
      {Get("/probe", {{"target", "/tmp/repeater2"}}), 403},
      {Get("/probe", {{"target", "serial:FT12AB34"}}), 403},  // a filter not named
  };
  for (const auto& [request, status] : cases) {
    const std::string target =
        request.params.empty() ? std::string() : request.params.front().second;
    EXPECT_EQ(service.Respond(request).status, status)
        << request.method << " " << request.path << " " << target;
  }
  EXPECT_TRUE(plant_.opens.empty());
}

TEST_F(ExporterServiceTest, AProbeOpensWhatPOrAllowNames) {
  ExporterService service =
      Service({"/tmp/repeater"}, {"/dev/ttyUSB*", "serial:FT12AB34", "/dev/ttyS9"});
  for (const std::string target : {"/tmp/repeater", "/dev/ttyUSB1", "serial:FT12AB34"}) {
    const HttpResponse response = service.Respond(Get("/probe", {{"target", target}}));
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    // The label repeats the target as asked for, also when it is a filter. The port found for it
    // shows in the list of opens, where serial:FT12AB34 became /dev/ttyUSB0.
    EXPECT_NE(response.body.find("tarvel_repeater_up{repeater=\"" + target + "\"} 1"),
              std::string::npos)
        << response.body;
  }
  // Named exactly, but not there: a scrape that says so, not a refusal.
  const HttpResponse absent = service.Respond(Get("/probe", {{"target", "/dev/ttyS9"}}));
  EXPECT_EQ(absent.status, 200);
  EXPECT_NE(absent.body.find("tarvel_repeater_up{repeater=\"/dev/ttyS9\"} 0"), std::string::npos);
  // A failed open is recorded too, hence /dev/ttyS9 at the end.
  EXPECT_EQ(plant_.opens, (std::vector<std::string>{"/tmp/repeater", "/dev/ttyUSB1", "/dev/ttyUSB0",
                                                    "/dev/ttyS9"}));
}

TEST_F(ExporterServiceTest, MetricsReadEveryPortOfPOnce) {
  // The port given twice is read once, and one that cannot be opened does not spoil the page for
  // the rest.
  ExporterService service =
      Service({"/dev/ttyUSB0", "/tmp/repeater", "/dev/ttyUSB0", "/nowhere"}, {});
  const HttpResponse response = service.Respond(Get("/metrics"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "text/plain; version=0.0.4; charset=utf-8");
  for (const std::string line :
       {"tarvel_repeater_up{repeater=\"/dev/ttyUSB0\"} 1\n",
        "tarvel_repeater_up{repeater=\"/tmp/repeater\"} 1\n",
        "tarvel_repeater_up{repeater=\"/nowhere\"} 0\n",
        "tarvel_repeater_info{repeater=\"/dev/ttyUSB0\",firmware=\"1.3\",serial=\"FT12AB34\"} 1\n",
        "tarvel_can_frames_total{repeater=\"/tmp/repeater\",channel=\"can1\",direction=\"rx\"} 0\n",
        "tarvel_slot_bit_rate_bits_per_second{repeater=\"/dev/ttyUSB0\",slot=\"6\"} 250000\n",
        "tarvel_slot_sample_point_ratio{repeater=\"/dev/ttyUSB0\",slot=\"1\"} 0.75\n",
        "tarvel_listen_mode{repeater=\"/dev/ttyUSB0\",channel=\"can0\"} 0\n"}) {
    // The line end in each text makes the value match in full: without it 250000 would also be
    // found in 2500001.
    EXPECT_NE(response.body.find(line), std::string::npos) << line << response.body;
  }
  EXPECT_EQ(response.body.find("repeater=\"/nowhere\",channel"), std::string::npos)
      << "a repeater that is down has no counters";
  EXPECT_EQ(std::count(plant_.opens.begin(), plant_.opens.end(), "/dev/ttyUSB0"), 1);
}

TEST_F(ExporterServiceTest, AScrapeListsThePortsOnceForAllItsReads) {
  const auto listings_of = [&](const HttpRequest& request, ExporterService& service) {
    // Counts by difference, since the three services share one plant.
    const int before = plant_.listings;
    EXPECT_EQ(service.Respond(request).status, 200);
    return plant_.listings - before;
  };
  // Filters are looked up at every read; plain ports only for their adapters' serial numbers,
  // with the details once a minute.
  ExporterService filters = Service({"serial:FT12AB34", "serial:FT99", "/tmp/repeater"}, {});
  EXPECT_EQ(listings_of(Get("/metrics"), filters), 1);
  EXPECT_EQ(listings_of(Get("/metrics"), filters), 1);
  // Two scrapes of three repeaters make 6 reads. This has to come before the next service adds its
  // own.
  EXPECT_EQ(plant_.CountRequests(kCmdReadStatusCounters), 6);
  ExporterService plain = Service({"/dev/ttyUSB0", "/dev/ttyUSB1", "/tmp/repeater"}, {});
  EXPECT_EQ(listings_of(Get("/metrics"), plain), 1);
  EXPECT_EQ(listings_of(Get("/metrics"), plain), 0);
  // A probe's target that a pattern admits: checked and opened by one list.
  ExporterService probe = Service({}, {"/dev/ttyUSB*"});
  EXPECT_EQ(listings_of(Get("/probe", {{"target", "/dev/ttyUSB1"}}), probe), 1);
}

TEST_F(ExporterServiceTest, AnswersInGzipForAClientThatTakesIt) {
  ExporterService service = Service({"/dev/ttyUSB0", "/tmp/repeater"}, {"/dev/ttyUSB*"});
  const auto header = [](const HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
      if (key == name) {
        return value;
      }
    }
    // An absent header gives an empty text, which lets the plain answer be checked for having no
    // Content-Encoding.
    return std::string();
  };
  for (const std::string path : {"/metrics", "/probe"}) {
    const std::vector<std::pair<std::string, std::string>> params = {{"target", "/dev/ttyUSB1"}};
    HttpRequest request = Get(path, path == "/probe" ? params : decltype(params){});
    request.accept_encoding = "gzip";
    const HttpResponse gzip = service.Respond(request);
    // q=0 refuses a coding even though the header names it.
    request.accept_encoding = "gzip;q=0, identity";
    const HttpResponse plain = service.Respond(request);
    ASSERT_EQ(gzip.status, 200) << path;
    EXPECT_EQ(header(gzip, "Content-Encoding"), "gzip") << path;
    EXPECT_EQ(header(plain, "Content-Encoding"), "") << path;
    // Both answers need Vary, the plain one too: a cache must know that the body depends on
    // Accept-Encoding, or it could hand gzip to a client that cannot read it.
    EXPECT_EQ(header(gzip, "Vary"), "Accept-Encoding") << path;
    EXPECT_EQ(header(plain, "Vary"), "Accept-Encoding") << path;
    // The gzip magic; the plain text begins with its first family.
    EXPECT_EQ(gzip.body.substr(0, 2), "\x1f\x8b") << path;
    EXPECT_EQ(plain.body.substr(0, 25), "# HELP tarvel_repeater_up") << path;
  }
}

TEST_F(ExporterServiceTest, BasicAuthenticationPaysForBcryptOncePerCredentials) {
  // "secret", bcrypt at cost 4 (made with Python's crypt module over libxcrypt).
  ExporterService service =
      Service({"/tmp/repeater"}, {},
              {{"prometheus", "$2b$04$FMcMmdBSli1RAgsuGXLtEeY6dOjyr1FJTzXUNX.xRPLyUi1cFHHTS"}});
  const auto with = [](std::optional<std::string> authorization) {
    HttpRequest request = Get("/metrics");
    request.authorization = std::move(authorization);
    return request;
  };
  const HttpResponse none = service.Respond(with(std::nullopt));
  EXPECT_EQ(none.status, 401);
  ASSERT_EQ(none.headers.size(), 1U);
  // A 401 has to tell the client which scheme to use, and this header does so.
  EXPECT_EQ(none.headers[0].first, "WWW-Authenticate");
  // Among these are a wrong password, an unknown name, another scheme, a scheme with nothing after
  // it and text that is not base64.
  for (const std::string wrong :
       {"Basic cHJvbWV0aGV1czpzZWNyZXU=",  // prometheus:secreu
        "Basic b3RoZXI6c2VjcmV0",          // other:secret
        "Bearer cHJvbWV0aGV1czpzZWNyZXQ=", "Basic", "Basic !!!!", "Basic cHJvbWV0aGV1cw=="}) {
    EXPECT_EQ(service.Respond(with(wrong)).status, 401) << wrong;
  }
  // Credentials are checked before a repeater is read.
  EXPECT_TRUE(plant_.opens.empty());
  // The same header again and again, so that a remembered result has to admit it as the first
  // check did.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(service.Respond(with("Basic cHJvbWV0aGV1czpzZWNyZXQ=")).status, 200);  // :secret
  }
}

}  // namespace
}  // namespace tarvel::cli
