// Where the exporter listens: --listen ADDRESS:PORT.
#pragma once

#include <string>
#include <string_view>

#include "link/outcome.h"

namespace tarvel::cli {

struct ListenAddress {
  std::string host;  // "127.0.0.1", "::1", "0.0.0.0"
  int port = 0;      // 0: any free port (the one chosen is logged)
};

// "127.0.0.1:9852", "[::1]:9852", ":9852" (every address): the address, or the reason it is none.
Outcome<ListenAddress, std::string> ParseListenAddress(std::string_view text);

}  // namespace tarvel::cli
