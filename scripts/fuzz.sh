#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds on its seed corpus.
#   scripts/fuzz.sh Fuzz3ds|FuzzAsc|FuzzMeshReaders|FuzzLoadRender|FuzzSession SECONDS [extra libFuzzer options]
# Findings are written to build-fuzz/findings/; add each one to tests/corpus/
# as a regression case once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?target}
seconds=${2:?seconds}
shift 2
case "$target" in
  Fuzz3ds) seeds=tests/corpus/3ds ;;
  FuzzAsc) seeds=tests/corpus/asc ;;
  FuzzMeshReaders) seeds=tests/corpus/mesh ;;
  FuzzLoadRender) seeds="tests/corpus/3ds tests/corpus/asc tests/corpus/mesh" ;;
  FuzzSession) seeds=tests/corpus/session ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
if [ ! -x build-fuzz/tests/fuzz/$target ] || [ -n "$(find src tests/fuzz -newer build-fuzz/tests/fuzz/$target -name '*.[ch]*' 2>/dev/null | head -1)" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON -DQUORVANE_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$(nproc)" --target "$target" >/dev/null
fi
work=build-fuzz/work-$target
mkdir -p "$work" build-fuzz/findings
# New inputs go to the work folder; the checked-in seeds are only read.
build-fuzz/tests/fuzz/$target "$work" $seeds -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/findings/$target- -print_final_stats=1 "$@" 2>&1 | tail -n 12
