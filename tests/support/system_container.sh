#!/bin/sh
# system_container.sh DIR NAME [systemd-nspawn options...]
# system_container.sh --clean DIR
#
# Boots this machine's own system as a container, with systemd as its PID 1, for a test
# that needs a real service manager where the machine's own PID 1 may be something else.
# Run it in a mount namespace of its own (unshare --mount --propagation private): the
# container's root is the machine's root file system seen through an overlay whose writes
# go to a tmpfs under DIR, and the runtime files of systemd-nspawn go to a tmpfs over
# /run, so that nothing the container or nspawn does reaches the machine's files. Its
# network is the caller's unless the options give it one of its own (--private-network).
# It boots to a target that has the system initialised alone (no timer, none of the
# machine's own services); its console goes to DIR/console.log. It ends when the container
# powers off (SIGRTMIN+4 to its PID 1, or SIGTERM to nspawn) or when nspawn is killed.
#
# The control groups that nspawn makes for the container are under a group of its own in
# each hierarchy that systemd uses, listed in DIR/cgroups; --clean removes them once the
# container has ended.
set -eu

if [ "$1" = --clean ]; then
	[ -f "$2/cgroups" ] || exit 0
	while read -r group; do
		find "$group" -depth -type d -exec rmdir {} + 2>/dev/null || true
	done <"$2/cgroups"
	exit 0
fi

dir=$1
name=$2
shift 2
exec >"$dir/console.log" 2>&1
if [ "$(readlink /proc/self/ns/mnt)" = "$(readlink /proc/1/ns/mnt)" ]; then
	echo "system_container.sh: not in a mount namespace of its own" >&2
	exit 2
fi

# join_own_group MOUNT PATH: moves this process into MOUNT/PATH/NAME, made for it.
join_own_group() {
	group="$1${2%/}/$name"
	mkdir -p "$group"
	echo "$group" >>"$dir/cgroups"
	echo $$ >"$group/cgroup.procs"
}

while IFS=: read -r _ controllers path; do
	case "$controllers" in
	"")
		if [ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ]; then
			join_own_group /sys/fs/cgroup "$path"
		elif [ -d /sys/fs/cgroup/unified ]; then
			join_own_group /sys/fs/cgroup/unified "$path"
		fi
		;;
	name=systemd) join_own_group /sys/fs/cgroup/systemd "$path" ;;
	esac
done </proc/self/cgroup

mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p "$dir/writes" "$dir/root"
mount -t tmpfs -o mode=0755 tmpfs "$dir/writes"
mkdir "$dir/writes/upper" "$dir/writes/work"
# The machine goes on while the container runs (the overlay sees its changes as they come).
# The package database is the container's own from the start, so that the machine's
# package installs meanwhile do not change it under the container's dpkg.
mkdir -p "$dir/writes/upper/var/lib"
cp -a /var/lib/dpkg "$dir/writes/upper/var/lib/"
mount -t overlay overlay -o "lowerdir=/,upperdir=$dir/writes/upper,workdir=$dir/writes/work" "$dir/root"

# What follows is changed in the container's root alone, named relative to it.
(
cd "$dir/root"

# The container stands for a system that runs its services: an image's policy-rc.d that
# keeps package scripts from starting or stopping any (as a build image has) is taken away,
# in the overlay alone.
rm -f usr/sbin/policy-rc.d
# Nor does a package install in it index the manual pages again: not what is tested, and
# seconds of a machine's load.
rm -f var/lib/man-db/auto-update

# The system's initialisation and its sockets, and nothing that runs by itself later: no
# timer (a daily man-db run would hold the manual pages' database a package install waits
# for), none of the machine's services.
cat >etc/systemd/system/vigilor-test.target <<'EOF'
[Unit]
Description=The system initialised, for a test
Requires=sysinit.target sockets.target
After=sysinit.target sockets.target
EOF
)

# /tmp of its own: the machine's is full of other runs' files, which the container's boot
# would set about removing (in the overlay).
exec systemd-nspawn --quiet --register=no --keep-unit --machine="$name" --directory="$dir/root" --tmpfs=/tmp "$@" \
	--boot systemd.unit=vigilor-test.target
