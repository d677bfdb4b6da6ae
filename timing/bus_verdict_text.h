// A bus judgement in words, as every front end shows it.
#pragma once

#include <string>

#include "timing/bus_judgement.h"

namespace tarvel {

// "rate 9.9 % off"; "the round trip needs 13 quanta up to the sample point and the timing has 13:
// none left to resynchronise"; "tolerates ±0.24 %, the bus needs ±0.35 %" (also when it suits,
// with the figures the other way round).
std::string BusVerdictReason(const BusJudgement& judgement);

// A fraction of one in percent with two significant digits ("0.24", "9.9", "12"), without the
// sign; more digits when that is what tells it from `other` (0.2427 against 0.2431 reads 0.2427
// and 0.2431). For the texts above and the lists that show a tolerance.
std::string PercentFigure(const ExactRatio& fraction, const ExactRatio& other);
std::string PercentFigure(const ExactRatio& fraction);

// "12.3 m": a length in whole decimetres.
std::string DecimetresText(std::int64_t decimetres);

}  // namespace tarvel
