#!/usr/bin/env bash
# Builds and runs the fuzz targets of fuzz/ (clang 14, libFuzzer, ASan, UBSan).
#
#   tools/fuzz.sh build                      configure (once) and build build/fuzz
#   tools/fuzz.sh smoke [seconds] [target..] each target briefly (default 15 s) on
#                                            its seeds, in a scratch corpus
#   tools/fuzz.sh long  [seconds] [target..] each target in turn (default 600 s),
#                                            growing build/fuzz/corpus/<target>
#   tools/fuzz.sh list                       the targets' names
#
# Prints one line per target: executions, seconds and findings. Inputs that
# break a rule or crash land in build/fuzz/findings/<target>/, logs in
# build/fuzz/logs/. Exits non-zero when any target has a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(compatible_ids hardware_ids report_reader sign_on_tail catalog command_line byte_search
         byte_search_portable rom_image manifest der_signature public_key)
build=build/fuzz

# Longest input per target: a report needs room for lines past 1023
# characters, a catalogue for lists past 260 bytes, an image file for a
# header up to the last boundary below 64 KiB and an image after it (zeros
# after the file, which the input asks for, make it longer still), a list
# for several lines with names up to the limit and past it.
max_len() {
  case $1 in
    report_reader|byte_search|byte_search_portable) echo 8192 ;;
    rom_image) echo 69632 ;;
    catalog|manifest) echo 4096 ;;
    *) echo 1024 ;;
  esac
}

# Quiet unless it fails: then the build's own output tells why.
do_build() {
  mkdir -p "$build"
  local log=$build/build.log
  if { [[ -f $build/build.ninja ]] ||
       cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14; } >"$log" 2>&1 &&
     cmake --build "$build" >>"$log" 2>&1; then
    return 0
  fi
  cat "$log" >&2
  return 1
}

# The seeds of a target: both builds of the block searches share theirs.
seeds() {
  case $1 in
    byte_search_portable) echo fuzz/corpus/byte_search ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

# run_target MODE TARGET SECONDS: one libFuzzer run; prints its summary line
# and returns non-zero on a finding.
run_target() {
  local mode=$1 target=$2 seconds=$3
  local findings=$build/findings/$target logs=$build/logs corpus
  mkdir -p "$findings" "$logs"
  if [[ $mode == long ]]; then
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
  else
    corpus=$(mktemp -d)
  fi
  local log=$logs/$target-$mode.log status=0 before started=$SECONDS
  before=$(find "$findings" -type f | wc -l)
  # New inputs go to the first folder only: the checked-in seeds stay as they are.
  "$build/${target}_fuzzer" "$corpus" "$(seeds "$target")" \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  [[ $mode == long ]] || rm -rf "$corpus"
  local executions found
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(( $(find "$findings" -type f | wc -l) - before ))
  printf '%-16s %12s executions in %5d s, %d findings (exit %d; log %s)\n' \
    "$target" "${executions:-?}" $((SECONDS - started)) "$found" "$status" "$log"
  [[ $status -eq 0 && $found -eq 0 ]]
}

mode=${1:-smoke}
shift || true
case $mode in
  list) printf '%s\n' "${targets[@]}"; exit 0 ;;
  build) do_build; exit 0 ;;
  smoke) seconds=${1:-15} ;;
  long) seconds=${1:-600} ;;
  *) echo "usage: $0 build | list | smoke [seconds] [target...] | long [seconds] [target...]" >&2; exit 2 ;;
esac
shift || true
[[ $# -gt 0 ]] && targets=("$@")

do_build
failed=0
for target in "${targets[@]}"; do
  run_target "$mode" "$target" "$seconds" || failed=1
done
exit $failed
