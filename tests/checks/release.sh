#!/usr/bin/env bash
# The release checks: two copies of the commit checked out here, released in
# two folders, must give the same bytes, and ./package --sign must sign all
# four programs or none.
#
#   release.sh copies  STATE   makes the copies in a fresh temporary folder
#                              (its path goes into the file STATE) and runs
#                              ./package in each
#   release.sh compare STATE   compares their zips, programs and SHA256SUMS
#   release.sh dated   STATE   releases copy B again after Python wrote byte
#                              code into it, and compares
#   release.sh sign    STATE   signs copy A's release with a throwaway
#                              certificate, checks it, and fails signings
#   release.sh clean   STATE   removes the copies
#
# Copy A is a clone with the commit's history (./package takes the time from
# git); copy B holds the tracked files as `git archive` gives them, without
# git, in a folder whose path is longer (./package takes the newest file
# time). They are released in different time zones and with different umasks.
# Only committed work is checked: uncommitted changes are in neither copy.
set -euo pipefail

source_tree=$(cd "$(dirname "$0")/../.." && pwd)
step=$1
state=$2
programs=(x64/vbios-update.exe x64/vbios-kit-check.exe x86/vbios-update.exe x86/vbios-kit-check.exe)

failed=0
fail() { echo "FAIL $*"; failed=1; }

# Removes the copies named in STATE, if STATE names a folder this script made.
remove_copies() {
  local folder
  folder=$(cat "$state" 2>/dev/null || true)
  [[ $folder == */vbios-release.?????? && -d $folder ]] && rm -rf "$folder"
  rm -f "$state"
}

copy_a() { echo "$(cat "$state")/a"; }
copy_b() { echo "$(cat "$state")/b-a-folder-name-that-makes-every-path-longer/vbios-update"; }

# package <tree> <log> [args...]: runs ./package in <tree>, the time taken
# from the tree itself, its output into <log>.
package() {
  local tree=$1 log=$2
  shift 2
  env -u SOURCE_DATE_EPOCH "$tree/package" "$@" >"$log" 2>&1
}

copies() {
  local commit folder a b
  commit=$(git -C "$source_tree" rev-parse HEAD)
  [[ -z $(git -C "$source_tree" status --porcelain --untracked-files=no) ]] ||
    echo "note: uncommitted changes are not checked, only commit $commit"
  remove_copies
  folder=$(mktemp -d -t vbios-release.XXXXXX)
  echo "$folder" >"$state"
  a=$(copy_a)
  b=$(copy_b)
  git clone -q --shared --no-checkout "$source_tree" "$a"
  git -C "$a" checkout -q --detach "$commit"
  mkdir -p "$b"
  git -C "$source_tree" archive "$commit" | tar -x -C "$b"
  # One after the other: the machine may have few cores.
  local tree zone mask start
  for tree in a b; do
    if [[ $tree == a ]]; then zone=UTC0 mask=022; else zone=XST-13:45 mask=077; fi
    start=$SECONDS
    if ! (cd "$(copy_$tree)" && umask $mask && export TZ=$zone && package . "$folder/$tree.log"); then
      cat "$folder/$tree.log"
      echo "FAIL ./package in copy $tree"
      exit 1
    fi
    echo "copy $tree: $(copy_$tree): released in $((SECONDS - start)) s (TZ=$zone, umask $mask)"
  done
}

