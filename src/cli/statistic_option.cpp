// The fit statistic of the fitting commands: an option of the run, never of
// the stored set.

#include "cli/commands.h"
#include "json/params_file.h"

namespace vor::cli {

void AddStatisticOption(CLI::App& sub, std::string& value) {
  sub.add_option("--statistic", value,
                 "neyman (weights 1/counts, the default) or poisson (the likelihood of the counts, unbiased "
                 "where they are low); not stored in the base")
      ->check(CLI::IsMember({"neyman", "poisson"}));
}

FitStatistic ChosenStatistic(const std::string& option, const nlohmann::json& doc, const std::string& paramsPath) {
  // CLI11 has checked the option's value.
  return ChooseStatistic(StatisticFromName(option), doc, paramsPath);
}

}  // namespace vor::cli
