"""Vor: fits of positron annihilation lifetime (PALS) spectra from Python.

The functions take the same parameter sets as the ``vor`` command's parameter
files (docs/parameters.md), as dicts or as file paths, and give the same result
objects as ``vor fit --json``, as dicts. The parameter editor's rules apply to
every set; a refusal raises ParameterError with the command's message.

    import vor
    s = vor.read_spectrum("examples/example.dat")
    result = vor.fit(s, auto=True)        # or vor.fit("examples/example.dat", auto=True)
    result.lifetimes, result.fit_variance, result["zero"]
    again = vor.fit(s, params=result.to_params())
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
from ._core import __version__
from ._core import Error, FileError, FitError, InputError, ParameterError, Spectrum, read_spectrum

__all__ = [
    "Error", "FileError", "FitError", "InputError", "ParameterError", "FitResult", "Params", "Spectrum",
    "curves", "distribution", "fit", "fit_many", "read_base", "read_spectrum", "series", "simulate", "__version__",
]


class Params:
    """A fitted parameter set as the start of another fit: what
    FitResult.to_params gives, taken by vor.fit(params=...) as ``vor fit
    --from BASE.PDB:N`` takes a stored set (its model, values and fixed flags,
    through the parameter editor's OK). It pickles, so it travels to workers.
    """

    __slots__ = ("_vor_record", "model", "statistic", "lifetimes")

    def __init__(self, record, model, statistic, lifetimes):
        self._vor_record = bytes(record)
        self.model = model
        self.statistic = statistic
        self.lifetimes = tuple(lifetimes)

    def __getstate__(self):
        return (self._vor_record, self.model, self.statistic, self.lifetimes)

    def __setstate__(self, state):
        self._vor_record, self.model, self.statistic, self.lifetimes = state

    def __repr__(self):
        taus = ", ".join(f"{t:.4g}" for t in self.lifetimes)
        return f"<vor.Params model {self.model}, lifetimes ({taus}) ns>"


class FitResult(dict):
    """The result of vor.fit: the dict ``vor fit --json`` writes (its keys
    stay the dict's keys), with attributes for the usual questions, and the
    fit's curves for vor.curves unless the fit was asked for none (a copy made
    with dict() keeps neither)."""

    __slots__ = ("_curves", "_record")

    def __init__(self, result=(), curves=None, record=None):
        super().__init__(result)
        self._curves = curves
        self._record = record

    def __reduce__(self):
        return (FitResult, (dict(self), self._curves, self._record))

    def __copy__(self):
        return FitResult(self, self._curves, self._record)

    def __deepcopy__(self, memo):
        import copy
        return FitResult(copy.deepcopy(dict(self), memo), copy.deepcopy(self._curves, memo), self._record)

    @property
    def model(self):
        """"none", "stm", "3stm", "dtm" or "etla"."""
        return self["model"]

    @property
    def statistic(self):
        """The statistic the fit minimised: "neyman" or "poisson"."""
        return self.get("statistic")

    @property
    def fit_variance(self):
        """The fit's variance (chi-square or deviance per degree of freedom)."""
        return self["fit_variance"]

    @property
    def warnings(self):
        """The texts of the result's warnings (self["warnings"] has their codes too)."""
        return [w["text"] for w in self.get("warnings", [])]

    @property
    def components(self):
        """The sample components in the fit's order, each a dict of
        "lifetime" (ns), "intensity" (%), "dispersion" and their "dev_" values.
        sorted_components() gives them by lifetime."""
        return [dict(c) for c in self.get("sample") or []]

    def sorted_components(self):
        """The sample components by lifetime, shortest first: the same
        components whatever order the search found them in."""
        return sorted(self.components, key=lambda c: c["lifetime"])

    @property
    def lifetimes(self):
        """The sample lifetimes in ns, a NumPy array in the order of .components."""
        return _np.array([c["lifetime"] for c in self.components], dtype=float)

    @property
    def intensities(self):
        """The sample intensities in %, in the order of .components."""
        return _np.array([c["intensity"] for c in self.components], dtype=float)

    @property
    def deviations(self):
        """The standard deviations: {"lifetimes", "intensities"} as arrays in
        the order of .components, and those of "zero" and "background"."""
        return {
            "lifetimes": _np.array([c["dev_lifetime"] for c in self.components], dtype=float),
            "intensities": _np.array([c["dev_intensity"] for c in self.components], dtype=float),
            "zero": self["zero"]["dev"],
            "background": self["background"]["dev"],
        }

    def to_params(self):
        """The fitted set as the start of the next fit: vor.fit(s, params=r.to_params())."""
        if self._record is None:
            raise TypeError("to_params() needs the result of vor.fit; a result read from a file has no fitted set")
        return Params(self._record, self["model"], self.get("statistic"), self.lifetimes)

    def to_frame(self, sort=False):
        """The components as a pandas DataFrame (pandas is needed for this
        only), one row per component numbered from 1; sort: by lifetime."""
        try:
            import pandas
        except ImportError:
            raise ImportError("FitResult.to_frame needs pandas (Debian: python3-pandas)") from None
        rows = self.sorted_components() if sort else self.components
        columns = ["lifetime", "dev_lifetime", "intensity", "dev_intensity", "dispersion", "dev_dispersion"]
        frame = pandas.DataFrame(rows, columns=columns, index=range(1, len(rows) + 1))
        frame.index.name = "component"
        return frame

    def __repr__(self):
        taus = ", ".join(f"{t:.4g}" for t in self.lifetimes)
        warned = f", {len(self.warnings)} warnings" if self.get("warnings") else ""
        return (f"<vor.FitResult model {self.get('model')}, lifetimes ({taus}) ns, "
                f"fit variance {self.get('fit_variance', float('nan')):.4f}{warned}>")

    def _repr_html_(self):
        """The report's table of the components, with the resolution, zero,
        background and fit variance, for notebooks."""
        import html

        def cell(value, dev, digits=4):
            return f"<td>{value:.{digits}f}</td><td>&plusmn; {dev:.{digits}f}</td>"

        rows = []
        for i, c in enumerate(self.components, 1):
            rows.append(f"<tr><th>{i}</th>{cell(c['lifetime'], c['dev_lifetime'])}"
                        f"{cell(c['intensity'], c['dev_intensity'], 2)}</tr>")
        spectrum = self.get("spectrum", {})
        lines = [f"<tr><th>{html.escape(label)}</th><td colspan='4'>{html.escape(text)}</td></tr>" for label, text in (
            ("Spectrum", f"{spectrum.get('title', '')} ({spectrum.get('file', '')})"),
            ("Fit variance", f"{self.get('fit_variance', float('nan')):.4f} ({self.statistic})"),
            ("Zero", f"{self['zero']['value']:.3f} \u00b1 {self['zero']['dev']:.3f} channels"),
            ("Background", f"{self['background']['value']:.3f} \u00b1 {self['background']['dev']:.3f} counts/channel"),
        ) + tuple(("FWHM", f"{r['fwhm']:.4f} ns ({r['fraction']:.1f} %)") for r in self.get("resolution") or [])
          + tuple(("Warning", w) for w in self.warnings)]
        return ("<table><tr><th></th><th colspan='2'>Lifetime (ns)</th><th colspan='2'>Intensity (%)</th></tr>"
                + "".join(rows) + "".join(lines) + "</table>")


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


def _spectrum(spectrum, calibration):
    """A Spectrum from what vor.fit takes: a Spectrum, a file's path, or counts
    with their calibration."""
    if isinstance(spectrum, Spectrum):
        if calibration is not None:
            raise TypeError("calibration: a Spectrum has its own; give it with counts or a file's path")
        return spectrum
    if isinstance(spectrum, (str, _os.PathLike)):
        return read_spectrum(spectrum) if calibration is None else read_spectrum(spectrum, calibration=calibration)
    if isinstance(spectrum, (bytes, dict)) or not hasattr(spectrum, "__len__"):
        raise TypeError("spectrum: a Spectrum, a spectrum file's path or the counts (with calibration) are expected, "
                        f"not {type(spectrum).__name__}")
    if calibration is None:
        raise TypeError("calibration: counts need their channel width in ns (calibration=...)")
    return Spectrum(spectrum, calibration)


def fit(spectrum, params=None, auto=False, range=None, statistic=None, lines=None, calibration=None,
        curves=True):
    """Fits a spectrum and returns its result (a FitResult, a dict).

    spectrum:  a Spectrum (vor.read_spectrum or vor.Spectrum), the path of a
               spectrum file, or the counts of channels 1..N (a NumPy array or
               a list) with `calibration`, their channel width in ns.
    params:    the starting set: a dict in the parameter file's form, the path
               of a parameter file, or a fitted set (FitResult.to_params(), or
               the FitResult itself); None: a new set with the spectrum's
               estimates.
    auto:      find the sample components from the spectrum ("Auto").
    range:     (first, last): the channels fitted, counted from 1; None: all.
    statistic: "neyman" (weights 1/counts, the default) or "poisson" (the
               likelihood of the counts, unbiased where they are low); None:
               that of the parameter set (a fitted set's own), else neyman.
    lines:     a callable given each line of the calculation (e.g. print).
    curves:    keep the fit's curves for vor.curves (about 60 KB a result);
               False leaves them out.

    The result holds the keys of ``vor fit --json``, the correlation matrix of
    the free parameters included. Raises ParameterError (the set is refused),
    FileError (a file; an OSError too), InputError (a value; a ValueError
    too), FitError (the fit failed), TypeError (an argument of the wrong kind).
    """
    spectrum = _spectrum(spectrum, calibration)
    if isinstance(params, FitResult):
        params = params.to_params()
    if isinstance(params, Params) and statistic is None:
        statistic = params.statistic
    result, fitted_curves, stopped, record = _core.fit(spectrum, params, bool(auto), range, statistic,
                                                       _callable(lines))
    if stopped:
        _stopped_warning("fit")
    return FitResult(result, fitted_curves if curves else None, record)


def fit_many(spectra, params=None, auto=False, range=None, statistic=None, jobs=None, calibration=None,
             curves=False):
    """Fits each spectrum on its own from the same start, `jobs` at a time on
    threads (default: the number of cores), and returns their FitResults in
    the order given. Each fit is vor.fit's: the same result as one by one.

    spectra: Spectrum objects, spectrum files' paths or counts (with
             `calibration`), as vor.fit takes them.
    curves:  False by default: a batch keeps only the results (2 KB each, not
             60); give True to plot them with vor.curves.
    """
    from concurrent.futures import ThreadPoolExecutor

    items = _sequence(spectra, "spectra", "spectra")
    workers = jobs if jobs is not None else (_os.cpu_count() or 1)
    if not isinstance(workers, int) or isinstance(workers, bool) or not 1 <= workers <= 1024:
        raise ValueError("jobs: from 1 to 1024")

    def one(item):
        return fit(item, params, auto=auto, range=range, statistic=statistic, calibration=calibration, curves=curves)

    with ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(one, items))


