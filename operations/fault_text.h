// Why an exchange failed, in words for tarvelctl and the page (the window keeps its one text).
#pragma once

#include <string>
#include <string_view>

#include "link/outcome.h"

namespace tarvel {

// "no reply from the repeater (...)", "bytes came, but no valid reply among them (...)", "the
// repeater refused the request", "wrong reply code 0x95", "the port has gone (unplugged?): ...".
std::string FaultText(const LinkFault& fault);

// What to look at next after such a fault on port, as a question for the operator: silence asks
// for power, cable and the port; bytes without a valid reply for another device on the port or
// another line speed; a refusal, a late reply, a lost port or a stop have none (empty).
std::string FaultAdvice(const LinkFault& fault, std::string_view port);

}  // namespace tarvel
