#!/usr/bin/env bash
# The drawing figures against the memset yardstick: every primitive and
# every full screen, as "x_memset" (and "x_rows" for the shapes that are not
# rows), median and range over several runs. Given a second benchmark
# program (another build), both run in turn, run after run, so that both see
# the same machine, and each case's medians are printed side by side.
#   bench/drawing.sh [path/to/ombrix_bench [path/to/other/ombrix_bench]] [runs]
set -euo pipefail
bin=${1:-build/release/bench/ombrix_bench}
other=${2:-}
runs=${3:-5}
[ -x "$bin" ] || { echo "no benchmark program at $bin (build with -DOMBRIX_BENCH=ON)"; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no benchmark program at $other"; exit 1; }
filter='^BM_(Gfx|Screen)'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One run of every case: "case figure value" lines.
one() {
    "$1" --benchmark_filter="$filter" 2>/dev/null | awk '
        /^BM_/ {
            name = $1; sub(/\/manual_time$/, "", name)
            for (i = 2; i <= NF; ++i)
                if ($i ~ /^x_(memset|rows)=/) { split($i, kv, "="); print name, kv[1], kv[2] }
        }'
}

for ((r = 0; r < runs; ++r)); do
    one "$bin" >>"$tmp/this"
    [ -z "$other" ] || one "$other" >>"$tmp/other"
done

# Median, lowest and highest of each case's figure.
summary() {
    sort -k1,1 -k2,2 -k3,3g "$1" | awk '
        function flush() {
            if (n) printf "%s %s %.2f %.2f %.2f\n", key1, key2, (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2), v[1], v[n]
        }
        { if ($1 != key1 || $2 != key2) { flush(); key1 = $1; key2 = $2; n = 0 } v[++n] = $3 }
        END { flush() }'
}

summary "$tmp/this" >"$tmp/this.sum"
if [ -z "$other" ]; then
    printf '%-40s %-9s %8s %15s\n' case figure median range
    awk '{ printf "%-40s %-9s %8.2f %7.2f-%-7.2f\n", $1, $2, $3, $4, $5 }' "$tmp/this.sum"
else
    summary "$tmp/other" >"$tmp/other.sum"
    printf '%-40s %-9s %8s %15s %8s %15s\n' case figure this range other range
    join -j1 <(awk '{ print $1 "|" $2, $3, $4, $5 }' "$tmp/this.sum" | sort) \
        <(awk '{ print $1 "|" $2, $3, $4, $5 }' "$tmp/other.sum" | sort) |
        awk '{ split($1, k, "|"); printf "%-40s %-9s %8.2f %7.2f-%-7.2f %8.2f %7.2f-%-7.2f\n", k[1], k[2], $2, $3, $4, $5, $6, $7 }'
fi
echo "($runs runs each; load average $(cut -d' ' -f1-3 /proc/loadavg))"
