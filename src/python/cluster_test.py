"""The recipes of docs/cluster.md, run here: the Dask one on a LocalCluster of
two worker processes, the Slurm job array's task script once per task id
followed by vor merge; both against the same fits run one by one."""

import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest

import vor

SOURCE = os.environ.get("VOR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("VOR_BINARY", "vor")
DOCS = os.path.join(SOURCE, "docs")
SPECTRA = sorted(glob.glob(os.path.join(SOURCE, "examples", "walkthrough", "series", "*.dat"))) + [
    os.path.join(SOURCE, "examples", "example.dat")]
PARAMS = os.path.join(SOURCE, "examples", "params-none.json")


def without_stamp(result):
    return {k: v for k, v in result.items() if k not in ("date", "time")}


class DaskRecipeTest(unittest.TestCase):
    def test_two_worker_processes_give_the_serial_results(self):
        try:
            from dask.distributed import Client, LocalCluster
        except ImportError:
            self.skipTest("python3-distributed is not installed (scripts/setup installs it)")
        # The workers are processes of their own: they find the recipe and the
        # module through the environment.
        os.environ["PYTHONPATH"] = os.pathsep.join([DOCS, os.environ.get("PYTHONPATH", "")])
        sys.path.insert(0, DOCS)
        import cluster_dask

        serial = [without_stamp(cluster_dask.fit_file(p)) for p in SPECTRA]
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            results = cluster_dask.fit_on_cluster(client, SPECTRA)
            pids = set(client.run(os.getpid).values())
        self.assertEqual(len(pids), 2)
        self.assertNotIn(os.getpid(), pids)
        self.assertTrue(all(type(r) is dict for r in results))
        # Bit for bit: the same fits in other processes.
        self.assertEqual([without_stamp(r) for r in results], serial)


class SlurmRecipeTest(unittest.TestCase):
    def test_a_job_array_and_merge_give_the_serial_results(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "files.txt"), "w") as f:
                f.write("".join(p + "\n" for p in SPECTRA))
            bin_dir = os.path.join(folder, "bin")
            os.mkdir(bin_dir)
            os.symlink(os.path.abspath(BINARY), os.path.join(bin_dir, "vor"))
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], VOR_PARAMS=PARAMS)
            # Tasks end in any order on a cluster; here the last runs first.
            for task in reversed(range(len(SPECTRA))):
                node_tmp = os.path.join(folder, f"node-{task}")
                os.mkdir(node_tmp)
                run = subprocess.run(["bash", os.path.join(DOCS, "cluster_slurm.sh")], cwd=folder,
                                     env=dict(env, SLURM_ARRAY_TASK_ID=str(task), TMPDIR=node_tmp),
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(os.listdir(node_tmp), [])
            bases = sorted(glob.glob(os.path.join(folder, "results", "task-*.PDB")))
            merge = subprocess.run([BINARY, "merge", "all.PDB", *bases], cwd=folder, capture_output=True, text=True)
            self.assertEqual(merge.returncode, 0, merge.stderr)

            serial = [vor.fit(p, params=PARAMS) for p in SPECTRA]
            merged = vor.read_base(os.path.join(folder, "all.PDB"))
            self.assertEqual([r["spectrum"]["file"] for r in merged], SPECTRA)
            for task, expected in enumerate(serial):
                with open(os.path.join(folder, "results", f"task-{task:06d}.json")) as f:
                    self.assertEqual(without_stamp(json.load(f)), without_stamp(expected))
                self.assertAlmostEqual(merged[task]["fit_variance"], expected["fit_variance"], places=4)


if __name__ == "__main__":
    unittest.main()