def distribution(spectrum, params=None, auto=False, fit=False, range=None, grid=None, points=100,
                 regularization=None, resamplings=30, statistic=None, fixed_background=False, lines=None,
                 fixed_resolution=False):
    """The spectrum as a continuous distribution of lifetimes (a dict), as ``vor distribution --json``.

    The set `params` (a dict, a parameter file's path, or a fitted set:
    FitResult.to_params() or the FitResult itself; None: the spectrum's
    estimates) gives the resolution, zero, source and background; with `fit`
    it is fitted first, with `auto` its sample components are searched and
    fitted first. grid: (min, max) in ns (None: FWHM/4 to the window);
    points: lifetimes of the logarithmic grid; regularization: the relative
    smoothing weight (None: chosen automatically); resamplings: Poisson
    resamplings for the band; fixed_background: hold the set's background;
    fixed_resolution: hold the set's zero and FWHM (by default both are
    refined on the distribution's own fit: "zero", "fwhm_scale").

    The arrays (the grid's "tau_ns", "amplitude", "density_pct_per_ln_tau",
    "band_low", "band_high", "band_sd"; the holes' radius and volume densities;
    "theory", "measured", "residuals") are NumPy arrays; "peaks" a list of dicts.
    Raises ParameterError, InputError (a refused setting), FitError.
    """
    if isinstance(params, FitResult):
        params = params.to_params()
    if isinstance(params, Params) and statistic is None:
        statistic = params.statistic
    result = _core.distribution(spectrum, params, bool(auto), bool(fit), range, grid, int(points),
                                regularization, int(resamplings), statistic, bool(fixed_background),
                                _callable(lines), bool(fixed_resolution))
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
        raise TypeError("curves() needs the result of vor.fit with its curves; a result read from a file, or "
                        "one fitted with curves=False, holds none")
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
