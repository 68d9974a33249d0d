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

failed=0
tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT

echo "== clang-tidy (host: logic and stand-ins)"
sources "$host/compile_commands.json" '\.cpp$' '_test\.cpp$' |
  xargs -r -P2 -n2 clang-tidy-14 -p "$host" --quiet >"$tidy_log" 2>&1 || failed=1
# The path-sensitive analyzer triples the time on a GoogleTest file, whose
# macros expand into much code of the framework's own; the tests get every
# other check.
echo "== clang-tidy (host: unit tests)"
sources "$host/compile_commands.json" '_test\.cpp$' |
  xargs -r -P2 -n2 clang-tidy-14 -p "$host" --quiet --checks='-clang-analyzer-*' >>"$tidy_log" 2>&1 ||
  failed=1
echo "== clang-tidy (x64: Windows files)"
sources "$x64/compile_commands.json" '_win32\.cpp$' |
  xargs -r -P2 -n2 clang-tidy-14 -p "$x64" --quiet "${mingw_args[@]}" >>"$tidy_log" 2>&1 || failed=1
# Keep the findings, drop clang-tidy's counts of what it suppressed.
grep -v -e 'warnings generated\.$' -e '^Suppressed ' -e '^Use -header-filter' "$tidy_log" || true

cppcheck_args=(--enable=warning,style,performance,portability --std=c++20 --inline-suppr
               --error-exitcode=1 --quiet --suppress=missingIncludeSystem
               --suppressions-list=tools/cppcheck-suppressions.txt
               --template='{file}:{line}: {severity}: {message} [{id}]')
echo "== cppcheck (host)"
cppcheck "${cppcheck_args[@]}" --project="$host/compile_commands.json" \
  --file-filter="$root/src/*" --library=googletest,posix || failed=1
echo "== cppcheck (x64: Windows files)"
cppcheck "${cppcheck_args[@]}" --project="$x64/compile_commands.json" \
  --file-filter="$root/src/*_win32.cpp" --library=windows --platform=win64 || failed=1

if [[ $failed -ne 0 ]]; then
  echo "static analysis: findings above"
  exit 1
fi
echo "static analysis: clean"
