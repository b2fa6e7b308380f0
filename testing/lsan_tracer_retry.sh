#!/usr/bin/env bash
# LeakSanitizer stops every thread of a process at its exit to look for leaks;
# now and then its own tracer crashes doing so ("Tracer caught signal 11",
# "LeakSanitizer has encountered a fatal error") after the test itself has
# passed. That is a fault of the sanitizer runtime, not a leak report and not
# a failure of the test. After a ctest run of TREE, this runs such tests once
# more, alone, and succeeds only when every failure of the run was such a
# crash and each of those tests passes the second time (its leak check
# included). Any other failure leaves the run failed.
set -uo pipefail
tree=$1
failed_log="$tree/Testing/Temporary/LastTestsFailed.log"
last_log="$tree/Testing/Temporary/LastTest.log"
[ -f "$failed_log" ] && [ -f "$last_log" ] || exit 1

# The names of the failed tests whose output ends in the tracer's crash.
crashed=$(awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = substr($0, index($0, ": ") + 2); crash = 0; next }
  /LeakSanitizer has encountered a fatal error/ { crash = 1; next }
  /^Test Failed\./ { if (crash && name != "") print name; next }
' "$last_log" | sort -u)
failed=$(cut -d: -f2- "$failed_log" | sort -u)
[ -n "$failed" ] && [ "$crashed" = "$failed" ] || exit 1

echo "== LeakSanitizer's tracer crashed at the exit of: $(echo "$crashed" | tr '\n' ' ')"
echo "== running them once more"
regex=$(echo "$crashed" | sed 's/[][\.^$*+?(){}|/]/\\&/g; s/^/^/; s/$/$/' | paste -sd'|')
ctest --test-dir "$tree" --output-on-failure -R "$regex"