compare() {
  local a b zip file
  a=$(copy_a)/dist
  b=$(copy_b)/dist
  zip=$(cd "$a" && echo vbios-update-*.zip)
  for file in "$zip" "${programs[@]}" SHA256SUMS; do
    if cmp -s "$a/$file" "$b/$file"; then
      echo "same: $file"
    else
      fail "$file differs between the copies; first differing bytes (offset, octal A, octal B):"
      { cmp -l "$a/$file" "$b/$file" || true; } | head -n 5
    fi
  done
  # Each build's own folder would show in the programs as a path.
  for file in "${programs[@]}"; do
    ! grep -qF "$(copy_a)" "$a/$file" || fail "$file holds the path of its build folder"
    ! grep -qF "$(copy_b)" "$b/$file" || fail "$file holds the path of its build folder"
  done
  # SHA256SUMS names the zip and the four programs by their paths in dist/.
  local listed expected
  listed=$(awk '{ print $2 }' "$a/SHA256SUMS" | sort)
  expected=$(printf '%s\n' "$zip" "${programs[@]}" | sort)
  [[ $listed == "$expected" ]] || fail "SHA256SUMS lists: $(echo $listed)"
  (cd "$a" && sha256sum --strict --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
  # A kit maker who unpacks the release has the schema that --json follows,
  # beside each build of the checker, as the commit holds it.
  local arch
  for arch in x64 x86; do
    unzip -p "$a/$zip" "${zip%.zip}/$arch/kit-check.schema.json" | cmp -s - "$(copy_a)/docs/kit-check.schema.json" ||
      fail "$arch/kit-check.schema.json in the zip is not docs/kit-check.schema.json"
  done
  # Every entry carries the commit's time, whether taken from git (A) or
  # from the files (B): a zip stores it in UTC in two-second steps, which zip
  # may round either way.
  local epoch
  epoch=$(git -C "$(copy_a)" log -1 --format=%ct)
  python3 - "$a/$zip" "$epoch" <<'EOF' || fail "the zip's entries do not carry the commit's time"
import calendar, sys, time, zipfile
epoch = int(sys.argv[2])
expected = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))
wrong = [(i.filename, i.date_time) for i in zipfile.ZipFile(sys.argv[1]).infolist()
         if abs(calendar.timegm(i.date_time + (0, 0, 0)) - epoch) > 1]
for name, got in wrong:
    print("%s: %s, not within a second of %s UTC" % (name, got, expected))
sys.exit(1 if wrong else 0)
EOF
}

# Copy B, without git, is dated by the files `git archive` wrote. A run in
# such a tree adds newer files: importing the e2e harness (a test run, or
# ./run) leaves Python's byte code beside it. Released again after that,
# with B's time zone and umask, it must give the same zip and SHA256SUMS.
dated() {
  local folder b zip file
  folder=$(cat "$state")
  b=$(copy_b)
  zip=$(cd "$b/dist" && echo vbios-update-*.zip)
  mkdir -p "$folder/b-first"
  cp "$b/dist/$zip" "$b/dist/SHA256SUMS" "$folder/b-first/"
  (cd "$b/tests/e2e" && env -u PYTHONDONTWRITEBYTECODE python3 -c "import harness")
  [[ -n $(find "$b/tests/e2e/__pycache__" -newer "$b/package" -type f 2>/dev/null) ]] ||
    { echo "FAIL importing the harness wrote no byte code newer than the tree's files"; return 1; }
  if ! (cd "$b" && umask 077 && export TZ=XST-13:45 && package . "$folder/b-again.log"); then
    cat "$folder/b-again.log"
    echo "FAIL ./package in copy B, released again"
    return 1
  fi
  for file in "$zip" SHA256SUMS; do
    if cmp -s "$folder/b-first/$file" "$b/dist/$file"; then
      echo "same after Python wrote byte code: $file"
    else
      fail "$file differs once Python wrote byte code into copy B"
    fi
  done
}

# The description each program's version information gives.
description() {
  x86_64-w64-mingw32-windres -J coff -O rc -i "$1" | sed -n 's/^ *VALUE "FileDescription", "\(.*\)"$/\1/p'
}

