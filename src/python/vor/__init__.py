"""Vor: fits of positron annihilation lifetime (PALS) spectra from Python.

The functions take the same parameter sets as the ``vor`` command's parameter
files (docs/parameters.md), as dicts or as file paths, and give the same result
objects as ``vor fit --json``, as dicts. The parameter editor's rules apply to
every set; a refusal raises ParameterError with the command's message.

    import vor
    s = vor.read_spectrum("examples/example.dat")
    result = vor.fit(s, auto=True)
    c = vor.curves(result, s)

Calculations run without the interpreter's lock, so fits on threads run side
by side. Ctrl-C (or a notebook's interrupt) during a calculation stops it after
its current iteration, as in the terminal; a second one cancels it
(KeyboardInterrupt).
"""

import os as _os
import warnings as _warnings

import numpy as _np

from . import _core
from ._core import Error, FitError, InputError, ParameterError, Spectrum, read_spectrum

__all__ = [
    "Error", "FitError", "InputError", "ParameterError", "FitResult", "Spectrum",
    "curves", "distribution", "fit", "read_base", "read_spectrum", "series", "simulate",
]


class FitResult(dict):
    """The result of vor.fit: the dict ``vor fit --json`` writes, which also
    keeps the fit's curves for vor.curves (a copy made with dict() does not)."""

    __slots__ = ("_curves",)


def _sequence(value, name, of):
    """`value` as a list, refused when it is one item (a text would be taken
    letter by letter)."""
    if isinstance(value, (str, bytes, _os.PathLike, Spectrum, dict)):
        raise TypeError(f"{name}: a list of {of} is expected, not one {type(value).__name__}")
    try:
        return list(value)
    except TypeError:
        raise TypeError(f"{name}: a list of {of} is expected, not {type(value).__name__}") from None


def _keys(value, name):
    keys = _sequence(value, name, "keys")
    for k in keys:
        if not isinstance(k, str):
            raise TypeError(f"{name}: keys are texts, not {type(k).__name__}")
    return keys


def _callable(lines):
    if lines is not None and not callable(lines):
        raise TypeError(f"lines: a callable (e.g. print) or None is expected, not {type(lines).__name__}")
    return lines


def _stopped_warning(what):
    _warnings.warn(f"vor.{what}: stopped by an interrupt; the result is that of the last iteration",
                   RuntimeWarning, stacklevel=3)


def fit(spectrum, params=None, auto=False, range=None, statistic=None, lines=None):
    """Fits a spectrum and returns its result (a FitResult, a dict).

    spectrum:  a Spectrum (vor.read_spectrum or vor.Spectrum).
    params:    the starting set: a dict in the parameter file's form, or the path
               of a parameter file; None: a new set with the spectrum's estimates.
    auto:      find the sample components from the spectrum ("Auto").
    range:     (first, last): the channels fitted, counted from 1; None: all.
    statistic: "neyman" (weights 1/counts, the default) or "poisson" (the
               likelihood of the counts, unbiased where they are low); None:
               the parameter set's "statistic", else neyman (docs/parameters.md).
    lines:     a callable given each line of the calculation (e.g. print).

    The result holds the keys of ``vor fit --json``, the correlation matrix of
    the free parameters included. Raises ParameterError (the set is refused),
    InputError (a file or value), FitError (the fit failed).
    """
    result, fitted_curves, stopped = _core.fit(spectrum, params, bool(auto), range, statistic, _callable(lines))
    if stopped:
        _stopped_warning("fit")
    out = FitResult(result)
    out._curves = fitted_curves
    return out


def distribution(spectrum, params=None, auto=False, fit=False, range=None, grid=None, points=100,
                 regularization=None, resamplings=30, statistic=None, fixed_background=False, lines=None):
    """The spectrum as a continuous distribution of lifetimes (a dict), as ``vor distribution --json``.

    The set `params` (a dict or a parameter file's path; None: the spectrum's
    estimates) gives the resolution, zero, source and background; with `fit`
    it is fitted first, with `auto` its sample components are searched and
    fitted first. grid: (min, max) in ns (None: FWHM/4 to the window);
    points: lifetimes of the logarithmic grid; regularization: the relative
    smoothing weight (None: chosen automatically); resamplings: Poisson
    resamplings for the band; fixed_background: hold the set's background.

    The arrays (the grid's "tau_ns", "amplitude", "density_pct_per_ln_tau",
    "band_low", "band_high", "band_sd"; the holes' radius and volume densities;
    "theory", "measured", "residuals") are NumPy arrays; "peaks" a list of dicts.
    Raises ParameterError, InputError (a refused setting), FitError.
    """
    result = _core.distribution(spectrum, params, bool(auto), bool(fit), range, grid, int(points),
                                regularization, int(resamplings), statistic, bool(fixed_background),
                                _callable(lines))
    for part in (result["grid"], result["holes"], result):
        for key, value in part.items():
            if isinstance(value, list) and all(isinstance(v, (int, float)) for v in value) and key != "peaks":
                part[key] = _np.asarray(value, dtype=float)
    return result


