#pragma once
// The ETLA layout the model tests share: one Ps slot (tau(inf) 2 ns, tau(0)
// 1 ns), one localizing e+ slot and plain components after it, on top of the
// geometry of `base`.

#include "model/context.h"

namespace vor {

inline TModelContext EtlaTestContext(int kind, TModelContext base = {}) {
  TModelContext ctx = std::move(base);
  ctx.Etla.On = true;
  ctx.Etla.Kind = kind;
  ctx.Etla.PsSlots = kind == 4 ? 0 : kind >= 2 ? 2 : 1;
  ctx.Etla.LocalizingSlots = 1;
  ctx.Etla.PlainSlots = 1;
  ctx.Sample.Count = 4;
  ctx.Sample.Tau[1] = 2.0;
  ctx.Etla.R[1] = 1.0;        // tau(0) = 1 ns
  ctx.Etla.InvGamma[1] = 5;   // slow enough that every ortho rate stays below 4/ns
  ctx.Etla.EInf = 2 / 0.6 - 1;  // etha(inf) = 0.6
  ctx.Etla.Etha0 = 0.9;
  ctx.Etla.IoIp = 3;
  ctx.Etla.SecondPhase = 0.25;
  ctx.Etla.SecondPhaseTau = 1.5;
  for (int k = 2; k <= 4; ++k) {
    ctx.Sample.Tau[k] = 0.1 * k + 0.1;
    ctx.Etla.R[k] = 0.5;
    ctx.Etla.InvGamma[k] = 0.05;
  }
  return ctx;
}

}  // namespace vor
