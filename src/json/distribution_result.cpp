// The JSON of a lifetime distribution (distribution_result.h).

#include "json/distribution_result.h"

#include "json/result_file.h"

namespace vor {

// The peak list is built first because the shape of an entry varies; the rest is one nested
// initializer. Values go out as they stand in `d`, with no rounding or range check here. A number
// that is not finite stays in the object, but the library writes it as null when the object is
// turned into text.
nlohmann::json DistributionJson(const DistributionResult& d, const TParamRecord& set) {
  using nlohmann::json;
  // Started as an array so that a distribution without peaks gives [] and not null.
  json peaks = json::array();
  for (const DistributionPeak& p : d.Peaks) {
    json k = {{"centroid_ns", p.Centroid},     {"dev_centroid_ns", p.DevCentroid},
              {"area_pct", p.Area},            {"dev_area_pct", p.DevArea},
              {"sd_ln_tau", p.SdLogTau},       {"dev_sd_ln_tau", p.DevSdLogTau},
              {"sd_tau_ns", p.SdTau},          {"dev_sd_tau_ns", p.DevSdTau},
              {"mode_ns", p.Mode},             {"first_point", p.First},
              {"sd_tau_quarter_weight_ns", p.SdTauQuarterWeight},
              {"sd_tau_fourfold_weight_ns", p.SdTauFourfoldWeight},
              {"last_point", p.Last},          {"ortho_positronium", p.OrthoPositronium}};
    // The hole sizes are present only for these peaks. For the others the five keys are absent,
    // not zero, so a reader has to look at `ortho_positronium` before asking for them.
    if (p.OrthoPositronium) {
      k["radius_at_centroid_nm"] = p.RadiusAtCentroid;
      k["mean_radius_nm"] = p.MeanRadius;
      k["sd_radius_nm"] = p.SdRadius;
      k["mean_volume_nm3"] = p.MeanVolume;
      k["sd_volume_nm3"] = p.SdVolume;
    }
    peaks.push_back(k);
  }
  // The library makes an object of a braced list when each element is a pair that starts with a
  // string, and an array otherwise. An entry added here without its key would turn its whole level
  // into a list.
  return json{
      {"grid", {{"tau_ns", d.Tau},
                {"amplitude", d.Amplitude},
                {"density_pct_per_ln_tau", d.Density},
                {"band_low", d.BandLow},
                {"band_high", d.BandHigh},
                {"band_sd", d.BandSd}}},
      {"peaks", peaks},
      {"holes", {{"relation", "Tao-Eldrup, spherical, delta R 0.1656 nm"},
                 {"radius_nm", d.Radius},
                 {"radius_density_pct_per_nm", d.RadiusDensity},
                 {"radius_band_low", d.BandLowRadius},
                 {"radius_band_high", d.BandHighRadius},
                 {"volume_nm3", d.Volume},
                 {"volume_density_pct_per_nm3", d.VolumeDensity}}},
      {"regularization", d.Regularization},
      {"regularization_automatic", d.AutomaticRegularization},
      {"regularization_absolute", d.Weight},
      {"statistic", StatisticName(d.Statistic)},
      {"fit_variance", d.FitVariance},
      {"sum_of_squares", d.Chisq},
      {"effective_parameters", d.EffectiveParameters},
      {"resamplings", d.Resamplings},
      {"sample_area", d.SampleArea},
      {"source_contribution_pct", d.SourceContr},
      {"background", d.Background},
      {"background_free", d.FreeBackground},
      {"zero", d.Zero},
      {"fwhm_scale", d.FwhmScale},
      {"resolution_free", d.FreeResolution},
      {"first_channel", d.FirstChan},
      {"last_channel", d.LastChan},
      {"theory", d.Theory},
      {"measured", d.Measured},
      {"residuals", d.Residuals},
      {"discrete", ResultJson(set)},
  };
}

}  // namespace vor