sign() {
  local a version
  a=$(copy_a)
  work=$(mktemp -d -t vbios-signing.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$a/build/x64/CMakeCache.txt")
  # The unsigned release that copies left: each signed program, its
  # signature removed, must be that program again.
  cp -r "$a/dist" "$work/unsigned"

  # A throwaway code-signing certificate whose key is kept under a random
  # password; neither ever leaves $work.
  (cd "$work" &&
   openssl rand -base64 -out password 18 &&
   openssl req -x509 -newkey rsa:2048 -noenc -keyout key.pem -out cert.pem -days 2 \
     -subj "/CN=Example Test Signer" -addext "keyUsage=critical,digitalSignature" \
     -addext "extendedKeyUsage=codeSigning" 2>/dev/null &&
   openssl pkcs12 -export -inkey key.pem -in cert.pem -out key.p12 -passout file:password &&
   echo "not the password" >wrong-password) || { echo "FAIL could not make a test certificate"; return 1; }
  local password
  password=$(head -n 1 "$work/password")

  if ! package "$a" "$work/signed.log" --sign "$work/key.p12" --password-file "$work/password"; then
    cat "$work/signed.log"
    echo "FAIL ./package --sign"
    return 1
  fi
  ! grep -qF -- "$password" "$work/signed.log" || fail "./package printed the password"
  local file zip log
  zip=$(cd "$a/dist" && echo vbios-update-*.zip)
  (cd "$a/dist" && sha256sum --strict --quiet -c SHA256SUMS) || fail "SHA256SUMS of the signed release"
  for file in "${programs[@]}"; do
    log=$work/verify.log
    if ! osslsigncode verify -CAfile "$work/cert.pem" -in "$a/dist/$file" >"$log" 2>&1; then
      cat "$log"
      fail "$file: osslsigncode verify"
    fi
    grep -qF "Text description: $(description "$a/dist/$file")" "$log" ||
      fail "$file: its signature does not carry the program's description"
    # osslsigncode writes no file that is there already.
    rm -f "$work/stripped.exe"
    osslsigncode remove-signature -in "$a/dist/$file" -out "$work/stripped.exe" >/dev/null 2>&1 &&
      cmp -s "$work/stripped.exe" "$work/unsigned/$file" ||
      fail "$file: without its signature it is not the unsigned program"
    unzip -p "$a/dist/$zip" "${zip%.zip}/$file" | cmp -s - "$a/dist/$file" ||
      fail "$file: the zip holds another program than dist/"
    echo "signed and verified: $file"
  done
  bash "$source_tree/tests/e2e/check_resources.sh" "$version" "$a/dist" ||
    fail "the signed programs lost their manifest or version information"
  # The signed updater does whole matching passes under Wine, its manifest
  # read. The pass answered Yes ends the Wine session: it comes last.
  (cd "$source_tree/tests/e2e" &&
   VBIOS_EXE=$a/dist/x64/vbios-update.exe VBIOS_FLASHER=$a/build/x64/tests/e2e/nvflash.exe \
     python3 -m unittest test_kit.Manifest.test_wine_reads_the_manifest_and_the_updater_still_runs \
       test_sequence.UpdatePass.test_a_match_runs_four_children_in_order_then_asks_about_the_restart) ||
    fail "the signed updater under Wine"

  # A signing that fails stops ./package with a message and leaves neither
  # the earlier release nor a half-signed one: no zip, no SHA256SUMS, and the
  # unsigned programs. Each case starts from the signed release.
  cp -r "$a/dist" "$work/signed"
  local cases=(
    "wrong password|--sign $work/key.p12 --password-file $work/wrong-password"
    "no password for a key that needs one|--sign $work/key.p12"
    "not a PKCS#12 file|--sign $work/cert.pem --password-file $work/password"
    "no time-stamp server at the address|--sign $work/key.p12 --password-file $work/password --timestamp http://127.0.0.1:9/"
  )
  local case name args failed_before
  for case in "${cases[@]}"; do
    failed_before=$failed failed=0
    name=${case%%|*}
    read -r -a args <<<"${case#*|}"
    rm -rf "$a/dist"
    cp -a "$work/signed" "$a/dist"
    log=$work/failed.log
    if package "$a" "$log" "${args[@]}"; then
      fail "$name: ./package succeeded"
      continue
    fi
    grep -q "^package: could not sign x64/vbios-update.exe with " "$log" ||
      { cat "$log"; fail "$name: no message saying what failed"; }
    ! grep -qF -- "$password" "$log" || fail "$name: ./package printed the password"
    [[ ! -e $a/dist/$zip && ! -e $a/dist/SHA256SUMS ]] || fail "$name: a zip or SHA256SUMS was left"
    for file in "${programs[@]}"; do
      cmp -s "$a/dist/$file" "$work/unsigned/$file" || fail "$name: dist/$file is not the unsigned program"
    done
    ((failed)) || echo "failed cleanly: $name"
    ((failed |= failed_before)) || true
  done

  # Unsigned again, the release is the reproducible one.
  package "$a" "$work/unsigned.log" || { cat "$work/unsigned.log"; fail "./package after signing"; }
  for file in "$zip" "${programs[@]}" SHA256SUMS; do
    cmp -s "$a/dist/$file" "$work/unsigned/$file" || fail "$file: unsigned after a signed release, not as before"
  done
  grep -q "^Not signed " "$work/unsigned.log" || fail "./package did not say that the release is unsigned"
}

if [[ $step == compare || $step == dated || $step == sign ]] && [[ ! -s $state ]]; then
  echo "FAIL no copies: 'release.sh copies $state' made none"
  exit 1
fi
case $step in
  copies) copies ;;
  compare) compare ;;
  dated) dated ;;
  sign) sign ;;
  clean) remove_copies ;;
  *) echo "usage: release.sh copies|compare|dated|sign|clean STATE" >&2; exit 2 ;;
esac
exit $failed
