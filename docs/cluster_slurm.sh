#!/bin/bash
# One task of a Slurm job array fits one spectrum of the list (docs/cluster.md):
#
#   ls spectra/*.dat > files.txt
#   sbatch --array=0-$(($(wc -l < files.txt) - 1)) cluster_slurm.sh
#   vor merge all.PDB results/task-*.PDB        # when every task has ended
#
# Each task writes its JSON result, its report and a base of its own. The base
# is saved on the node's local disk ($TMPDIR) and then copied to the shared
# folder: a shared file system without locks refuses saves (vor never writes a
# base unlocked), and a copy needs no lock.
#SBATCH --job-name=vor-fits
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
#SBATCH --output=results/task-%a.log
set -euo pipefail

list=${VOR_FILES:-files.txt}            # one spectrum file per line
params=${VOR_PARAMS:-start.json}        # the starting parameters of every fit
out=${VOR_RESULTS:-results}
mkdir -p "$out"

task=$SLURM_ARRAY_TASK_ID
file=$(sed -n "$((task + 1))p" "$list")
name=$(printf 'task-%06d' "$task")      # zero-padded: the shell's sorted glob is the task order
local_base=${TMPDIR:-/tmp}/$name.PDB
rm -f "$local_base"

vor fit "$file" --params "$params" --quiet --json "$out/$name.json" --report "$out/$name.txt" --save "$local_base"
cp "$local_base" "$out/$name.PDB"
rm -f "$local_base"
