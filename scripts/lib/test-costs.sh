#!/usr/bin/env bash
# Writes cmake/test-costs.txt from the log of a two-core CI run (.ci/run's output): each test of
# 10 s or more with the seconds it took, costliest first.
#   scripts/lib/test-costs.sh LOG
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
LOG=${1:?usage: test-costs.sh LOG}
{
  echo "# Seconds each test took in a clean two-core CI run (.ci/run). ctest starts the costliest first,"
  echo "# so on a fresh build the long tests do not start last and make the run wait on them alone."
  echo "# A test not listed costs 0. Refresh from a CI log: scripts/lib/test-costs.sh LOG."
  grep -E "Test +#[0-9]+: [a-z_0-9]+ \.+ +Passed +[0-9.]+ sec" "$LOG" |
    sed -E 's/.*Test +#[0-9]+: ([a-z_0-9]+) .* ([0-9.]+) sec/\1 \2/' | awk '$2 >= 10' | sort -k2 -rn
} > "$ROOT/cmake/test-costs.txt"
