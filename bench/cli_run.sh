#!/usr/bin/env bash
# Whole-process runs of strandel-cli on big generated files: wall time, peak resident memory and the
# ratio of peak memory to file size, a few runs of each command.
#
#   bench/cli_run.sh [BUILD_DIR] [RUNS] [WORK_DIR] [sheets]
#
# BUILD_DIR (default build-release, relative to the repository) must already hold strandel-cli,
# strandel-benchgen, strandel-walk and RW_Secs.ini: this script builds nothing. RUNS defaults to 5. The
# inputs are generated into WORK_DIR (default: a fresh folder under /tmp, removed at the end). With
# "sheets" only the contact sheet runs are made (strandel-walk is not needed then).
#
# What we aim for: `tree` on the 600,000-section dictionary within 0.3 s wall and with peak memory under
# 1.3 x the file size, and within 1.5 x the wall time of strandel-walk (a process that streams over the
# file and prints the same text without building a document); the 40 MB model loaded at 1 GB/s or more and
# within 1.5 x the time of `cat FILE > /dev/null` (its `tree` run is load plus a few lines); the 4 GiB - 1
# sparse file's tree within 1 s; `dump` (every section shown) at 200 MB/s of input or more;
# `apply` of an unchanged dump of the 40 MB model at 100 MB/s or more; the contact sheet of 200 textures (`textures --sheet`) within 1 s; the biggest sheet, 4,096 tiny
# textures (2432 x 43520 pixels), within 2 s and 300 MB peak; the 200,000-texture dictionary refused for
# a sheet in about the time of loading it (nothing decoded).
# Also shown: the same files padded with 2 KB of zeros, whose padding the document keeps as its tail.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-release}
[[ $build = /* ]] || build=$repo/$build
runs=${2:-5}
work=${3:-}
only=${4:-all}

cli=$build/strandel-cli
gen=$build/strandel-benchgen
walk=$build/strandel-walk
exes=("$cli" "$gen")
[[ $only = sheets ]] || exes+=("$walk")
for exe in "${exes[@]}"; do
    if [[ ! -x $exe ]]; then
        echo "cli_run.sh: $exe is missing; build it first (cmake --build --preset release)" >&2
        exit 2
    fi
done

if [[ -z $work ]]; then
    work=$(mktemp -d /tmp/strandel-cli-run-XXXXXX)
    trap 'rm -rf "$work"' EXIT
else
    mkdir -p "$work"
fi

"$gen" "$work" >/dev/null
txd=$work/big.txd
dff=$work/big.dff

# measure OUT_FILE CMD... : runs CMD with stdout to /dev/null; writes "wall_seconds peak_rss_kb status" to
# OUT_FILE (a command that fails is measured all the same: a refusal is timed too).
# /usr/bin/time gives the peak memory; its wall time has only 10 ms steps, so the wall time is taken
# from bash's microsecond clock around it (that adds the fork of the time wrapper, well under 1 ms).
if [[ -x /usr/bin/time ]]; then
    measure() {
        local out=$1
        shift
        local t0=$EPOCHREALTIME rc=0
        /usr/bin/time -f "%M" -o "$out.kb" "$@" >/dev/null || rc=$?
        local t1=$EPOCHREALTIME
        awk -v a="$t0" -v b="$t1" -v k="$(tail -n 1 "$out.kb")" -v rc="$rc" 'BEGIN { printf "%.4f %d %d\n", b - a, k, rc }' >"$out"
    }
else
    measure() {
        local out=$1
        shift
        python3 - "$out" "$@" <<'PY'
import resource, subprocess, sys, time
out, cmd = sys.argv[1], sys.argv[2:]
t = time.perf_counter()
rc = subprocess.run(cmd, stdout=subprocess.DEVNULL).returncode
wall = time.perf_counter() - t
with open(out, "w") as f:
    f.write("%.4f %d %d\n" % (wall, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, rc))
PY
    }
fi

# run LABEL FILE CMD... : RUNS runs; prints each and the best and median; leaves the best wall time in
# BEST and the highest peak RSS in PEAK.
run() {
    local label=$1 file=$2
    shift 2
    local size
    size=$(stat -c %s "$file")
    local times=() rss=()
    printf '%s  (%s, %d bytes)\n' "$label" "$(basename "$file")" "$size"
    for ((i = 1; i <= runs; ++i)); do
        measure "$work/.m" "$@"
        read -r wall kb rc <"$work/.m"
        times+=("$wall")
        rss+=("$kb")
        awk -v w="$wall" -v k="$kb" -v s="$size" -v i="$i" -v rc="$rc" 'BEGIN {
            printf "  run %d: %7.4f s  %8d KB peak RSS  RSS/file %.2f  %7.1f MB/s%s\n", i, w, k, k * 1024 / s,
                (w > 0 ? s / 1e6 / w : 0), (rc != 0 ? "  (exit status " rc ")" : "") }'
    done
    printf '%s\n' "${times[@]}" | sort -g | awk -v s="$size" '{ t[NR] = $1 } END {
        m = t[int((NR + 1) / 2)]
        printf "  best %.4f s, median %.4f s  (%.1f MB/s at the best)\n", t[1], m, (t[1] > 0 ? s / 1e6 / t[1] : 0) }'
    printf '%s\n' "${rss[@]}" | sort -g | awk -v s="$size" '{ r[NR] = $1 } END {
        printf "  peak RSS max %d KB = %.2f x file size\n", r[NR], r[NR] * 1024 / s }'
    BEST=$(printf '%s\n' "${times[@]}" | sort -g | head -n 1)
    PEAK=$(printf '%s\n' "${rss[@]}" | sort -g | tail -n 1)
}

# cat_of FILE: `cat FILE > /dev/null`, the least time reading the file takes (it is in the page cache after
# the first run); its best wall time is left in CAT.
cat_of() {
    run "cat (read limit)" "$1" cat "$1"
    CAT=$BEST
}

# ratios LABEL: the last run's best wall time against strandel-walk's (WALK) and cat's (CAT) on its file.
ratios() {
    awk -v l="$1" -v t="$BEST" -v w="${WALK:-0}" -v c="$CAT" -v p="$PEAK" 'BEGIN {
        printf "  %s:%s %.2f x cat (best runs), peak RSS %d KB\n", l, (w > 0 ? sprintf(" %.2f x walk,", t / w) : ""),
            (c > 0 ? t / c : 0), p }'
}

# against_walk FILE: tree and the streaming walker on FILE, and their ratios to it and to cat.
against_walk() {
    local file=$1
    cat_of "$file"
    run "walk (baseline)" "$file" "$walk" "$file"
    WALK=$BEST
    local wp=$PEAK
    run "tree" "$file" "$cli" tree "$file"
    ratios "tree"
    echo "  (walk peak RSS $wp KB)"
}

# The contact sheets: 200 textures with real pixels (within 1 s); 4,096 tiny ones, the biggest sheet
# (2432 x 43520 pixels; within 2 s and 300 MB peak); 200,000, too many, refused before any is decoded
# (exit status 1, its one line on stderr; the time is that of loading the dictionary).
sheets() {
    run "textures --sheet" "$work/sheet.txd" "$cli" textures "$work/sheet.txd" --sheet "$work/sheet.png"
    run "textures --sheet (4,096 tiny textures)" "$work/tiny.txd" "$cli" textures "$work/tiny.txd" --sheet "$work/tiny.png"
    printf '  tiny.png: %d bytes\n' "$(stat -c %s "$work/tiny.png")"
    run "textures --sheet (200,000 textures: refused)" "$txd" "$cli" textures "$txd" --sheet "$work/big.png"
    run "textures (200,000 textures, no sheet)" "$txd" "$cli" textures "$txd"
}
if [[ $only = sheets ]]; then
    sheets
    exit 0
fi

against_walk "$txd"
run "save --recalc" "$txd" "$cli" save "$txd" "$work/out.txd" --recalc
if cmp -s "$txd" "$work/out.txd"; then echo "  out.txd is identical to big.txd"; else echo "  out.txd DIFFERS from big.txd"; fi
against_walk "$dff"
run "save --recalc" "$dff" "$cli" save "$dff" "$work/out.dff" --recalc
if cmp -s "$dff" "$work/out.dff"; then echo "  out.dff is identical to big.dff"; else echo "  out.dff DIFFERS from big.dff"; fi

# The dictionary padded to the next 2 KB sector plus 2 KB, as game files are: the padding is kept as the
# document's tail and written back.
cp "$txd" "$work/padded.txd"
pad=$(( 2048 - $(stat -c %s "$txd") % 2048 + 2048 ))
head -c "$pad" /dev/zero >>"$work/padded.txd"
run "tree (padded)" "$work/padded.txd" "$cli" tree "$work/padded.txd"
run "save (padded)" "$work/padded.txd" "$cli" save "$work/padded.txd" "$work/out.txd"
if cmp -s "$work/padded.txd" "$work/out.txd"; then echo "  out.txd is identical to padded.txd"; else echo "  out.txd DIFFERS from padded.txd"; fi

# check: every rule of every game and host over both files (within 1 s for the dictionary; both files have
# findings, so the status is 1).
for f in "$txd" "$dff"; do
    run "check --game sa --host samp" "$f" "$cli" check "$f" --game sa --host samp
done

# dump: every section shown, as text and as JSON (what we aim for: 200 MB/s of input or more on both files).
for f in "$txd" "$dff"; do
    cat_of "$f"
    WALK=
    run "dump" "$f" "$cli" dump "$f"
    ratios "dump"
    run "dump --json" "$f" "$cli" dump "$f" --json
    ratios "dump --json"
done

# The biggest stream file there can be, 4 GiB - 1 bytes, nearly all a hole (what we aim for: the tree
# within 1 s, and memory for the sections only: the body of 4 GiB is a view of the mapped file, never read).
sparse=$work/sparse.txd
run "tree (4 GiB - 1, sparse)" "$sparse" "$cli" tree "$sparse"
printf '  sparse.txd takes %s KB on disk\n' "$(du -k "$sparse" | cut -f1)"

# apply: an unchanged dump --json written back (what we aim for: 100 MB/s of the stream file or more on
# the 40 MB model, and the output identical to the input).
for f in "$dff" "$txd"; do
    "$cli" dump "$f" --json >"$work/dump.json"
    printf '  %s: dump --json is %d bytes\n' "$(basename "$f")" "$(stat -c %s "$work/dump.json")"
    run "apply (unchanged dump)" "$f" "$cli" apply "$f" "$work/dump.json" -o "$work/applied"
    if cmp -s "$f" "$work/applied"; then echo "  the file applied to is identical"; else echo "  the file applied to DIFFERS"; fi
done
rm -f "$work/dump.json" "$work/applied"

sheets

# A baseline: the same process on an empty file shows what start-up and the catalogue cost by themselves.
: >"$work/empty.dff"
measure "$work/.m" "$cli" tree "$work/empty.dff"
read -r wall kb rc <"$work/.m"
printf 'baseline: tree on an empty file  %.4f s  %d KB peak RSS\n' "$wall" "$kb"
