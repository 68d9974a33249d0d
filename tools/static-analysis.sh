#!/usr/bin/env bash
# clang-tidy and cppcheck over the sources under src/: the logic, the
# stand-ins and the unit tests as the host build compiles them, and the
# Windows files (*_win32.cpp) as the x64 build compiles them.
#
#   tools/static-analysis.sh [host build dir] [x64 build dir]   (build/host, build/x64)
#
# Reads each build's compile_commands.json; the configuration is .clang-tidy
# and tools/cppcheck-suppressions.txt. Prints every finding and exits
# non-zero when there is one.
#
# Every file and every check, on every core: clang-tidy takes one file per
# run from one queue of all its files, the longest (the unit tests) first,
# while cppcheck's two runs go beside it.
#
# A file that clang-tidy found clean is remembered by a key
# (tools/analysis_key.py): its translation unit as preprocessed, its compile
# command, clang-tidy's version, configuration and arguments, all with the
# work tree's path taken out. A later run that meets the same key, in any
# clone on this machine, knows the same result and does not run clang-tidy
# on that file again; any change to the file, a header it reaches, a flag,
# the tool or .clang-tidy makes a new key. Findings are never remembered.
# The keys lie in /var/cache/vbios-update/static-analysis, or in the folder
# VBIOS_ANALYSIS_CACHE names ("off": remember nothing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host=$(realpath "${1:-$root/build/host}")
x64=$(realpath "${2:-$root/build/x64}")
cd "$root"

for build in "$host" "$x64"; do
  if [[ ! -f $build/compile_commands.json ]]; then
    echo "no $build/compile_commands.json: build it first (tools/build.sh)" >&2
    exit 2
  fi
done

# The files of a compile database under src/ whose names match a pattern
# and not a second one (optional).
sources() {
  python3 - "$1" "$root/src/" "$2" "${3:-^$}" <<'EOF'
import json, re, sys
database, under, pattern, unless = sys.argv[1:]
files = {e["file"] for e in json.load(open(database))}
print("\n".join(sorted(f for f in files if f.startswith(under) and re.search(pattern, f)
                       and not re.search(unless, f))))
EOF
}

# clang targets the MinGW headers as the cross compiler sees them, without
# GCC's own intrinsics headers, which only GCC understands.
mingw_args=(--extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
while read -r dir; do
  mingw_args+=("--extra-arg=-isystem$dir")
done < <(echo | x86_64-w64-mingw32-g++-win32 -std=c++20 -E -x c++ - -v 2>&1 |
           sed -n '/#include <...> search starts here/,/End of search/p' |
           grep '^ /' | grep -v -e '/include$' -e '/include-fixed$' | sed 's/^ //')
mingw_args+=("--extra-arg=-isystem/usr/x86_64-w64-mingw32/include")

jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

cache=${VBIOS_ANALYSIS_CACHE:-/var/cache/vbios-update/static-analysis}
if [[ $cache == off ]] || ! mkdir -p "$cache/clang-tidy" 2>/dev/null || [[ ! -w $cache/clang-tidy ]]; then
  cache=""
fi
# What the result depends on besides the translation unit and its command.
tidy_version=$(clang-tidy-14 --version)
tidy_config=$(cat .clang-tidy)

# Prints the lines of clang-tidy's output that are findings, not its counts
# of what it suppressed; fails when there are none.
tidy_findings() { grep -v -e 'warnings generated\.$' -e '^Suppressed ' -e '^Use -header-filter' "$@"; }
export -f tidy_findings

# One clang-tidy run: KIND FILE, where KIND says which build and which
# checks. The path-sensitive analyzer triples the time on a GoogleTest file,
# whose macros expand into much code of the framework's own; the tests get
# every other check. Findings go to a log of the run's own.
tidy_one() {
  local kind=$1 file=$2 log status=0 database=$host/compile_commands.json key=""
  [[ $kind == win32 ]] && database=$x64/compile_commands.json
  if [[ -n $cache ]]; then
    key=$(python3 "$root/tools/analysis_key.py" "$database" "$file" "$root" "$tidy_version" "$tidy_config" \
            "$kind" "$(cat "$logs/mingw-args")") || key=""
    if [[ -n $key && -e $cache/clang-tidy/$key ]]; then
      mktemp "$logs/known.XXXXXX" > /dev/null
      return 0
    fi
  fi
  log=$(mktemp "$logs/tidy.XXXXXX")
  case $kind in
    test)  clang-tidy-14 -p "$host" --quiet --checks='-clang-analyzer-*' "$file" >"$log" 2>&1 || status=$? ;;
    logic) clang-tidy-14 -p "$host" --quiet "$file" >"$log" 2>&1 || status=$? ;;
    win32)
      local mingw_args
      mapfile -t mingw_args < "$logs/mingw-args"
      clang-tidy-14 -p "$x64" --quiet "${mingw_args[@]}" "$file" >"$log" 2>&1 || status=$?
      ;;
  esac
  if [[ $status != 0 ]]; then
    touch "$logs/tidy-failed"
  elif [[ -n $key ]] && ! tidy_findings -q "$log"; then
    touch "$cache/clang-tidy/$key"
  fi
}
export -f tidy_one
export host x64 logs root cache tidy_version tidy_config
printf '%s\n' "${mingw_args[@]}" > "$logs/mingw-args"

# The queue: the unit tests (host), the logic and stand-ins (host), the
# Windows files (x64), longest first.
{
  sources "$host/compile_commands.json" '_test\.cpp$' | sed 's/^/test /'
  sources "$host/compile_commands.json" '\.cpp$' '_test\.cpp$' | sed 's/^/logic /'
  sources "$x64/compile_commands.json" '_win32\.cpp$' | sed 's/^/win32 /'
} > "$logs/queue"

cppcheck_args=(--enable=warning,style,performance,portability --std=c++20 --inline-suppr
               --error-exitcode=1 --quiet --suppress=missingIncludeSystem
               --suppressions-list=tools/cppcheck-suppressions.txt
               --template='{file}:{line}: {severity}: {message} [{id}]')
cppcheck "${cppcheck_args[@]}" --project="$host/compile_commands.json" \
  --file-filter="$root/src/*" --library=googletest,posix >"$logs/cppcheck-host" 2>&1 &
cppcheck_host=$!
cppcheck "${cppcheck_args[@]}" --project="$x64/compile_commands.json" \
  --file-filter="$root/src/*_win32.cpp" --library=windows --platform=win64 >"$logs/cppcheck-x64" 2>&1 &
cppcheck_x64=$!

echo "== clang-tidy: $(wc -l < "$logs/queue") files (host: logic, stand-ins, unit tests; x64: Windows files)"
xargs -a "$logs/queue" -r -P "$jobs" -n2 bash -c 'tidy_one "$@"' _
known=$(find "$logs" -maxdepth 1 -name 'known.*' | wc -l)
[[ $known == 0 ]] || echo "   $known of them found clean before with the same input (${cache})"
failed=0
[[ -e $logs/tidy-failed ]] && failed=1
# Keep the findings, drop clang-tidy's counts of what it suppressed.
cat "$logs"/tidy.* 2>/dev/null | tidy_findings || true

echo "== cppcheck (host)"
wait "$cppcheck_host" || failed=1
cat "$logs/cppcheck-host"
echo "== cppcheck (x64: Windows files)"
wait "$cppcheck_x64" || failed=1
cat "$logs/cppcheck-x64"

if [[ $failed -ne 0 ]]; then
  echo "static analysis: findings above"
  exit 1
fi
echo "static analysis: clean"
