"""The Python module against the vor command: the same files, keys, results and
messages. Run by ctest with PYTHONPATH at the built package and VOR_BINARY and
VOR_SOURCE_DIR set."""

import json
import locale
import os
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import warnings

import numpy as np

import vor

SOURCE = os.environ.get("VOR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("VOR_BINARY", "vor")
EXAMPLE = os.path.join(SOURCE, "examples", "example.dat")
PARAMS = os.path.join(SOURCE, "examples", "params-none.json")


def run_vor(*args, folder):
    return subprocess.run([BINARY, *args], cwd=folder, capture_output=True, text=True)


def without_stamp(result):
    """A result without the date and time of its calculation."""
    return {k: v for k, v in result.items() if k not in ("date", "time")}


class Folder(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_json(self, name, doc):
        with open(self.path(name), "w") as f:
            json.dump(doc, f)
        return self.path(name)

    def cli_fit(self, *args):
        out = self.path("cli.json")
        run = run_vor("fit", *args, "--json", out, "--quiet", folder=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out) as f:
            return json.load(f)


class LocaleTest(Folder):
    """Under a decimal-comma locale, as many labs' desktops set it, every number
    is read and written as under the C locale."""

    def test_fits_under_a_decimal_comma_locale_are_the_fits_under_c(self):
        expected = without_stamp(vor.fit(vor.read_spectrum(EXAMPLE), params=PARAMS))
        expected_auto = without_stamp(vor.fit(vor.read_spectrum(EXAMPLE), auto=True))
        previous = locale.setlocale(locale.LC_ALL)
        try:
            locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        except locale.Error:
            self.skipTest("de_DE.UTF-8 is not installed (scripts/setup makes it)")
        try:
            self.assertEqual(locale.localeconv()["decimal_point"], ",")
            spectrum = vor.read_spectrum(EXAMPLE)
            under_de = without_stamp(vor.fit(spectrum, params=PARAMS))
            auto_de = without_stamp(vor.fit(spectrum, auto=True))
        finally:
            locale.setlocale(locale.LC_ALL, previous)
        self.assertEqual(under_de, expected)
        self.assertEqual(auto_de, expected_auto)
        # The command under that locale writes the same result.
        out = self.path("de.json")
        run = subprocess.run([BINARY, "fit", EXAMPLE, "--params", PARAMS, "--json", out, "--quiet"],
                             cwd=self.folder, capture_output=True, text=True,
                             env=dict(os.environ, LC_ALL="de_DE.UTF-8"))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out) as f:
            cli = without_stamp(json.load(f))
        self.assertEqual(cli, without_stamp(self.cli_fit(EXAMPLE, "--params", PARAMS)))


class ReadSpectrumTest(Folder):
    def test_calibration_and_format_choose_as_the_commands_options_do(self):
        counts = [12 + (5000 if 60 <= k < 70 else 0) for k in range(300)]
        headerless = self.path("export.dat")
        with open(headerless, "w") as f:
            f.write("".join(f"{k}\t{c}\n" for k, c in enumerate(counts)))
        with self.assertRaises(vor.InputError) as e:
            vor.read_spectrum(headerless)
        self.assertIn("give it with read_spectrum(path, calibration=NS)", str(e.exception))
        read = vor.read_spectrum(headerless, calibration=0.005)
        self.assertEqual(read.calibration, 0.005)
        self.assertEqual(list(read.counts), counts)

        both = self.path("both.txt")
        with open(both, "w") as f:
            f.write("# Cu\n0.025\n3\n0\n" + "".join(f"{c}\n" for c in counts))
        with self.assertRaises(vor.InputError) as e:
            vor.read_spectrum(both)
        self.assertIn("give --format own or --format text", str(e.exception))
        self.assertEqual(len(vor.read_spectrum(both, format="own").counts), 300)
        self.assertEqual(len(vor.read_spectrum(both, format="text", calibration=0.025).counts), 303)
        with self.assertRaises(vor.InputError):
            vor.read_spectrum(both, format="xls")


class FitTest(Folder):
    def test_fits_equal_the_commands_json_result(self):
        with open(PARAMS) as f:
            params = json.load(f)
        cases = [
            ("Auto", dict(auto=True), ["--auto"]),
            ("parameter file", dict(params=PARAMS), ["--params", PARAMS]),
            ("dict and range", dict(params=params, range=(20, 900)), ["--params", PARAMS, "--range", "20:900"]),
            ("poisson", dict(auto=True, statistic="poisson"), ["--auto", "--statistic", "poisson"]),
            ("poisson from the set", dict(params=dict(params, statistic="poisson")),
             ["--params", PARAMS, "--statistic", "poisson"]),
        ]
        spectrum = vor.read_spectrum(EXAMPLE)
        for name, kwargs, args in cases:
            with self.subTest(name):
                result = vor.fit(spectrum, **kwargs)
                self.assertEqual(without_stamp(result), without_stamp(self.cli_fit(EXAMPLE, *args)))
                self.assertEqual(len(result["correlation"]["matrix"]), len(result["correlation"]["parameters"]))

    def test_a_spectrum_from_arrays_fits_as_its_file(self):
        read = vor.read_spectrum(EXAMPLE)
        built = vor.Spectrum(read.counts, read.calibration, key=read.key, title=read.title)
        self.assertIsNone(built.path)
        self.assertTrue(np.array_equal(built.counts, read.counts))
        from_file = without_stamp(vor.fit(read, params=PARAMS))
        from_arrays = without_stamp(vor.fit(built, params=PARAMS))
        self.assertEqual(from_arrays["spectrum"].pop("file"), "None")
        from_file["spectrum"].pop("file")
        self.assertEqual(from_arrays, from_file)

    def test_spectrum_holds_the_file_as_read(self):
        path = self.path("small.dat")
        counts = [5 + (i % 7) for i in range(30)]
        with open(path, "w") as f:
            f.write("_Small\r\n2.5\r\n0.05\r\n7\r\n0\r\n" + "\r\n".join(map(str, counts)) + "\r\n")
        s = vor.read_spectrum(path)
        self.assertEqual((s.title, s.variance_factor, s.calibration, s.key, s.path, len(s)),
                         ("_Small", 2.5, 0.05, 7.0, path, 30))
        self.assertEqual(s.counts.tolist(), counts)
        with self.assertRaises(ValueError):
            s.counts[0] = 1  # the spectrum's own counts are not to be changed behind its back

    def test_four_fits_on_threads_give_the_results_of_one(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        alone = without_stamp(vor.fit(spectrum, params=PARAMS))
        results = [None] * 4

        def one(i):
            results[i] = without_stamp(vor.fit(spectrum, params=PARAMS))

        threads = [threading.Thread(target=one, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for r in results:
            self.assertEqual(r, alone)


class ErrorTest(Folder):
    def test_refused_sets_raise_the_commands_message(self):
        cases = [
            ("a refusal of the editor", {"sample": [{"lifetime": 0.2}, {"lifetime": 0.4, "dispersion": 0.4}]},
             "sample[2].dispersion"),
            ("an unknown key", {"sample": [{"lifetime": 0.2}, {"lifetim": 0.4}]}, "sample[2].lifetim"),
            ("a wrong type", {"zero": {"value": [1]}}, "zero.value"),
            ("no sample component", {"sample": []}, "sample"),
        ]
        spectrum = vor.read_spectrum(EXAMPLE)
        for name, doc, key in cases:
            with self.subTest(name):
                path = self.write_json("p.json", doc)
                run = run_vor("fit", EXAMPLE, "--params", path, folder=self.folder)
                self.assertEqual(run.returncode, 1)
                with self.assertRaises(vor.ParameterError) as from_file:
                    vor.fit(spectrum, params=path)
                self.assertEqual("vor fit: " + str(from_file.exception) + "\n", run.stderr)
                self.assertEqual(from_file.exception.key, key)
                # A dict is named "params" where the command names the file.
                with self.assertRaises(vor.ParameterError) as from_dict:
                    vor.fit(spectrum, params=doc)
                self.assertEqual(str(from_dict.exception), str(from_file.exception).replace(path, "params", 1))

    def test_values_no_parameter_file_holds_are_named_by_their_key(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        cases = [
            ({"sample": [{"lifetime": {0.2}}]}, "sample[1].lifetime", "a value of type set cannot be read"),
            ({"zero": {"value": float("nan")}}, "zero.value", "a finite number is expected"),
            ({1: 2}, "(top level)", "keys must be texts"),
        ]
        for doc, key, reason in cases:
            with self.subTest(key):
                with self.assertRaises(vor.ParameterError) as e:
                    vor.fit(spectrum, params=doc)
                self.assertEqual(e.exception.key, key)
                self.assertIn(reason, str(e.exception))

    def test_inputs_raise_input_errors_with_the_commands_message(self):
        missing = self.path("missing.dat")
        run = run_vor("fit", missing, folder=self.folder)
        with self.assertRaises(vor.InputError) as e:
            vor.read_spectrum(missing)
        self.assertEqual("vor fit: " + str(e.exception) + "\n", run.stderr)
        self.assertEqual(e.exception.path, missing)
        spectrum = vor.read_spectrum(EXAMPLE)
        cases = [
            (lambda: vor.fit(spectrum, range=(0, 10)), "range: first must be at least 1"),
            (lambda: vor.fit(spectrum, range="20:900"), "range: (first, last), two channel numbers, expected"),
            (lambda: vor.fit(spectrum, range=(10, 5000)), "the channel range 10..5000 is not inside"),
            (lambda: vor.fit(spectrum, params=self.path("none.json")), "none.json: File not found"),
            (lambda: vor.Spectrum(np.ones(10), 0.025), "counts: The spectrum has 10 channels"),
            (lambda: vor.Spectrum(np.ones(100), -1), "must be above 0"),
            (lambda: vor.fit(spectrum, statistic="chi2"), "statistic: \"chi2\" is none of"),
        ]
        for call, message in cases:
            with self.subTest(message):
                with self.assertRaises(vor.InputError) as e:
                    call()
                self.assertIn(message, str(e.exception))
        self.assertTrue(issubclass(vor.InputError, vor.Error) and issubclass(vor.ParameterError, vor.Error))


class SimulateTest(Folder):
    SETTINGS = dict(channels=1024, calibration=0.025, zero=100.3, counts=1e6, background=25)

    def cli_counts(self, *args):
        out = self.path("sim.dat")
        s = self.SETTINGS
        run = run_vor("simulate", "--params", PARAMS, "--channels", str(s["channels"]),
                      "--calibration", str(s["calibration"]), "--zero", str(s["zero"]), "--counts",
                      str(s["counts"]), "--background", str(s["background"]), *args, "-o", out,
                      folder=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        return vor.read_spectrum(out).counts

    def test_a_seed_draws_what_the_command_draws(self):
        for seed in (1, 7, 2**63 + 5):
            with self.subTest(seed=seed):
                drawn = vor.simulate(PARAMS, seed=seed, **self.SETTINGS)
                self.assertTrue(np.array_equal(drawn, self.cli_counts("--seed", str(seed))))
        exact = vor.simulate(PARAMS, noise=False, **self.SETTINGS)
        np.testing.assert_allclose(exact, self.cli_counts("--no-noise"), rtol=1e-14)
        # Without a seed every call draws afresh.
        self.assertFalse(np.array_equal(vor.simulate(PARAMS, **self.SETTINGS), vor.simulate(PARAMS, **self.SETTINGS)))

    def test_refused_settings_are_named_as_the_command_names_them(self):
        cases = [
            (dict(channels=20), "channels: from 21 to 51200"),
            (dict(calibration=0), "calibration: ns per channel, from 1e-06 to 1000"),
            (dict(calibration=1e-12), "calibration: ns per channel, from 1e-06 to 1000"),
            (dict(counts=2e15), "counts: from 0 to 1e15"),
            (dict(title="a\nb"), "title: one line, no line breaks"),
        ]
        for change, message in cases:
            with self.subTest(message):
                settings = {**self.SETTINGS, **change}
                with self.assertRaises(vor.InputError) as e:
                    vor.simulate(PARAMS, **settings)
                self.assertEqual(str(e.exception), message)
        with self.assertRaises(vor.InputError):
            vor.simulate(PARAMS, seed=3, noise=False, **self.SETTINGS)


class CurvesTest(unittest.TestCase):
    def test_curves_add_up_to_the_theory_of_the_fit(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        result = vor.fit(spectrum, params=PARAMS, range=(30, 1000))
        c = vor.curves(result, spectrum)
        self.assertEqual(c["channel"][0], 30)
        self.assertEqual(c["channel"][-1], 1000)
        np.testing.assert_array_equal(c["measured"], spectrum.counts[29:1000] + 1)
        np.testing.assert_allclose(c["residuals"], (c["measured"] - c["theory"]) / np.sqrt(c["theory"]))
        # Each component curve carries the background once; the theory once in all.
        background = result["background"]["value"]
        parts = c["components"].sum(axis=0) - (len(c["components"]) - 1) * background
        np.testing.assert_allclose(parts, c["theory"], rtol=1e-9)
        self.assertEqual(len(c["labels"]), 3)  # the three sample components; the example has no source
        np.testing.assert_allclose(c["time"][0], (30 - result["zero"]["value"]) * 0.025)
        # The fit weighs each channel by its count: its variance is that of these curves.
        free = len(result["correlation"]["parameters"])
        chisq = np.sum((c["measured"] - c["theory"]) ** 2 / c["measured"]) / (len(c["channel"]) - free)
        self.assertAlmostEqual(chisq, result["fit_variance"], delta=1e-12)

    def test_curves_refuse_what_is_not_the_fit_of_the_spectrum(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        result = vor.fit(spectrum, params=PARAMS)
        other = vor.Spectrum(spectrum.counts * 2, spectrum.calibration)
        with self.assertRaises(vor.InputError):
            vor.curves(result, other)
        with self.assertRaises(TypeError):
            vor.curves(dict(result), spectrum)


class InterruptTest(unittest.TestCase):
    """Ctrl-C in the middle of a fit, sent by the fit's own line callback."""

    def test_one_interrupt_stops_the_fit_with_its_result(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        full = []
        whole = vor.fit(spectrum, params=PARAMS, lines=full.append)
        lines = []

        def interrupt_once(line):
            lines.append(line)
            if len(lines) == 1:
                os.kill(os.getpid(), signal.SIGINT)
                time.sleep(0.3)

        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            stopped = vor.fit(spectrum, params=PARAMS, lines=interrupt_once)
        self.assertIn("stopped", str(caught[0].message))
        self.assertLess(len(lines), len(full))
        self.assertGreater(stopped["fit_variance"], whole["fit_variance"])

    def test_a_second_interrupt_cancels_it(self):
        def interrupt_twice(line):
            for _ in range(2):
                os.kill(os.getpid(), signal.SIGINT)
                time.sleep(0.2)

        with self.assertRaises(KeyboardInterrupt):
            vor.fit(vor.read_spectrum(EXAMPLE), params=PARAMS, lines=interrupt_twice)

    def test_an_error_of_the_callback_ends_the_fit_and_is_raised(self):
        def broken(line):
            raise ZeroDivisionError("the callback's own")

        with self.assertRaises(ZeroDivisionError):
            vor.fit(vor.read_spectrum(EXAMPLE), params=PARAMS, lines=broken)


class SeriesTest(Folder):
    def spectrum_file(self, params, i):
        counts = vor.simulate(params, 700, 0.025, 80.3, 4e5, 15, seed=11 + i)
        path = self.path(f"s{i + 1}.dat")
        with open(path, "w") as f:
            f.write(f"Series spectrum {i + 1}\r\n0.025\r\n{i + 1}\r\n0\r\n")
            f.write("".join(f"{int(c)}\r\n" for c in counts))
        return path

    def spectra(self, n):
        return [self.spectrum_file(PARAMS, i) for i in range(n)]

    def test_a_series_stores_what_the_command_stores(self):
        files = self.spectra(3)
        cases = [("file by file", []), ("global lifetime", ["--global", "tau3"])]
        for name, keys in cases:
            with self.subTest(name):
                cli_base, py_base = self.path(f"cli-{len(keys)}.pdb"), self.path(f"py-{len(keys)}.pdb")
                run = run_vor("series", *files, "--params", PARAMS, "--base", cli_base, "--jobs", "2", *keys,
                              "--quiet", folder=self.folder)
                self.assertEqual(run.returncode, 0, run.stderr)
                result = vor.series(files, PARAMS, globals=keys[1:], jobs=2, base=py_base)
                stored = [without_stamp(r) for r in vor.read_base(py_base)]
                self.assertEqual(stored, [without_stamp(r) for r in vor.read_base(cli_base)])
                # A stored set does not say which statistic fitted it; the run's results do.
                self.assertEqual({r.pop("statistic") for r in result["files"]}, {"neyman"})
                self.assertEqual(result["statistic"], "neyman")
                self.assertEqual([without_stamp(r) for r in result["files"]], stored)
                self.assertEqual(result["settings"]["global"], keys[1:])
                self.assertIn("src_contr", result["settings"]["fixed"])  # as the parameter file fixes it
                self.assertEqual(result["simultaneous"], bool(keys))
                self.assertEqual([g["key"] for g in result["globals"]], keys[1:])
                for g in result["globals"]:
                    self.assertGreater(g["dev"], 0)
                    for r in result["files"]:
                        self.assertEqual(r["sample"][2]["lifetime"], g["value"])
                n = len(keys[1:])
                np.testing.assert_allclose(np.diag(np.array(result["correlation"]["matrix"]).reshape(n, n)), 1.0)

    def test_a_stopped_series_says_so(self):
        files = self.spectra(3)

        def interrupt_at_start(line):
            if line == "Calculations started":
                os.kill(os.getpid(), signal.SIGINT)
                time.sleep(0.3)

        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            stopped = vor.series(files, PARAMS, globals=["tau3"], jobs=2, base=self.path("stopped.pdb"),
                                 lines=interrupt_at_start)
        self.assertTrue(stopped["stopped"])
        self.assertIn("stopped", stopped["stop_reason"])
        self.assertTrue(any(issubclass(w.category, RuntimeWarning) and "not those of the minimum" in str(w.message)
                            for w in caught), [str(w.message) for w in caught])
        whole = vor.series(files, PARAMS, globals=["tau3"], jobs=2, base=self.path("whole.pdb"))
        self.assertFalse(whole["stopped"])
        self.assertIsNone(whole["stop_reason"])

    def test_each_files_warnings_are_those_the_command_gives(self):
        # The last spectrum's resolution has a second, wide Gaussian the set has not.
        with open(PARAMS) as f:
            wide = json.load(f)
        wide["resolution"] = {"from": "given", "components": [{"fwhm": 0.25}, {"fraction": 25, "fwhm": 0.6, "shift": 2}]}
        files = self.spectra(2) + [self.spectrum_file(wide, 2)]
        cli_json = self.path("cli.json")
        run = run_vor("series", *files, "--params", PARAMS, "--base", self.path("cli.pdb"), "--json", cli_json,
                      "--quiet", folder=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(cli_json) as f:
            cli = json.load(f)
        result = vor.series(files, PARAMS, base=self.path("py.pdb"))
        self.assertEqual([r["warnings"] for r in result["files"]], [r["warnings"] for r in cli["files"]])
        self.assertIn("poor-fit", [w["code"] for w in result["files"][2]["warnings"]])

    def assert_series_equal(self, files, built):
        from_files = vor.series(files, PARAMS, jobs=1)
        from_values = vor.series(built, PARAMS, jobs=1)
        for a, b in zip(from_files["files"], from_values["files"]):
            a, b = without_stamp(a), without_stamp(b)
            a["spectrum"].pop("file")
            b["spectrum"].pop("file")
            self.assertEqual(a, b)
        return from_values

    def test_spectra_given_as_values_and_refused_keys(self):
        files = self.spectra(2)
        spectra = [vor.read_spectrum(f) for f in files]
        built = [vor.Spectrum(s.counts, s.calibration, key=s.key, title=s.title) for s in spectra]
        plain = self.assert_series_equal(files, built)
        # A variance factor reaches the series as a file's factor line does, and weighs the fit.
        weighted_files = []
        for i, s in enumerate(spectra):
            weighted_files.append(self.path(f"w{i + 1}.dat"))
            with open(weighted_files[-1], "w") as f:
                f.write(f"_{s.title}\r\n2\r\n{s.calibration}\r\n{s.key}\r\n0\r\n")
                f.write("".join(f"{int(c)}\r\n" for c in s.counts))
        weighted = [vor.Spectrum(s.counts, s.calibration, key=s.key, title="_" + s.title, variance_factor=2)
                    for s in spectra]
        halved = self.assert_series_equal(weighted_files, weighted)
        self.assertNotEqual(halved["files"][0]["fit_variance"], plain["files"][0]["fit_variance"])
        with self.assertRaises(vor.InputError) as e:
            vor.series([built[0], vor.Spectrum(spectra[1].counts, 0.025, variance_factor=2)], PARAMS)
        self.assertIn("spectra[2]: a variance factor other than 1 needs a title starting with \"_\"", str(e.exception))
        with self.assertRaises(vor.ParameterError) as e:
            vor.series(files, PARAMS, globals=["tau9"])
        self.assertIn("no parameter \"tau9\" in this set", str(e.exception))
        with self.assertRaises(vor.InputError) as e:
            vor.series(files, PARAMS, base=files[1])
        self.assertIn("is a spectrum of the series", str(e.exception))


class HostileArgumentsTest(Folder):
    """Every public function given what it cannot take: a TypeError or a
    ValueError (the module's errors are ValueErrors too) with a message, never
    a crash of the interpreter, a RuntimeError from inside, or a wrong file."""

    def test_every_function_refuses_what_it_cannot_take(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        unbuilt = vor.Spectrum.__new__(vor.Spectrum)
        long_path = "/tmp/" + "x" * 5000 + ".dat"
        looped = {}
        looped["self"] = looped
        sim = dict(channels=1024, calibration=0.025, zero=100.3, counts=1e6, background=25)
        cases = [
            ("read_spectrum bytes", lambda: vor.read_spectrum(EXAMPLE.encode()), TypeError),
            ("read_spectrum NUL", lambda: vor.read_spectrum(EXAMPLE + "\0.txt"), ValueError),
            ("read_spectrum int", lambda: vor.read_spectrum(3), TypeError),
            ("read_spectrum overlong", lambda: vor.read_spectrum(long_path), ValueError),
            ("Spectrum text counts", lambda: vor.Spectrum("abc", 0.025), TypeError),
            ("Spectrum 2-d counts", lambda: vor.Spectrum(np.ones((10, 10)), 0.025), ValueError),
            ("Spectrum text calibration", lambda: vor.Spectrum(np.ones(100), "x"), TypeError),
            ("Spectrum NaN calibration", lambda: vor.Spectrum(np.ones(100), float("nan")), ValueError),
            ("unbuilt counts", lambda: unbuilt.counts, TypeError),
            ("unbuilt len", lambda: len(unbuilt), TypeError),
            ("unbuilt repr", lambda: repr(unbuilt), TypeError),
            ("unbuilt title", lambda: unbuilt.title, TypeError),
            ("fit unbuilt", lambda: vor.fit(unbuilt), TypeError),
            ("fit a bytes path", lambda: vor.fit(EXAMPLE.encode()), TypeError),
            ("fit counts without calibration", lambda: vor.fit([5.0] * 100), TypeError),
            ("fit a Spectrum and a calibration", lambda: vor.fit(spectrum, calibration=0.025), TypeError),
            ("fit params bytes", lambda: vor.fit(spectrum, params=PARAMS.encode()), TypeError),
            ("fit params NUL", lambda: vor.fit(spectrum, params=PARAMS + "\0"), ValueError),
            ("fit params list", lambda: vor.fit(spectrum, params=[1, 2]), TypeError),
            ("fit params looped", lambda: vor.fit(spectrum, params=looped), ValueError),
            ("fit range text", lambda: vor.fit(spectrum, range="a"), ValueError),
            ("fit range negative", lambda: vor.fit(spectrum, range=(-5, 10)), ValueError),
            ("fit lines not callable", lambda: vor.fit(spectrum, auto=True, lines=5), TypeError),
            ("simulate negative channels", lambda: vor.simulate(PARAMS, **{**sim, "channels": -1}), ValueError),
            ("simulate negative counts", lambda: vor.simulate(PARAMS, **{**sim, "counts": -5}), ValueError),
            ("simulate negative seed", lambda: vor.simulate(PARAMS, seed=-1, **sim), ValueError),
            ("simulate text seed", lambda: vor.simulate(PARAMS, seed="x", **sim), TypeError),
            ("simulate float seed", lambda: vor.simulate(PARAMS, seed=1.5, **sim), TypeError),
            ("simulate huge seed", lambda: vor.simulate(PARAMS, seed=2**80, **sim), ValueError),
            ("simulate text channels", lambda: vor.simulate(PARAMS, **{**sim, "channels": "x"}), ValueError),
            ("simulate params bytes", lambda: vor.simulate(PARAMS.encode(), **sim), TypeError),
            ("series a text", lambda: vor.series(EXAMPLE, PARAMS), TypeError),
            ("series a spectrum", lambda: vor.series(spectrum, PARAMS), TypeError),
            ("series a number", lambda: vor.series(5, PARAMS), TypeError),
            ("series bytes file", lambda: vor.series([EXAMPLE.encode()], PARAMS), TypeError),
            ("series NUL file", lambda: vor.series([EXAMPLE + "\0"], PARAMS), ValueError),
            ("series unbuilt", lambda: vor.series([unbuilt], PARAMS), TypeError),
            ("series jobs text", lambda: vor.series([EXAMPLE], PARAMS, jobs="x"), TypeError),
            ("series jobs negative", lambda: vor.series([EXAMPLE], PARAMS, jobs=-1), ValueError),
            ("series globals text", lambda: vor.series([EXAMPLE], PARAMS, globals="tau3"), TypeError),
            ("series globals numbers", lambda: vor.series([EXAMPLE], PARAMS, globals=[3]), TypeError),
            ("series base bytes", lambda: vor.series([EXAMPLE], PARAMS, base=b"x.pdb"), TypeError),
            ("series sum NUL", lambda: vor.series([EXAMPLE], PARAMS, sum="s\0um.dat"), ValueError),
            ("read_base bytes", lambda: vor.read_base(b"x.pdb"), TypeError),
            ("read_base NUL", lambda: vor.read_base(self.path("x.pdb") + "\0"), ValueError),
            ("read_base None", lambda: vor.read_base(None), ValueError),
            ("curves unbuilt", lambda: vor.curves(vor.fit(spectrum, auto=True), unbuilt), TypeError),
            ("curves a dict", lambda: vor.curves({}, spectrum), TypeError),
        ]
        for name, call, expected in cases:
            with self.subTest(name):
                with self.assertRaises((TypeError, ValueError)) as e:
                    call()
                self.assertIsInstance(e.exception, expected)
                self.assertNotIsInstance(e.exception, RuntimeError)
                self.assertTrue(str(e.exception), "an error without a message")

    def test_a_bytes_or_nul_path_never_names_another_file(self):
        # A NUL used to cut the name short and a bytes path to become "b'...'".
        for name in (self.path("abc.pdb").encode(), self.path("abc.pdb") + "\0.txt"):
            with self.subTest(repr(name)):
                with self.assertRaises((TypeError, ValueError)):
                    vor.series([EXAMPLE], PARAMS, base=name)
                self.assertEqual(os.listdir(self.folder), [])

    def test_a_damaged_record_is_skipped_with_a_warning(self):
        base = self.path("b.pdb")
        vor.series([EXAMPLE, EXAMPLE], PARAMS, base=base)
        with open(base, "r+b") as f:
            f.seek(4448 + 516)  # NbComp of record 2
            f.write(b"\x40")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            records = vor.read_base(base)
        self.assertEqual(len(records), 1)
        self.assertEqual([str(w.message) for w in caught],
                         [base + ": record 2 is damaged (NbComp 64 is outside 0..15); it is skipped"])

    def test_module_errors_are_value_errors(self):
        self.assertTrue(issubclass(vor.InputError, ValueError) and issubclass(vor.ParameterError, ValueError))


class InterfaceTest(Folder):
    """The module as Python code expects it: paths and arrays in, a result with
    attributes, a fitted set that seeds the next fit, pickling for workers."""

    @classmethod
    def setUpClass(cls):
        cls.spectrum = vor.read_spectrum(EXAMPLE)
        cls.result = vor.fit(cls.spectrum, auto=True)

    def test_version_is_the_projects(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            import re
            version = re.search(r"project\(Vor VERSION ([0-9.]+)", f.read()).group(1)
        self.assertEqual(vor.__version__, version)
        self.assertEqual(run_vor("--version", folder=SOURCE).stdout, f"vor {version}\n")

    def test_fit_takes_a_path_or_counts_with_their_calibration(self):
        expected = without_stamp(self.result)
        counts = np.asarray(self.spectrum.counts)
        for name, spectrum, calibration in (("path", EXAMPLE, None), ("PathLike", __import__("pathlib").Path(EXAMPLE),
                                            None), ("array", counts, 0.025), ("list", list(counts), 0.025)):
            with self.subTest(name):
                got = without_stamp(vor.fit(spectrum, auto=True, calibration=calibration))
                if calibration is not None:  # values have no file name
                    got["spectrum"]["file"] = expected["spectrum"]["file"]
                    got["spectrum"]["title"] = expected["spectrum"]["title"]
                self.assertEqual(got, expected)

    def test_attributes_agree_with_the_dict(self):
        r = self.result
        sample = r["sample"]
        np.testing.assert_array_equal(r.lifetimes, [c["lifetime"] for c in sample])
        np.testing.assert_array_equal(r.intensities, [c["intensity"] for c in sample])
        np.testing.assert_array_equal(r.deviations["lifetimes"], [c["dev_lifetime"] for c in sample])
        self.assertEqual(r.fit_variance, r["fit_variance"])
        self.assertEqual(r.statistic, "neyman")
        self.assertEqual(r.warnings, [])
        self.assertEqual([c["lifetime"] for c in r.sorted_components()], sorted(r.lifetimes))
        self.assertLess(len(repr(r)), 200)
        self.assertIn("fit variance 0.9698", repr(r))
        page = r._repr_html_()
        self.assertTrue(page.startswith("<table>"))
        for c in sample:
            self.assertIn(f"{c['lifetime']:.4f}", page)

    def test_a_result_seeds_the_next_fit(self):
        start = self.result.to_params()
        self.assertEqual(pickle_round_trip(start).model, "none")
        again = vor.fit(self.spectrum, params=pickle_round_trip(start))
        # Started at its own minimum, the fit stays there, well within its deviations.
        self.assertTrue(np.all(np.abs(again.lifetimes - self.result.lifetimes) <
                               0.01 * self.result.deviations["lifetimes"]), (again.lifetimes, self.result.lifetimes))
        self.assertAlmostEqual(again.fit_variance, self.result.fit_variance, places=7)
        self.assertEqual(without_stamp(vor.fit(self.spectrum, params=self.result)), without_stamp(again))
        # A fitted trapping set keeps its model.
        stm = vor.fit(self.spectrum, params={"model": "stm", "sample": [{"lifetime": 0.4}],
                                             "trapping": {"kappa1": 1.0}})
        self.assertEqual(vor.fit(self.spectrum, params=stm.to_params()).model, "stm")
        with self.assertRaises(TypeError):
            vor.simulate(start, 100, 0.025, 20, 1e5, 5)

    def test_a_fitted_set_restarts_at_its_optimum(self):
        # A parameter file that leaves the resolution, zero and background to
        # the estimates: the fitted set must carry the fitted ones, as a set
        # read back from a base does, or the refit starts far off.
        examples = os.path.join(SOURCE, "examples")
        for spectrum, params in (("example-polymer.dat", "params-polymer.json"), ("example.dat", "params-none.json")):
            with self.subTest(spectrum):
                path = os.path.join(examples, spectrum)
                first = vor.fit(path, params=os.path.join(examples, params))
                lines = []
                again = vor.fit(path, params=first.to_params(), lines=lines.append)
                chisq = [float(line.split("=")[1]) for line in lines if "CHISQ" in line]
                # Its first minimiser call already ends at the optimum: its
                # variance divides by fewer free variables, 0.4 % off at most
                # here; a start that re-estimated went 5 % to 11x off.
                self.assertAlmostEqual(chisq[0], first.fit_variance, delta=5e-3 * first.fit_variance)
                self.assertAlmostEqual(again.fit_variance, first.fit_variance, delta=1e-6)
                for key in ("zero", "background"):
                    self.assertLess(abs(again[key]["value"] - first[key]["value"]), 0.01 * first[key]["dev"], key)
                np.testing.assert_array_less(np.abs(again.lifetimes - first.lifetimes),
                                             0.01 * first.deviations["lifetimes"])
                self.assertLess(abs(again["resolution"][0]["fwhm"] - first["resolution"][0]["fwhm"]),
                                0.01 * first["resolution"][0]["dev_fwhm"])

    def test_spectra_and_results_pickle_and_copy(self):
        import copy
        for name, other in (("pickle", pickle_round_trip(self.spectrum)), ("copy", copy.copy(self.spectrum)),
                            ("deepcopy", copy.deepcopy(self.spectrum))):
            with self.subTest(name):
                self.assertEqual(repr(other), repr(self.spectrum))
                self.assertEqual(other.path, self.spectrum.path)
                np.testing.assert_array_equal(other.counts, self.spectrum.counts)
                self.assertEqual(without_stamp(vor.fit(other, auto=True)), without_stamp(self.result))
        result = pickle_round_trip(self.result)
        self.assertIsInstance(result, vor.FitResult)
        self.assertEqual(result, self.result)
        vor.curves(result, self.spectrum)  # the curves went along

    def test_batches_leave_the_curves_out_and_equal_single_fits(self):
        results = vor.fit_many([EXAMPLE, self.spectrum, EXAMPLE], auto=True, jobs=2)
        self.assertEqual([without_stamp(r) for r in results], [without_stamp(self.result)] * 3)
        self.assertLess(len(__import__("pickle").dumps(results[0])), len(__import__("pickle").dumps(self.result)) / 4)
        with self.assertRaises(TypeError):
            vor.curves(results[0], self.spectrum)

    def test_errors_derive_from_pythons_own(self):
        with self.assertRaises(OSError) as e:
            vor.fit(self.path("missing.dat"))
        self.assertIsInstance(e.exception, vor.FileError)
        self.assertIsInstance(e.exception, vor.InputError)
        self.assertEqual(e.exception.path, self.path("missing.dat"))
        self.assertIn("missing.dat", str(e.exception))
        with self.assertRaises(ValueError):
            vor.fit(self.spectrum, params={"sample": [{"lifetime": -1}]})

    @unittest.skipUnless(__import__("importlib").util.find_spec("pandas"), "pandas is not installed")
    def test_a_frame_of_the_components(self):
        frame = self.result.to_frame(sort=True)
        self.assertEqual(list(frame.index), [1, 2, 3])
        np.testing.assert_array_equal(frame["lifetime"], sorted(self.result.lifetimes))

    def test_stubs_name_every_public_name(self):
        folder = os.path.dirname(vor.__file__)
        with open(os.path.join(os.path.dirname(__file__), "vor", "__init__.pyi")) as f:
            stub = f.read()
        for name in vor.__all__:
            self.assertRegex(stub, rf"\b(class|def) {name}\b|^{name}\b" if name != "__version__" else "__version__")
        self.assertTrue(os.path.exists(os.path.join(folder, "py.typed")) or
                        os.path.exists(os.path.join(os.path.dirname(__file__), "vor", "py.typed")))


def pickle_round_trip(value):
    import pickle
    return pickle.loads(pickle.dumps(value))
class DistributionTest(Folder):
    def test_distribution_equals_the_commands_json_with_numpy_arrays(self):
        out = self.path("cli.json")
        run = run_vor("distribution", EXAMPLE, "--params", PARAMS, "--fit", "--quiet", "--points", "60",
                      "--resamplings", "0", "--json", out, folder=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out) as f:
            cli = json.load(f)
        d = vor.distribution(vor.read_spectrum(EXAMPLE), PARAMS, fit=True, points=60, resamplings=0)
        self.assertIsInstance(d["grid"]["tau_ns"], np.ndarray)
        self.assertEqual(d["grid"]["tau_ns"].shape, (60,))
        self.assertIsInstance(d["residuals"], np.ndarray)
        np.testing.assert_allclose(d["grid"]["amplitude"], cli["grid"]["amplitude"], rtol=1e-9, atol=1e-9)
        self.assertEqual([p["centroid_ns"] for p in d["peaks"]], [p["centroid_ns"] for p in cli["peaks"]])
        # The example's 2.5 ns component (5 %), broadened by the smoothing, so
        # that its mean lifetime lies a little above it.
        self.assertAlmostEqual(d["peaks"][-1]["centroid_ns"], 2.5, delta=0.2)
        self.assertTrue(d["resolution_free"])
        self.assertEqual(d["zero"], cli["zero"])

    def test_a_held_resolution_is_the_commands_fixed_resolution(self):
        out = self.path("held.json")
        run = run_vor("distribution", EXAMPLE, "--params", PARAMS, "--points", "60", "--resamplings", "0",
                      "--fixed-resolution", "--json", out, folder=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out) as f:
            cli = json.load(f)
        d = vor.distribution(vor.read_spectrum(EXAMPLE), PARAMS, points=60, resamplings=0, fixed_resolution=True)
        self.assertFalse(d["resolution_free"])
        self.assertEqual(d["fwhm_scale"], 1.0)
        self.assertEqual(d["zero"], cli["zero"])
        self.assertEqual(cli["fwhm_scale"], 1.0)
        np.testing.assert_allclose(d["grid"]["amplitude"], cli["grid"]["amplitude"], rtol=1e-9, atol=1e-9)

    def test_refused_settings_raise_the_commands_message(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        with self.assertRaisesRegex(vor.InputError, "regularisation weight must be 0 or above, got -1"):
            vor.distribution(spectrum, PARAMS, regularization=-1, resamplings=0)
        with self.assertRaisesRegex(vor.InputError, "must lie in the analysed window"):
            vor.distribution(spectrum, PARAMS, grid=(0.1, 500), resamplings=0)

    def test_a_fitted_set_gives_the_distribution_of_its_fit(self):
        spectrum = vor.read_spectrum(EXAMPLE)
        fitted = vor.fit(spectrum, PARAMS)
        expected = vor.distribution(spectrum, PARAMS, fit=True, points=60, resamplings=0)
        for name, params in (("to_params", fitted.to_params()), ("result", fitted)):
            with self.subTest(name):
                got = vor.distribution(spectrum, params, points=60, resamplings=0)
                # The set goes through the editor's texts (6 digits), so not bit for bit.
                self.assertAlmostEqual(got["discrete"]["resolution"][0]["fwhm"],
                                       expected["discrete"]["resolution"][0]["fwhm"], delta=1e-5)
                self.assertAlmostEqual(got["discrete"]["zero"]["value"], expected["discrete"]["zero"]["value"],
                                       delta=1e-4)
                self.assertEqual([p["first_point"] for p in got["peaks"]], [p["first_point"] for p in expected["peaks"]])
                np.testing.assert_allclose([p["centroid_ns"] for p in got["peaks"]],
                                           [p["centroid_ns"] for p in expected["peaks"]], rtol=1e-5)
                self.assertAlmostEqual(got["fit_variance"], expected["fit_variance"], delta=1e-4)


if __name__ == "__main__":
    unittest.main()
