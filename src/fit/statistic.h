#pragma once
// The statistic a fit minimises. It is an option of each fit, not part of the
// parameter record: a stored set does not say which statistic produced it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vor {

enum class FitStatistic : std::uint8_t {
  // Weighted least squares with the weight 1/y of the measured y = count + 1:
  // the residual (T - y)/sqrt(y v).
  Neyman,
  // The binned Poisson likelihood of the measured counts: the signed deviance
  // residual, unbiased where counts are low.
  Poisson,
};

// "neyman" and "poisson", the names of the command line and the files.
inline const char* StatisticName(FitStatistic s) { return s == FitStatistic::Poisson ? "poisson" : "neyman"; }

inline std::optional<FitStatistic> StatisticFromName(std::string_view name) {
  if (name == "neyman") return FitStatistic::Neyman;
  if (name == "poisson") return FitStatistic::Poisson;
  return std::nullopt;
}

}  // namespace vor
