#!/usr/bin/env bash
# Wake-up benchmark, run by hand: how often the game wakes while the player
# does nothing, in three states: idle after start-up, the clock running after
# one move, and the congratulation box open with the clock running behind it.
# A wake-up is a voluntary context switch of any of the game's threads (each
# time one sleeps, something wakes it), read from /proc over SECONDS (default
# 10) per state; printed per second, the median of RUNS runs (default 3).
#
# Each run waits first for the end of the start-up's last threads, about 30 s.
#
# With --baseline-rev REV the game as of that git revision is built too
# (under build/bench/wakeups-REV) and measured in the same runs, alternately,
# and printed beside this build's figures; --baseline GAME measures a game
# already built.
#
# Runs on Xvfb with no window manager, so nothing else sends the window
# events; the keys come through XTEST (xdotool). The second move clears the
# grid, and its box showing up proves that both moves arrived.
#
#   bench/wakeups.sh [--baseline GAME | --baseline-rev REV] [SECONDS [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."

baseline=
case "${1:-}" in
--baseline)
  baseline=$2
  shift 2
  ;;
--baseline-rev)
  rev=$2
  shift 2
  ;;
esac
seconds=${1:-10}
runs=${2:-3}

if [ -z "${ZORVANE_IN_XVFB:-}" ]; then
  source tools/deps.sh
  zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_BENCH_PACKAGES[@]}"
  zorvane_configure default
  cmake --build --preset default --target zorvane -j 2 >/dev/null
  if [ -n "${rev:-}" ]; then
    commit=$(git rev-parse --short "$rev^{commit}")
    tree=build/bench/wakeups-$commit
    if [ ! -x "$tree/build/src/app/zorvane" ]; then
      zorvane_phase "Building the game as of $commit in $tree"
      rm -rf "$tree"
      mkdir -p "$tree"
      git archive "$commit" | tar -x -C "$tree"
      (cd "$tree" && cmake --preset default >/dev/null && cmake --build --preset default --target zorvane -j 2 >/dev/null)
    fi
    baseline=$tree/build/src/app/zorvane
  fi
  export ZORVANE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" ${baseline:+--baseline "$baseline"} "$seconds" "$runs"
fi

# The voluntary context switches of each of the process's threads so far,
# one "thread count" a line.
switches() {
  local task n
  for task in /proc/"$1"/task/*; do
    n=$(sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "$task/status" 2>/dev/null) || continue
    [ -z "$n" ] || echo "${task##*/} $n"
  done
}

# rate PID: wake-ups per second over the next $seconds seconds, of the
# threads that were there all along and of those that started meanwhile.
rate() {
  local before after
  before=$(switches "$1")
  sleep "$seconds"
  after=$(switches "$1")
  awk -v s="$seconds" '
    FNR == NR { was[$1] = $2; next }
    { n += $2 - ($1 in was ? was[$1] : 0) }
    END { printf "%.2f\n", n / s }' <(echo "$before") <(echo "$after")
}

# Qt's thread pool lets a thread go 30 s after its last job, the start-up's
# included: once, and not a wake-up that the game asked for.
pool_idle() {
  ! grep -qx 'Thread (pooled)' /proc/"$1"/task/*/comm 2>/dev/null
}

# shows PID N: whether the process shows N windows or more.
shows() {
  [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -ge "$2" ]
}

# wait_for WHAT SECONDS COMMAND...: until COMMAND succeeds.
wait_for() {
  local what=$1 tries=$(($2 * 20))
  shift 2
  for _ in $(seq "$tries"); do
    if "$@"; then
      return 0
    fi
    sleep 0.05
  done
  echo "$0: $what did not happen" >&2
  return 1
}

# measure GAME OUT: one run of the three states, one figure a line.
measure() {
  local game=$1 out=$2 pid window
  "$game" 2>/dev/null &
  pid=$!
  wait_for "the game's window showing" 10 shows "$pid" 1 || { kill "$pid"; return 1; }
  window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
  xdotool windowfocus --sync "$window"
  wait_for "Qt's pool letting its threads go" 40 pool_idle "$pid" || { kill "$pid"; return 1; }
  # The end of the last one reaches the main thread's loop just after.
  sleep 1
  rate "$pid" >"$out"
  # Tab goes into the grid at cell 1; Space presses it: the first move.
  xdotool key Tab space
  sleep 1
  rate "$pid" >>"$out"
  # The same cell again clears the grid: the congratulation, modal.
  xdotool key space
  wait_for "the congratulation showing" 10 shows "$pid" 2 || { kill "$pid"; return 1; }
  sleep 1
  rate "$pid" >>"$out"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
games=(build/src/app/zorvane)
[ -z "$baseline" ] || games=("$baseline" "${games[@]}")
for i in $(seq "$runs"); do
  for g in "${!games[@]}"; do
    measure "${games[$g]}" "$results/$g.$i"
  done
done

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

names=("this build")
[ -z "$baseline" ] || names=("baseline" "this build")
echo "Wake-ups a second, median of $runs runs of $seconds s each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-15s' state
printf '%12s' "${names[@]}"
echo
states=("idle" "clock running" "box open")
for s in 0 1 2; do
  printf '%-15s' "${states[$s]}"
  for g in "${!games[@]}"; do
    printf '%12s' "$(for f in "$results/$g".*; do sed -n "$((s + 1))p" "$f"; done | median)"
  done
  echo
done
for g in "${!games[@]}"; do
  echo "${names[$g]}: ${games[$g]}"
done
