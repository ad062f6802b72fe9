#!/usr/bin/env bash
# After `make test`: which optional test groups each build left out and why, and which tests
# skipped themselves at run time, with the reason they gave.
# Usage: skipped-tests.sh BUILD_DIR...
for build in "$@"; do
  [ -d "$build" ] || continue
  groups=$build/skipped_test_groups.txt
  log=$build/Testing/Temporary/LastTest.log
  runtime=""
  if [ -f "$log" ]; then
    # GoogleTest prints "file:line: Skipped", then the reason, inside "[ RUN ] name"; a
    # script test prints "SKIPPED: reason" (and exits with its SKIP_RETURN_CODE).
    runtime=$(awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
                   /^\[ RUN      \]/ { name = $4 }
                   /: Skipped$/ { getline reason; print name ": " reason }
                   /^SKIPPED: / { print test ": " substr($0, 10) }' "$log")
  fi
  if [ -s "$groups" ] || [ -n "$runtime" ]; then
    echo "Skipped in $build:"
    [ -s "$groups" ] && sed 's/^/  group /' "$groups" && echo
    [ -n "$runtime" ] && printf '%s\n' "$runtime" | sed 's/^/  test /'
  else
    echo "Skipped in $build: nothing"
  fi
done
