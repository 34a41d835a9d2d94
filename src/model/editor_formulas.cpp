#include "model/editor_formulas.h"

#include "model/trapping.h"

namespace vor {

TrappingFormulas ModelTrappingFormulas() {
  TrappingFormulas f;
  f.trapping = [](double freeTau, double kappa2, double kappa1, double tau2, double tau1) {
    const TrapIntensities i = EditorTrappingIntensities(freeTau, kappa2, kappa1, tau2, tau1, true);
    return std::pair<double, double>{i.I1, i.I2};
  };
  f.diffusion = [](double lPlusNm, double alphaX1000, double tauTrapped, double tauBulk,
                   double diameter) -> std::optional<std::pair<double, double>> {
    if (!(diameter > 0)) return std::nullopt;  // nothing to show until the grain has a size
    const DiffusionModesResult m = DiffusionModes(lPlusNm, alphaX1000, tauTrapped, tauBulk, diameter);
    return std::pair<double, double>{m.SumP, m.It};
  };
  return f;
}

}  // namespace vor
