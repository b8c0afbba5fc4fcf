#!/usr/bin/env bash
# Counts what one run of the launcher costs the platform, against do-nothing
# programs of its kind, in a Wine environment made by wine-env.sh:
#   (a) the child alone, (b) the launcher starting that child,
#   (d) a floor mapping KERNEL32 + ADVAPI32, (e) one mapping USER32 too.
# Counted per run: the Wine server's requests from the run's own threads (the
# platform's work, the same every run), and the Linux system calls of the
# run's processes (strace -f -c; under an emulator these include its own).
# One server, tracing requests, serves every run, so its start is nobody's
# cost; a first round warms it and is not counted. Prints each count's median,
# lowest and highest over RUNS rounds, and (b - a)/d and (b - a)/e.
# With MAX_RATIO, fails unless (b - a)/d in server requests is at most that.
# usage: count-start-cost.sh WINE_ENV_DIR BUILD_DIR RUNS [MAX_RATIO]
set -euo pipefail
dir=$(realpath "$1") build=$(realpath "$2") runs=$3 max_ratio=${4:-}
wine_env=$(realpath "$(dirname "$0")")/wine-env.sh
in_env() { "$wine_env" exec "$dir" "$@"; }

folder=$dir/prefix/drive_c/start-cost
rm -rf "$folder" && mkdir -p "$folder"
cp "$build/launcher.exe" "$build/bench/floor.exe" "$build/bench/floor_user32.exe" "$folder/"
cp "$build/bench/stamp_child.exe" "$folder/child.exe"
cp "$build/bench/stamp_child.exe" "$folder/ovd-temp-pak-wx905.exe"

# The launcher writes its key: the prefix is left as found, for the runs after this one.
key='HKCU\TORB_EXTENSION_PATH'
key_was_there=""
! in_env wine reg query "$key" >/dev/null 2>&1 || key_was_there=1
trace=$folder/server.trace calls=$folder/calls.txt
in_env wineserver -k 2>/dev/null || true
in_env wineserver -w
in_env wineserver -p -d1 -f 2>"$trace" &
server=$!
trap '[ -n "$key_was_there" ] || in_env wine reg delete "$key" /f >/dev/null 2>&1 || true
      in_env wineserver -k 2>/dev/null || true; wait "$server" || true; rm -rf "$folder"' EXIT

# Prints "REQUESTS SYSCALLS" for one run of the program.
count_run() {
    local start
    start=$(wc -l <"$trace")
    (cd "$folder" && in_env strace -f -c -o "$calls" wine "$1")
    tail -n "+$((start + 1))" "$trace" | awk '
        # A thread is the run'"'"'s own from its first request on; replies are not counted.
        $2 ~ /^init_(first_)?thread\(/ { own[$1] = 1 }
        ($1 in own) && $2 ~ /^[a-z_]+\(/ && !/\) = / { requests++ }
        END { printf "%d ", requests }'
    awk '$NF == "total" { print $4 }' "$calls"
}

# The first run also starts Wine's own helper processes, which outlive it.
(cd "$folder" && in_env wine floor.exe)
programs=(child.exe launcher.exe floor.exe floor_user32.exe)
for program in "${programs[@]}"; do count_run "$program" >/dev/null; done
results=$(for ((round = 1; round <= runs; round++)); do
    for program in "${programs[@]}"; do echo "$program $(count_run "$program")"; done
done)

awk -v runs="$runs" -v max_ratio="$max_ratio" '
    function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
    { n[$1]++; requests[$1, n[$1]] = $2; calls[$1, n[$1]] = $3 }
    # Sets low, high and returns the median of one count of one program.
    function figures(count, program,   v, i, k) {
        k = n[program]
        for (i = 1; i <= k; i++) v[i] = (count == "requests" ? requests[program, i] : calls[program, i])
        sort(v, k); low = v[1]; high = v[k]
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    function table(count, title,   p, label, m, moved, i, ratio) {
        printf "%s (median [lowest highest] of %d runs):\n", title, runs
        split("child.exe launcher.exe floor.exe floor_user32.exe", p, " ")
        split("(a) child started directly|(b) through launcher.exe|(d) floor: KERNEL32 + ADVAPI32|(e) floor: KERNEL32 + ADVAPI32 + USER32", label, "|")
        moved = 0
        for (i = 1; i <= 4; i++) {
            m[i] = figures(count, p[i])
            printf "  %-44s %8d   [%7d %7d]\n", label[i], m[i], low, high
            if ((high - low) / m[i] > moved) moved = (high - low) / m[i]
        }
        ratio = (m[2] - m[1]) / m[3]
        printf "  %-44s %8.3f\n", "(b - a)/d", ratio
        printf "  %-44s %8.3f\n", "(b - a)/e", (m[2] - m[1]) / m[4]
        printf "  moved between runs: at most %.2f %% of a median\n", 100 * moved
        return ratio
    }
    END {
        requestRatio = table("requests", "Wine server requests of one run")
        table("calls", "Linux system calls of one run")
        if (max_ratio != "" && requestRatio > max_ratio) {
            printf "FAIL: the launcher costs %.3f floors in server requests, more than %s\n", requestRatio, max_ratio
            exit 1
        }
        if (max_ratio != "") printf "the launcher costs %.3f floors in server requests, at most %s\n", requestRatio, max_ratio
    }' <<<"$results"
