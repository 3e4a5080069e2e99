#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60): scripts/fuzz.sh [seconds] [target...]
# Targets: settings_file setup_file help_texts received_bytes.
# Crashes land in fuzz-build/artifacts/<target>/; keep each one as a
# regression input under tests/fuzz/corpus/<target>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings_file setup_file help_texts received_bytes)

scripts/deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B fuzz-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_FUZZ=ON >/dev/null
cmake --build fuzz-build --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
  corpus=fuzz-build/corpus/$target
  artifacts=fuzz-build/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: ${seconds}s"
  if QT_QPA_PLATFORM=offscreen fuzz-build/bin/fuzz_$target "$corpus" "tests/fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$artifacts" -print_final_stats=1 2> "fuzz-build/$target.log"; then
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "fuzz-build/$target.log" | sed "s/^/   /"
  else
    status=1
    echo "   FOUND A FAULT: see fuzz-build/$target.log and $artifacts"
  fi
done
exit $status
