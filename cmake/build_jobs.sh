# Sets `jobs`, the number of compile jobs for this machine: one per processor
# and at most one per 2 GiB of memory (the heaviest compiles, the unity batch
# of the frame codecs and the sanitizer builds of the Asio/Beast sources,
# peak at about 1.6 GiB), at least one. Sourced from the repository root by
# setup.sh and run.sh.
mem_gib=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
jobs=$(nproc)
if [ $((mem_gib / 2)) -lt "$jobs" ]; then jobs=$((mem_gib / 2)); fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi
