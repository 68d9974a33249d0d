#!/usr/bin/env bash
# An emulated i386 machine for the x86 programs: this machine's kernel runs
# no 32-bit code at all, so 32-bit Wine runs inside QEMU's full-system
# emulation (TCG), on Debian 12's 686 kernel and an i386 Debian tree.
#
#   vm.sh build CACHE                  makes the machine in CACHE, unless CACHE
#                                      holds one made by this very script
#   vm.sh run CACHE JOB OUT SECONDS    boots it with the folder JOB as /job,
#                                      runs /job/run.sh as root, copies what the
#                                      run left in /job/out into OUT, all
#                                      within SECONDS
#   vm.sh where CACHE                  prints the folder of CACHE that holds
#                                      (or will hold) this script's machine
#
# CACHE keeps one machine, in a folder named by the SHA-256 of this script:
# any checkout whose vm.sh is the same takes it from there, and a changed
# script makes its own and removes the ones made by others. CACHE may lie
# outside every work tree (./test passes /var/cache/vbios-update/x86vm),
# so that a fresh clone finds the machine an earlier one made.
#
# Everything comes from Debian's archive, the one this machine's apt uses.
# The build registers qemu-i386-static with binfmt_misc only while the i386
# tree is made, and leaves no registration and no mount behind.
set -euo pipefail

script=$(readlink -f "$0")
suite=bookworm
# What the tree holds beside the minimal base: 32-bit Wine, a virtual
# display and xdotool for the message boxes, python3 for the harness, the
# locale sources for the code-page cases, and the static busybox that the
# initramfs is made of.
packages=(wine wine32 xvfb xdotool python3 locales busybox-static)
# The kernel's modules the initramfs loads to reach the root disk. ext4 and
# jbd2 ask the crypto layer for crc32c by name, which no module dependency
# says: without crc32c_generic the root disk does not mount.
boot_modules=(virtio_pci virtio_blk crc32c_generic ext4)
# Where Wine's prefix lies in the image, and so WINEPREFIX for a job: made
# once at build time, since the first wineboot of a prefix takes most of a
# minute under emulation.
prefix=/root/wine-prefix

die() { echo "vm.sh: $*" >&2; exit 1; }

script_hash() { sha256sum "$script" | cut -d' ' -f1; }

# ---- Cleaning up: mounts, binfmt registration, the work folder --------------

work=""
job_disk=""
binfmt=/proc/sys/fs/binfmt_misc
binfmt_name=""
binfmt_mounted=""

unmount_under() {
  local dir=$1 mount_point
  # Deepest first: /proc/mounts lists a mount after the one it lies on.
  awk -v dir="$dir" '$2 == dir || index($2, dir "/") == 1 { print $2 }' /proc/mounts | tac |
    while read -r mount_point; do umount -l "$mount_point" || true; done
}

unregister_i386() {
  if [[ -n $binfmt_name && -e $binfmt/$binfmt_name ]]; then
    echo -1 > "$binfmt/$binfmt_name"
  fi
  binfmt_name=""
  if [[ -n $binfmt_mounted ]]; then
    umount "$binfmt"
    binfmt_mounted=""
  fi
}

cleanup() {
  if [[ -n $job_disk ]]; then
    rm -rf "$job_disk"
  fi
  if [[ -n $work ]]; then
    unmount_under "$work"
  fi
  unregister_i386
  if [[ -n $work ]]; then
    rm -rf --one-file-system "$work"
  fi
}

# i386 programs run through qemu-i386-static while the tree is made
# (debootstrap's second stage, apt's maintainer scripts). The F flag opens
# the emulator now, so that it also serves inside the chroot.
register_i386() {
  [[ -x /usr/bin/qemu-i386-static ]] || die "qemu-i386-static is missing (package qemu-user-static)"
  if [[ ! -e $binfmt/register ]]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
    binfmt_mounted=1
  fi
  binfmt_name=vbios-x86vm-$$
  echo ":$binfmt_name:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F" \
    > "$binfmt/register"
}

# ---- Building ---------------------------------------------------------------

mirror() {
  local uri
  uri=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' "Codename: $suite" | head -n 1)
  [[ -n $uri ]] || die "apt on this machine has no $suite source to take the i386 packages from"
  echo "$uri"
}

in_tree() { chroot "$work/tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
                                               DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }

