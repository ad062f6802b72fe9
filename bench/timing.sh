# Shared by the end-to-end benchmark scripts (sourced, not run).

# The smallest time in nanoseconds given to keep_best so far.
best_ns=""
keep_best() {
  if [ -z "$best_ns" ] || [ "$1" -lt "$best_ns" ]; then best_ns=$1; fi
}

# Runs a command three times, its output to /dev/null, and prints the best time in ns.
best_of_three() {
  local best_ns=""
  for _ in 1 2 3; do
    local start
    start=$(date +%s%N)
    "$@" >/dev/null
    keep_best $(($(date +%s%N) - start))
  done
  echo "$best_ns"
}

# Starts a scripted test server (python3 with these arguments) in the background and waits
# until it has printed its port into PORT_FILE; sets server_pid.
# Usage: start_server PORT_FILE SCRIPT [ARG...]
start_server() {
  local port_file=$1
  shift
  python3 "$@" >"$port_file" &
  server_pid=$!
  for _ in $(seq 600); do [ -s "$port_file" ] && break; sleep 0.1; done
}

# Prints the path of the generated KISS log bench/data/NAME (FRAMES frames, a timestamp
# record before every EVERY; KIND "smooth" for values that move as a pass's do), made when
# it is missing and read once into the page cache.
# Usage: log=$(bench_log NAME FRAMES EVERY [KIND])
bench_log() {
  local data
  data="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/data"
  mkdir -p "$data"
  if [ ! -s "$data/$1" ]; then python3 "$data/../make_kiss_log.py" "$data/$1" "$2" "$3" ${4:-} >&2; fi
  cat "$data/$1" >/dev/null
  echo "$data/$1"
}
