#!/usr/bin/env python3
"""The same fit twice in one run: the whole `vor fit` process, and the fit of the
same model written with NumPy and SciPy as a user would write it (least_squares,
finite-difference Jacobian). Prints the times and their ratio.

    python3 bench/scipy_fit_compare.py --vor build-bench/src/cli/vor

The spectrum: 3 sample and 2 source components (bench/data/two_gauss_truth.json),
two Gaussians, 2048 channels of 0.025 ns, 2e6 counts and 20 per channel of
background, drawn by `vor simulate`. Both fits start from
bench/data/two_gauss_start.json's values and vary the same quantities: three
lifetimes, three intensities, both FWHMs, the zero and the background (the source
lifetimes, its share and the second Gaussian's fraction and shift fixed).
Times are the minimum and the median of --repetitions runs each, taken in turn.
"""

import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

import numpy as np
from scipy.optimize import least_squares
from scipy.special import erfc

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
CHANNELS, CALIBRATION, ZERO, COUNTS, BACKGROUND = 2048, 0.025, 200.3, 2e6, 20


def read_spectrum(path):
    with open(path) as f:
        lines = f.read().split("\n")[4:]  # title, calibration, two key lines
    return np.array([float(v) for line in lines for v in line.split()])


# --- the user's model -------------------------------------------------------
def survival(t, tau, sigma):
    """Exponential of lifetime tau convolved with a Gaussian of width sigma:
    the fraction not yet annihilated at time t (the prompt part included).
    Broadcasts: every component against every Gaussian at every boundary."""
    x = t / (np.sqrt(2) * sigma)
    q = sigma / (np.sqrt(2) * tau)
    # exp(-t/tau + sigma^2/2tau^2) erfc(q - x), written so that it cannot overflow
    with np.errstate(over="ignore", invalid="ignore"):
        decay = 0.5 * np.exp(-t / tau + q * q) * erfc(q - x)
    decay = np.where(np.isfinite(decay), decay, 0.0)
    return 0.5 * erfc(x) + decay


def model(p, edges, src_tau, src_frac, src_share, frac2, shift2):
    taus, amps = p[0:3], p[3:6]
    fwhm1, fwhm2, zero, bg = p[6], p[7], p[8], p[9]
    src = src_share / (1 - src_share) * amps.sum()
    # Axes: component (3 sample, 2 source), Gaussian (2), channel boundary.
    tau = np.concatenate([taus, src_tau])[:, None, None]
    area = np.concatenate([amps, src * np.asarray(src_frac)])[:, None]
    weight = np.array([1 - frac2, frac2])
    sigma = (np.array([fwhm1, fwhm2]) / (2 * np.sqrt(2 * np.log(2))))[:, None]
    t = (edges[None, :] - zero - np.array([0.0, shift2])[:, None]) * CALIBRATION
    s = survival(t, tau, sigma)
    # channel contents per component and Gaussian, weighted and summed
    return np.einsum("kg,kgn->n", area * weight, s[..., :-1] - s[..., 1:]) + bg


def scipy_fit(counts, start):
    sample = start["sample"]
    source = start["source"]["components"]
    res = start["resolution"]["components"]
    src_tau = [c["lifetime"] for c in source]
    src_frac = [1 - source[1]["intensity"] / 100, source[1]["intensity"] / 100]
    total = counts.sum() - len(counts) * start["background"]["value"]
    share = start["source"]["contribution"] / 100
    p0 = np.array([c["lifetime"] for c in sample] +
                  [(1 - share) * total * c["intensity"] / 100 for c in sample] +
                  [res[0]["fwhm"], res[1]["fwhm"], start["zero"]["value"], start["background"]["value"]])
    ch = np.arange(1, len(counts) + 1, dtype=float)
    edges = np.append(ch, ch[-1] + 1)  # channel k covers [k, k + 1)
    first = int(start["zero"]["value"]) - 50
    sel = slice(first, len(counts))
    y = counts[sel]
    w = 1 / np.sqrt(np.maximum(y, 1))
    e = edges[first:]
    args = (src_tau, src_frac, share, res[1]["fraction"] / 100, res[1]["shift"])

    calls = [0]

    def residuals(p):
        calls[0] += 1
        return (model(p, e, *args) - y) * w

    r = least_squares(residuals, p0, x_scale="jac")
    r.calls = calls[0]  # the model's evaluations, the Jacobian's differences included
    chisq = 2 * r.cost / (len(y) - len(p0))
    return r, chisq


# --- timing -----------------------------------------------------------------
def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vor", required=True, help="the vor program")
    parser.add_argument("--repetitions", type=int, default=15)
    args = parser.parse_args()

    with open(os.path.join(DATA, "two_gauss_start.json")) as f:
        start = json.load(f)
    with tempfile.TemporaryDirectory() as tmp:
        spectrum = os.path.join(tmp, "two_gauss.dat")
        subprocess.run([args.vor, "simulate", "--params", os.path.join(DATA, "two_gauss_truth.json"),
                        "--channels", str(CHANNELS), "--calibration", str(CALIBRATION), "--zero", str(ZERO),
                        "--counts", str(COUNTS), "--background", str(BACKGROUND), "--seed", "7",
                        "-o", spectrum], check=True, capture_output=True)
        counts = read_spectrum(spectrum)
        first = int(start["zero"]["value"]) - 50
        fit_cmd = [args.vor, "fit", spectrum, "--params", os.path.join(DATA, "two_gauss_start.json"),
                   "--range", f"{first + 1}:{CHANNELS}", "--quiet"]

        def run_vor():
            return subprocess.run(fit_cmd, check=True, capture_output=True, text=True).stdout

        report = run_vor()
        r, chisq = scipy_fit(counts, start)
        vor_times, py_times = [], []
        for _ in range(args.repetitions):
            t = time.perf_counter()
            run_vor()
            vor_times.append(time.perf_counter() - t)
            t = time.perf_counter()
            scipy_fit(counts, start)
            py_times.append(time.perf_counter() - t)

    variance = next((line for line in report.splitlines() if "variance" in line.lower()), "").strip()
    print(f"SciPy fit alone:    min {min(py_times) * 1e3:8.2f} ms, median {statistics.median(py_times) * 1e3:8.2f} ms"
          f"  ({r.calls} model evaluations, chisq {chisq:.4f}, lifetimes {', '.join(f'{t:.4f}' for t in r.x[:3])})")
    print(f"vor fit (process):  min {min(vor_times) * 1e3:8.2f} ms, median {statistics.median(vor_times) * 1e3:8.2f} ms"
          f"  ({variance})")
    print(f"SciPy / vor:        min {min(py_times) / min(vor_times):8.2f},    median "
          f"{statistics.median(py_times) / statistics.median(vor_times):8.2f}")


if __name__ == "__main__":
    main()