make_tree() {
  local tree=$work/tree kernel_package
  register_i386
  debootstrap --arch=i386 --variant=minbase "$suite" "$tree" "$(mirror)"
  mount -t proc proc "$tree/proc"
  in_tree apt-get update
  in_tree apt-get install -y --no-install-recommends "${packages[@]}"
  # The kernel is unpacked, not installed: installing it runs initramfs-tools
  # for half an hour under emulation, and a handful of modules do here.
  kernel_package=$(in_tree apt-cache depends linux-image-686 |
                   sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
  [[ -n $kernel_package ]] || die "no kernel package behind linux-image-686"
  in_tree sh -c "cd /tmp && apt-get download $kernel_package"
  dpkg-deb -x "$tree"/tmp/"$kernel_package"_*.deb "$work/kernel"
  in_tree apt-get clean
  umount "$tree/proc"
  unregister_i386
  rm -rf "$tree"/tmp/* "$tree"/var/lib/apt/lists/*
  echo x86vm > "$tree/etc/hostname"
  write_init "$tree/sbin/x86vm-init"
}

# The machine's first and only process after the initramfs: mounts what
# Wine needs, runs the job on the second disk, and powers off.
write_init() {
  { echo '#!/bin/bash'
    echo "export WINEPREFIX=$prefix"
    cat <<'EOF'
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mkdir -p /job
mount /dev/vdb /job
mkdir -p /job/out
limit=$(sed -n 's/.*x86vm.limit=\([0-9]*\).*/\1/p' /proc/cmdline)
# The job's output goes to a file: Wine's writes to the serial console come
# out garbled.
(cd /job && timeout -k 5 "${limit:-600}" bash ./run.sh) > /job/out/run.log 2>&1 < /dev/null
echo $? > /job/out/status
cd /
umount /job
sync
mount -o remount,ro /
echo o > /proc/sysrq-trigger
sleep 60
EOF
  } > "$1"
  chmod 755 "$1"
}

