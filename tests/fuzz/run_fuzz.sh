#!/usr/bin/env bash
# Runs one libFuzzer target for a fixed time from a fresh copy of its seed
# corpus, so the committed seeds never change.
#   run_fuzz.sh TARGET SEEDS WORKDIR ARTIFACTS SECONDS RSS_MB [TIMEOUT]
# A crash, a sanitizer report, a leak, an input slower than TIMEOUT seconds
# (10 unless given) or memory above RSS_MB fails the run (libFuzzer's exit
# status) and leaves the input as ARTIFACTS/<target>-crash-... (or
# -timeout-, -oom-, -leak-).
set -euo pipefail
target=$1 seeds=$2 work=$3 artifacts=$4 seconds=$5 rss=$6 timeout=${7:-10}
name=$(basename "$target")
rm -rf "$work"
mkdir -p "$work/corpus" "$artifacts"
cp "$seeds"/* "$work/corpus/"
cd "$work"
status=0
"$target" -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout="$timeout" -print_final_stats=1 \
  -artifact_prefix="$artifacts/$name-" "$work/corpus" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log"
  echo "FAIL: $name exited with $status; the input is in $artifacts/"
  echo "reproduce: $target $artifacts/$name-<file>"
  exit 1
fi
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$work/log" || true