def simulate(params, channels, calibration, zero, counts, background, seed=None, noise=True,
             title="Simulated spectrum"):
    """Returns the counts of channels 1..channels (a NumPy array) of the set `params`.

    As ``vor simulate``: `counts` annihilations over all times share the
    components by their intensities, on a background of `background` counts per
    channel, with time zero at channel `zero` and `calibration` ns per channel.
    With noise, Poisson counts are drawn (the same as ``vor simulate --seed``
    for the same seed; seed=None draws a fresh one each call); noise=False gives
    the theoretical spectrum itself.
    """
    return _core.simulate(params, int(channels), float(calibration), float(zero), float(counts),
                          float(background), seed, bool(noise), str(title))


def series(spectra, params, globals=(), fixed=(), jobs=None, base=None, sum=None, lines=None, statistic=None):
    """Fits a series of spectra with one parameter set, as ``vor series`` does.

    spectra: spectrum files or Spectrum objects; the first is the primary one,
             fitted first from `params` (a dict or a parameter file's path).
    globals: keys (docs/series.md) of parameters common to all spectra and fitted
             together; fixed: keys kept at the primary fit's values.
    jobs:    spectra fitted side by side (default: the number of cores).
    base:    a result base (PDB) to append the records to; None: a temporary one.
    sum:     a file for the sum of the peak-aligned spectra.
    statistic: of every fit, as for vor.fit.

    Returns {"settings", "simultaneous", "globals", "correlation", "search",
    "stopped", "stop_reason", "global_warnings", "files"}: the keys, the global
    values with their deviations and correlations, the global search's figures,
    whether and why the run ended before it converged (a RuntimeWarning says
    so too), the global values' warnings, and each spectrum's result, as ``vor
    series --json`` writes them.
    """
    result = _core.series(_sequence(spectra, "spectra", "spectrum files or Spectrum objects"), params,
                          _keys(globals, "globals"), _keys(fixed, "fixed"), jobs, base, sum, _callable(lines),
                          statistic)
    if result.get("stopped"):
        _warnings.warn(f"vor.series: {result['stop_reason']}; the values are not those of the minimum",
                       RuntimeWarning, stacklevel=2)
    return result


def read_base(path):
    """Returns every parameter set of a result base (PDB) as a result dict."""
    return _core.read_base(path)


def curves(result, spectrum):
    """The curves of a fit, as arrays over the fitted channels, for plotting.

    result:   the FitResult of vor.fit for `spectrum`.
    Returns a dict: "channel" (numbers from 1), "time" (ns after time zero),
    "measured", "theory", "residuals" ((measured - theory) / sqrt(theory)),
    "components" (one row per component curve, each with the background) and
    "labels". Counts are as the fit sees them: each measured count plus 1, the
    convention of the result's background.
    """
    fitted = getattr(result, "_curves", None) if isinstance(result, FitResult) else None
    if fitted is None:
        raise TypeError("curves() needs the result of vor.fit; a result read from a file holds no curves")
    first = fitted["first"]
    measured = fitted["measured"]
    channel = _np.arange(first, first + len(measured))
    if not isinstance(spectrum, Spectrum) or len(spectrum) < channel[-1] or not _np.allclose(
            _np.asarray(spectrum.counts[first - 1:channel[-1]]) + 1.0, measured, rtol=1e-12, atol=0):
        raise InputError("curves(): the result was not fitted to this spectrum")
    theory = fitted["theory"]
    with _np.errstate(divide="ignore", invalid="ignore"):
        residuals = (measured - theory) / _np.sqrt(theory)
    components = _np.array(fitted["components"]).reshape(len(fitted["components"]), len(measured))
    return {
        "channel": channel,
        "time": (channel - result["zero"]["value"]) * result["spectrum"]["calibration"],
        "measured": measured,
        "theory": theory,
        "residuals": residuals,
        "components": components,
        "labels": list(fitted["labels"]),
    }
