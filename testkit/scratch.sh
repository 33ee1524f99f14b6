#!/bin/sh
# Runs one test command in a scratch folder of its own, its working folder and
# TMPDIR, removed afterwards: two runs of the suite on one machine never share
# a file name. GoogleTest executables do the same in their main (ScratchMain.cpp).
#   scratch.sh COMMAND [ARGUMENT]...
dir=$(mktemp -d "${TMPDIR:-/tmp}/orbivex-test-XXXXXX") || exit 1
cd "$dir" || exit 1
TMPDIR=$dir TEST_TMPDIR=$dir "$@"
status=$?
rm -rf "$dir"
exit $status
