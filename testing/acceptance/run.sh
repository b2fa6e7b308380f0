#!/usr/bin/env bash
# Runs the acceptance scenarios: real kandro processes against the local
# server, each scenario in network and PID namespaces of its own, driven
# through their accessibility trees.
#
#   testing/acceptance/run.sh                 every scenario, several at once (-j N), the longest first
#   testing/acceptance/run.sh NAME ...        these scenarios
#   testing/acceptance/run.sh --list          the scenarios
#   testing/acceptance/run.sh --repeat 20 NAME
#
# Pictures and logs of a scenario go to build/acceptance/NAME/ (--build DIR
# for another build tree). Needs the programs kandro, kandro-test-service,
# kandro-dev-sign-in, kandro-share and kandro-test-notifications built, and
# root (or unprivileged user namespaces) for the namespaces.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Debian's own Python: python3-pyatspi is installed for it, not for another
# python3 that may come first on PATH.
# No bytecode caches in the source tree.
export PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 testing/acceptance/harness/runner.py "$@"
