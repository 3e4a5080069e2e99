#!/usr/bin/env bash
# A long series soak: the suite e2e/tst_series_soak with many modules, each
# run from its own seed, until one fails or the runs are done. A failure
# prints the seed; VELMARO_SOAK_SEED=N bench/series_soak.sh repeats that run.
# Usage: bench/series_soak.sh [BUILD-DIR [MODULES [RUNS]]]
set -euo pipefail
build=$(realpath "${1:-build}")
export VELMARO_SOAK_MODULES=${2:-40}
runs=${3:-1}
# A long series outlasts the test library's 5 minutes for one test function.
export QTEST_FUNCTION_TIMEOUT=$(( VELMARO_SOAK_MODULES * 120000 ))
cmake --build "$build" --target tst_series_soak velmaro-cli velmaro-emu >/dev/null
for run in $(seq "$runs"); do
  seed=${VELMARO_SOAK_SEED:-$(( $(date +%s) % 2147483647 ))}
  echo "run $run: $VELMARO_SOAK_MODULES modules, seed $seed"
  begin=$(date +%s)
  if ! VELMARO_SOAK_SEED=$seed QT_QPA_PLATFORM=offscreen VELMARO_SYSTEM_PORTS=0 \
       "$build/tests/bin/tst_series_soak" -maxwarnings 0; then
    echo "FAILED with seed $seed (VELMARO_SOAK_SEED=$seed bench/series_soak.sh $build $VELMARO_SOAK_MODULES)" >&2
    exit 1
  fi
  echo "run $run passed in $(( $(date +%s) - begin )) s"
  unset VELMARO_SOAK_SEED
done
