#!/usr/bin/env python3
"""The worked example of docs/python.md: reads the example spectrum, fits it
with Auto and draws the fit and its residuals into docs/images/python-fit.png.

    PYTHONPATH=build/src/python python3 docs/python_example.py
"""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import vor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Read the spectrum and fit it, letting Auto find the sample components.
spectrum = vor.read_spectrum(os.path.join(root, "examples", "example.dat"))
print(spectrum)
result = vor.fit(spectrum, auto=True)

print(f"fit variance {result['fit_variance']:.4f}")
for k, c in enumerate(result["sample"], start=1):
    print(f"component {k}: {c['lifetime']:.4f}({c['dev_lifetime'] * 1e4:.0f}) ns"
          f"  {c['intensity']:6.2f}({c['dev_intensity'] * 100:.0f}) %")

# The fit's curves over the fitted channels, then two panels: counts on a
# logarithmic scale with every component, and the weighted residuals.
c = vor.curves(result, spectrum)
fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 6), height_ratios=(3, 1),
                                  constrained_layout=True)
top.semilogy(c["time"], c["measured"], ".", ms=2, color="0.45", label="measured")
for curve, label in zip(c["components"], c["labels"]):
    top.semilogy(c["time"], curve, lw=1, label=label)
top.semilogy(c["time"], c["theory"], color="k", lw=1.2, label="fit")
top.set_ylim(0.5 * result["background"]["value"], 2 * c["measured"].max())
top.set_ylabel("counts per channel")
top.set_title(spectrum.title, fontsize=10)
top.legend(fontsize=8, ncol=2)
bottom.plot(c["time"], c["residuals"], lw=0.6, color="k")
bottom.axhline(0, color="0.6", lw=0.8)
bottom.set_xlabel("time after time zero (ns)")
bottom.set_ylabel("residual (σ)")
fig.savefig(os.path.join(root, "docs", "images", "python-fit.png"), dpi=110)
