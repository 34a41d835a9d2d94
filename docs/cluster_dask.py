"""Fits many spectra on a Dask cluster with the module vor: paths go to the
workers, plain dicts come back (docs/cluster.md).

    python3 cluster_dask.py spectra/*.dat

Each worker process imports vor and fits its spectra one by one; a fit holds
no interpreter lock, so a worker with several threads fits that many at once.
"""

import sys

import vor


def fit_file(path, params=None):
    """Fits one spectrum file on a worker; the result as a plain dict, without
    curves (2 KB, quick to send back)."""
    return dict(vor.fit(path, params=params, auto=params is None, curves=False))


def fit_on_cluster(client, paths, params=None):
    """The results of `paths`, in their order, fitted on the client's workers."""
    futures = client.map(fit_file, list(paths), params=params, pure=False)
    return client.gather(futures)


if __name__ == "__main__":
    from dask.distributed import Client, LocalCluster

    # On a cluster, connect to its scheduler instead: Client("tcp://host:8786").
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True) as cluster, Client(cluster) as client:
        for path, result in zip(sys.argv[1:], fit_on_cluster(client, sys.argv[1:])):
            taus = ", ".join(f"{c['lifetime']:.4f}" for c in sorted(result["sample"], key=lambda c: c["lifetime"]))
            print(f"{path}: fit variance {result['fit_variance']:.4f}, lifetimes {taus} ns")
