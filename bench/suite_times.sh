#!/usr/bin/env bash
# How soon the window's and the command line's operations end, as the
# end-to-end suites print it: each fault row of the window (its goal in the
# row), the module search, a blocked port, a resend after the watchdog. The
# suites only fail on a hang, so that a loaded machine never fails them; the
# goals are held here. Prints one line per figure: its value, its goal, and
# whether it holds; a missed goal never fails the script, a suite that fails
# does.
#   bench/suite_times.sh
set -euo pipefail
cd "$(dirname "$0")/.."
suites=(tst_window_faults tst_window_read_faults tst_port_search tst_cli_module)
scripts/build.sh build >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
pattern="^e2e/($(IFS='|'; echo "${suites[*]}"))\$"
ctest --test-dir build -R "$pattern" -V >"$log" 2>&1 || { cat "$log"; echo "bench: a suite failed" >&2; exit 1; }

# Figures from the suites' QINFO lines; the goals beside them follow
# SerialLink's answer interval (2 s) and open deadline (3 s).
awk '
function figure(name, value, unit, goal) {
    printf "%-58s %8d %s   <= %d %s   %s\n", name, value, unit, goal, unit, value <= goal ? "holds" : "MISSES"
}
function row(line) {
    sub(/^.*::/, "", line)
    sub(/\) .*$/, ")", line)
    return line
}
/QINFO/ && / ended after [0-9]+ ms \(goal [0-9]+ ms\)/ {
    n = split($0, f, " ")
    figure(row($0), f[n - 4], "ms", f[n - 1])
}
/QINFO/ && /five ports: search/ { figure("search, five ports", $(NF - 1), "ms", 4000) }
/QINFO/ && /eight silent ports and a module/ {
    figure("search, eight silent ports and a module", $(NF - 6), "ms", 4000)
    figure("read-clock --port auto, eight silent ports", $(NF - 1), "ms", 6000)
}
/QINFO/ && /a blocked port and a module/ {
    figure("module found beside a blocked port", $(NF - 6), "ms", 3000)
    figure("search ended, a blocked port", $(NF - 1), "ms", 5000)
}
/QINFO/ && /with port 11 blocking/ {
    figure("find, port 11 blocking", $(NF - 6), "ms", 7000)
    figure("read-clock --port 11, port 11 blocking", $(NF - 1), "ms", 7000)
}
/QINFO/ && /longest pause of the window.s events/ { figure("longest pause of the window, a port blocking", $(NF - 1), "ms", 1000) }
/QINFO/ && /resent after [0-9]+ us of silence/ { figure("resend after the watchdog, silence", $(NF - 3) / 1000, "ms", 3000) }
' "$log"
