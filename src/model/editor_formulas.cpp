#include "model/editor_formulas.h"

#include "model/trapping.h"

namespace vor {

TrappingFormulas ModelTrappingFormulas() {
  TrappingFormulas f;
  f.Trapping = [](double freeTau, double kappa2, double kappa1, double tau2, double tau1) {
    const TrapIntensities i = EditorTrappingIntensities(freeTau, kappa2, kappa1, tau2, tau1, true);
    return std::pair<double, double>{i.I1, i.I2};
  };
  f.Diffusion = [](double lPlusNm, double alphaX1000, double tauTrapped, double tauBulk,
                   double diameter) -> std::optional<std::pair<double, double>> {
    // A grain without size still gets (finite) numbers, so that OK reaches the
    // check below and names the diameter instead of refusing a blank intensity.
    const DiffusionModesResult m = DiffusionModes(lPlusNm, alphaX1000, tauTrapped, tauBulk, diameter);
    return std::pair<double, double>{m.SumP, m.It};
  };
  f.Check = [](ModelKind model, double freeTau, double par1, double par2, double tau1, double tau2,
                double grainDiameter) {
    TrappingInput in;
    in.Model = model;
    in.FreeTau = model == ModelKind::Dtm ? 0 : freeTau;  // DTM: the field is the grain radius
    in.ModelPar1 = par1;
    in.ModelPar2 = par2;
    in.Tau1 = tau1;
    in.Tau2 = tau2;
    in.GrainDiameter = grainDiameter;
    return ValidateTrappingInput(in);
  };
  return f;
}

}  // namespace vor
