#!/usr/bin/env bash
# Times the programs of bench/script-vs-lua with our script runner and with lua5.4, in turns, and
# prints each program's run time ratio (run time only: no start-up, no compiling) and their
# geometric mean.
#   bash bench/script-vs-lua.sh [ROUNDS] [PROGRAM...]   (default 5 rounds, every program)
# SCRIPTRUN=<path> uses that runner; otherwise build-rel/src/programs/scriptrun is built (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
case "$rounds" in
'' | *[!0-9]* | 0) echo "usage: bash bench/script-vs-lua.sh [ROUNDS] [PROGRAM...]" >&2; exit 2 ;;
esac
shift || true
folder=bench/script-vs-lua
if [ "$#" -gt 0 ]; then
    programs=("$@")
else
    programs=()
    for f in "$folder"/*.script; do
        f="${f##*/}"
        programs+=("${f%.script}")
    done
fi
for p in "${programs[@]}"; do
    [ -f "$folder/$p.script" ] && [ -f "$folder/$p.lua" ] || { echo "no pair $p.script / $p.lua" >&2; exit 1; }
done

if ! command -v lua5.4 >/dev/null 2>&1; then
    echo "lua5.4 is missing: installing the Debian package lua5.4" >&2
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y lua5.4 >/dev/null || { apt-get update >/dev/null && apt-get install -y lua5.4 >/dev/null; }
    else
        sudo apt-get install -y lua5.4 >/dev/null
    fi
fi

runner="${SCRIPTRUN:-}"
if [ -z "$runner" ]; then
    runner=build-rel/src/programs/scriptrun
    echo "building the runner in build-rel (Release)" >&2
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKM_BUILD_TESTS=OFF >/dev/null
    cmake --build build-rel --target scriptrun >/dev/null
fi
[ -x "$runner" ] || { echo "no runner at $runner" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one program; appends its run_seconds to FILE and keeps its output (blanks removed: the
# two languages print their values with different spacing).
measure() {
    local file="$1" out="$2"
    shift 2
    local err
    err="$("$@" 2>&1 >"$out.tmp")" || { echo "failed: $* : $err" >&2; exit 1; }
    tr -d ' \t\n' <"$out.tmp" >"$out"
    sed -n 's/^run_seconds=//p' <<<"$err" >>"$file"
}

median() {
    sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for ((r = 1; r <= rounds; r++)); do
    echo "round $r of $rounds" >&2
    for p in "${programs[@]}"; do
        measure "$work/$p.ours" "$work/$p.ours.out" "$runner" --time "$folder/$p.script"
        measure "$work/$p.lua" "$work/$p.lua.out" lua5.4 "$folder/$p.lua"
    done
done

printf '%-12s %10s %10s %8s %12s  %s\n' program "ours (s)" "lua (s)" ratio "round ratio" "same result"
worst=0
logsum=0
for p in "${programs[@]}"; do
    ours="$(median "$work/$p.ours")"
    lua="$(median "$work/$p.lua")"
    ratio="$(awk -v a="$ours" -v b="$lua" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    # The ratio of each round (ours and Lua ran next to each other), then their median.
    paste "$work/$p.ours" "$work/$p.lua" | awk '{ printf "%.6f\n", ($2 > 0 ? $1 / $2 : 0) }' >"$work/$p.ratio"
    rratio="$(awk -v a="$(median "$work/$p.ratio")" 'BEGIN { printf "%.2f", a }')"
    same=yes
    cmp -s "$work/$p.ours.out" "$work/$p.lua.out" || same=NO
    printf '%-12s %10.4f %10.4f %8s %12s  %s\n' "$p" "$ours" "$lua" "$ratio" "$rratio" "$same"
    worst="$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')"
    logsum="$(awk -v s="$logsum" -v a="$ratio" 'BEGIN { printf "%.9f", s + (a > 0 ? log(a) : 0) }')"
done
geo="$(awk -v s="$logsum" -v n="${#programs[@]}" 'BEGIN { printf "%.2f", exp(s / n) }')"
echo "medians of $rounds interleaved rounds: ratio = median ours / median Lua;"
echo "round ratio = median of the per-round ratios"
echo "largest ratio $worst; geometric mean of the ratios $geo; load $(cut -d' ' -f1-3 /proc/loadavg)"
