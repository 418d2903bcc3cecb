#!/usr/bin/env bash
# Kills a saving process and a process writing recovery drafts with SIGKILL
# at random points, KILLS times each (default 1000), and checks after every
# kill that the document, or the draft, holds exactly the old or the new
# text. The rounds are those of the unit tests SaveCrash and RecoveryCrash,
# repeated; the figures of each end the output. Not part of CI: a thousand
# rounds take minutes.
#   bench/kill-stress.sh [KILLS] [BUILD-FOLDER]   (default 1000 and build)
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
build=${2:-build}
cmake --build "$build" --target ombrel_tests >/dev/null
start=$(date +%s)
OMBREL_KILLS=$kills "$build/tests/ombrel_tests" --gtest_filter='SaveCrash.*:RecoveryCrash.*' --gtest_brief=1 |
  tee "$build/kill-stress.log" | grep -E '^(save|draft): |FAILED|tests? ran' || true
echo "took $(( $(date +%s) - start )) s"
if grep -q 'FAILED' "$build/kill-stress.log"; then exit 1; fi
