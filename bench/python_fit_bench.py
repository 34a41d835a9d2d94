#!/usr/bin/env python3
"""The fit of bench/front_end_bench.cpp called from Python: the cost of the call,
and four fits on four threads against one. Run with the module on PYTHONPATH:

    PYTHONPATH=build-bench/src/python python3 bench/python_fit_bench.py \
        --cxx build-bench/bench/front_end_bench
"""

import argparse
import json
import os
import statistics
import subprocess
import threading
import time

import vor

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")


def bench_spectrum():
    counts = vor.simulate(os.path.join(DATA, "truth.json"), 1900, 0.025, 150.3, 2e6, 20, seed=7)
    return vor.Spectrum(counts, 0.025, title="Bench spectrum")


def fit(spectrum):
    return vor.fit(spectrum, params=os.path.join(DATA, "start.json"))


def median_seconds(call, repetitions):
    times = []
    for _ in range(repetitions):
        t = time.perf_counter()
        call()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def on_threads(spectrum, n):
    threads = [threading.Thread(target=fit, args=(spectrum,)) for _ in range(n)]
    t = time.perf_counter()
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    return time.perf_counter() - t


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cxx", help="the front_end_bench program, to compare with")
    parser.add_argument("--repetitions", type=int, default=15)
    args = parser.parse_args()

    spectrum = bench_spectrum()
    variance = fit(spectrum)["fit_variance"]
    one = median_seconds(lambda: fit(spectrum), args.repetitions)
    print(f"python fit:         {one * 1e3:9.2f} ms (median of {args.repetitions}), chisq {variance:.6f}")

    if args.cxx:
        run = subprocess.run([args.cxx, "--benchmark_format=json", "--benchmark_filter=BM_FrontEndFit$",
                              f"--benchmark_repetitions={args.repetitions}",
                              "--benchmark_report_aggregates_only=true"], capture_output=True, text=True, check=True)
        rows = json.loads(run.stdout)["benchmarks"]
        median = next(r for r in rows if r.get("aggregate_name") == "median")
        cxx = median["real_time"] / 1e3  # reported in ms
        print(f"C++ fit (bench/):   {cxx * 1e3:9.2f} ms (median), chisq {median['chisq']:.6f}")
        print(f"Python / C++:       {one / cxx:9.3f}")

    four = statistics.median(on_threads(spectrum, 4) for _ in range(5))
    print(f"4 fits on 4 threads: {four * 1e3:8.2f} ms = {four / one:.2f} x one fit")


if __name__ == "__main__":
    main()
