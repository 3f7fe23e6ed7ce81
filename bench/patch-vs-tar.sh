#!/usr/bin/env bash
# Builds and installs a patch of a generated tree with kmpatcher and with tar and gzip, in turns,
# and prints the median times, the ratios and the peak memory. Not part of CI.
#
#   bench/patch-vs-tar.sh [BUILD_DIR]      (default: build-rel, a Release build)
#   MB=200 FILES=2000 ROUNDS=5 CPUS=0-3 bench/patch-vs-tar.sh
#
# CPUS restricts every timed command to those processors (taskset), so a many-core machine
# measures what four cores give. Say how loaded the machine was when you quote the figures.
set -euo pipefail

build=${1:-build-rel}
mb=${MB:-200}
files=${FILES:-2000}
rounds=${ROUNDS:-5}
cpus=${CPUS:-}
pin=()
if [[ -n $cpus ]]; then
    command -v taskset > /dev/null || { echo "CPUS needs taskset (Debian package 'util-linux')" >&2; exit 2; }
    pin=(taskset -c "$cpus")
fi
patcher="$build/src/programs/kmpatcher"
[[ -x $patcher ]] || { echo "no $patcher: build the Release tree first (cmake --build $build)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package 'time')" >&2; exit 2; }
patcher=$(realpath "$patcher")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src" "$work/out"

echo "generating $files files, $mb MB in all, in $src ..."
python3 - "$src" "$mb" "$files" <<'PY'
import os, random, sys
root, mb, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(51)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
each = mb * 1024 * 1024 // files
for i in range(files):
    folder = os.path.join(root, "d%02d" % (i % 40), "s%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    size = max(1, int(each * rng.uniform(0.2, 1.8)))
    if i % 4 == 0:   # already compressed data: random bytes
        data = rng.randbytes(size)
    else:            # text-like data
        parts, n = [], 0
        while n < size:
            w = rng.choice(words)
            parts.append(w)
            n += len(w) + 1
        data = b" ".join(parts)[:size]
    with open(os.path.join(folder, "f%04d.dat" % i), "wb") as f:
        f.write(data)
PY
echo "r:*.*" > "$work/files.txt"
printf 'Benchmark patch.\r\n' > "$work/readme.txt"
cat > "$work/patch.script" <<'SCRIPT'
function main()
{
    string readme;
    readme = getReadme();
    dialog("Install?", readme);
}

function onProceed()
{
    string dir;
    dir = getRegKeyHKLM("software\\kalmund\\Tarvok", "Path");
    kmp::setDir(dir);
    while (kmp::nextFile())
    {
        kmp::processFile();
    }
    if (kmp::errorCount() == 0)
    {
        dialog::success();
    }
    else
    {
        dialog::failure();
    }
}
SCRIPT
export KM_REGISTRY_FILE=$work/registry.ini
printf '[HKLM\\software\\kalmund\\Tarvok]\nPath=sz:%s\n' "$work/dest" > "$KM_REGISTRY_FILE"

# Runs a command under /usr/bin/time and appends "seconds peak-KiB cpu-seconds" to the file $1.
timed() {
    local into=$1
    shift
    /usr/bin/time -f '%e %M %U %S' -o "$work/t" "${pin[@]}" "$@" > /dev/null 2>&1 </dev/null ||
        { echo "failed: $*" >&2; exit 1; }
    awk '{ print $1, $2, $3 + $4 }' "$work/t" >> "$into"
}
build_ours() { timed "$1" "$patcher" "-d:$src" "-o:$work/out/patch" "-f:$work/files.txt" "-c:$work/patch.script" "-r:$work/readme.txt"; }
build_tar() { timed "$1" bash -c 'tar -c -C "$1" . | gzip -6 > "$2"' _ "$src" "$work/out/tree.tgz"; }
install_ours() { rm -rf "$work/dest"; mkdir -p "$work/dest"; timed "$1" "$work/out/patch" --auto=Proceed,OK; }
install_tar() { rm -rf "$work/dest"; mkdir -p "$work/dest"; timed "$1" bash -c 'gunzip -c "$1" | tar -x -C "$2"' _ "$work/out/tree.tgz" "$work/dest"; }

# One round untimed, to warm the caches, then the rounds with the two in turns.
build_ours /dev/null; build_tar /dev/null
for ((r = 0; r < rounds; ++r)); do
    build_ours "$work/build.ours"
    build_tar "$work/build.tar"
done
install_ours /dev/null; install_tar /dev/null
for ((r = 0; r < rounds; ++r)); do
    install_ours "$work/install.ours"
    install_tar "$work/install.tar"
done
install_ours /dev/null
cmp -s <(cd "$src" && find . -type f | sort | xargs md5sum) <(cd "$work/dest" && find . -type f | sort | xargs md5sum) ||
    { echo "the installed tree differs from the source (or files were left beside)" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {
    local what=$1 ours=$2 theirs=$3 name=$4
    local a b ma mb ca cb
    a=$(cut -d' ' -f1 "$ours" | median); b=$(cut -d' ' -f1 "$theirs" | median)
    ca=$(cut -d' ' -f3 "$ours" | median); cb=$(cut -d' ' -f3 "$theirs" | median)
    ma=$(cut -d' ' -f2 "$ours" | sort -n | tail -1); mb=$(cut -d' ' -f2 "$theirs" | sort -n | tail -1)
    awk -v w="$what" -v n="$name" -v a="$a" -v b="$b" -v ma="$ma" -v mb="$mb" -v ca="$ca" -v cb="$cb" 'BEGIN {
        printf "%-8s ours %6.2f s (cpu %5.2f s), %7.1f MiB peak | %-16s %6.2f s (cpu %5.2f s), %7.1f MiB peak | ours / theirs %.2f\n",
            w, a, ca, ma / 1024, n, b, cb, mb / 1024, a / b }'
}
echo "$files files, $mb MB, processors ${cpus:-all $(nproc)}, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end," \
    "$rounds rounds each, medians of wall time; peak memory of the largest process:"
report build "$work/build.ours" "$work/build.tar" "tar | gzip -6:"
report install "$work/install.ours" "$work/install.tar" "gunzip | tar -x:"