# The modules of boot_modules and those they depend on, in an order that
# loads each after its dependencies, as paths under the kernel's module folder.
module_order() {
  local modules=$1 seen=" " order=()
  visit() {
    local name=$1 file dep deps
    [[ $seen == *" $name "* ]] && return 0
    seen+="$name "
    file=$(find "$modules" -name "$name.ko" -o -name "${name//_/-}.ko" | head -n 1)
    [[ -n $file ]] || die "module $name is not in the kernel package"
    deps=$(tr '\0' '\n' < "$file" | sed -n 's/^depends=//p' | head -n 1)
    for dep in ${deps//,/ }; do visit "$dep"; done
    order+=("${file#"$modules"/}")
  }
  for module in "${boot_modules[@]}"; do visit "$module"; done
  printf '%s\n' "${order[@]}"
}

make_initramfs() {
  local root=$work/initramfs modules version path
  modules=$(echo "$work"/kernel/lib/modules/*)
  version=$(basename "$modules")
  mkdir -p "$root"/{bin,dev,proc,sys,newroot,modules}
  cp "$work/tree/bin/busybox" "$root/bin/busybox"
  module_order "$modules" > "$work/order"
  while read -r path; do cp "$modules/$path" "$root/modules/"; done < "$work/order"
  sed 's|.*/||' "$work/order" > "$root/modules/order"
  cat > "$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules/order); do insmod /modules/$module; done
for _ in $(seq 100); do [ -b /dev/vda ] && break; sleep 0.1; done
mount -t ext4 -o rw /dev/vda /newroot || { echo "x86vm: no root disk"; poweroff -f; }
umount /proc
mount --move /dev /newroot/dev
exec switch_root /newroot /sbin/x86vm-init
EOF
  chmod 755 "$root/init"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -9) > "$work/initrd.img"
  cp "$work/kernel/boot/vmlinuz-$version" "$work/vmlinuz"
}

make_root_image() {
  local mib
  mib=$(du -s --block-size=1M "$work/tree" | cut -f1)
  # Room for Wine's prefix, made at the first boot, and for a job's files.
  mkfs.ext4 -q -F -L root -m 0 -d "$work/tree" "$work/root.img" "$((mib * 3 / 2 + 1024))M" > /dev/null
}

# Boots the new image once, writable, to make the Wine prefix in it.
make_prefix() {
  local job=$work/prefix-job
  mkdir -p "$job" "$work/prefix-out"
  cat > "$job/run.sh" <<'EOF'
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i && wineserver -w
EOF
  boot "$work" "$job" "$work/prefix-out" 900 writable || true
  if [[ $(cat "$work/prefix-out/status" 2>/dev/null) != 0 ]]; then
    cat "$work/prefix-out/run.log" 2>/dev/null || true
    tail -n 40 "$work/prefix-out/console.log" 2>/dev/null || true
    die "making Wine's prefix in the new machine failed"
  fi
}

build() {
  local cache=$1 started=$SECONDS machine
  mkdir -p "$cache"
  cache=$(readlink -f "$cache")
  machine=$cache/$(script_hash)
  exec 9> "$cache/.lock"
  flock 9
  if [[ -f $machine/stamp && $(cat "$machine/stamp") == "$(script_hash)" ]]; then
    echo "vm.sh: the i386 machine is kept in $machine"
    return 0
  fi
  [[ $(id -u) == 0 ]] || die "making the machine needs root (debootstrap, chroot, binfmt_misc)"
  # Machines of other versions of this script, and half-made ones left by
  # a run that was killed: 1.8 GiB each.
  find "$cache" -mindepth 1 -maxdepth 1 -type d -exec rm -rf --one-file-system {} +
  rm -f "$cache/stamp" "$cache/vmlinuz" "$cache/initrd.img" "$cache/root.img"
  work=$(mktemp -d "$cache/work.XXXXXX")
  echo "vm.sh: making the i386 machine in $machine (some minutes)"
  make_tree
  echo "vm.sh: the i386 tree took $((SECONDS - started)) s"
  make_initramfs
  make_root_image
  local booted=$SECONDS
  make_prefix
  echo "vm.sh: the first boot, making Wine's prefix, took $((SECONDS - booted)) s"
  mkdir "$work/machine"
  mv "$work/vmlinuz" "$work/initrd.img" "$work/root.img" "$work/machine/"
  script_hash > "$work/machine/stamp"
  mv "$work/machine" "$machine"
  echo "vm.sh: made the i386 machine in $((SECONDS - started)) s"
}

# ---- Running a job ----------------------------------------------------------

# boot MACHINE JOB OUT SECONDS [writable]: MACHINE holds vmlinuz, initrd.img
# and root.img. The root disk is a throwaway snapshot unless writable.
boot() {
  local machine=$1 job=$2 out=$3 seconds=$4 writable=${5:-} disk code=0 snapshot=on mib
  job_disk=$(mktemp -d)
  disk=$job_disk
  mib=$(du -s --block-size=1M "$job" | cut -f1)
  mkfs.ext4 -q -F -L job -m 0 -d "$job" "$disk/job.img" "$((mib * 2 + 512))M" > /dev/null
  [[ -n $writable ]] && snapshot=off
  # -cpu max alone makes Debian 12's QEMU crash every Wine program (a fault
  # on Wine's iret); without SMAP they run.
  timeout -k 10 "$seconds" qemu-system-i386 -machine pc -cpu max,smap=off -smp 2 -m 2048 \
    -nodefaults -display none -no-reboot -serial "file:$disk/console.log" \
    -kernel "$machine/vmlinuz" -initrd "$machine/initrd.img" \
    -append "console=ttyS0 panic=-1 mitigations=off quiet x86vm.limit=$((seconds - 30))" \
    -drive "file=$machine/root.img,if=virtio,format=raw,snapshot=$snapshot" \
    -drive "file=$disk/job.img,if=virtio,format=raw" || code=$?
  mkdir -p "$out"
  debugfs -R "rdump /out $disk" "$disk/job.img" > /dev/null 2>&1 || true
  cp -a "$disk/out/." "$out/" 2>/dev/null || true
  cp "$disk/console.log" "$out/console.log" 2>/dev/null || true
  rm -rf "$disk"
  job_disk=""
  if [[ $code == 124 || $code == 137 ]]; then
    echo "vm.sh: the machine did not power off within $seconds s" >&2
    return 1
  elif [[ $code != 0 ]]; then
    echo "vm.sh: qemu-system-i386 ended with exit code $code" >&2
    return 1
  fi
}

trap cleanup EXIT
case ${1:-} in
  build)
    [[ $# == 2 ]] || die "usage: vm.sh build CACHE"
    build "$2"
    ;;
  run)
    [[ $# == 5 ]] || die "usage: vm.sh run CACHE JOB OUT SECONDS"
    machine=$(readlink -f "$2")/$(script_hash)
    [[ -f $machine/stamp ]] || die "no machine in $2: vm.sh build $2 first"
    boot "$machine" "$3" "$4" "$5"
    ;;
  where)
    [[ $# == 2 ]] || die "usage: vm.sh where CACHE"
    echo "$(readlink -f "$2")/$(script_hash)"
    ;;
  *)
    die "usage: vm.sh build CACHE | vm.sh run CACHE JOB OUT SECONDS | vm.sh where CACHE"
    ;;
esac
