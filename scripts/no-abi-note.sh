#!/usr/bin/env bash
# The compiler launcher of every build (CMakeLists.txt): runs one compile and
# fails it when GCC notes "the ABI for passing parameters with 32-byte
# alignment has changed". GCC says so only as a note (-Werror=psabi does not
# reach it), and only where a 32-byte value (Lanes8, or a record holding one)
# is passed to or from a function without the avx2 target: the crossing that
# src/render/Lanes.h forbids and that a Debug build turns into a crash.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$@" 2>"$err"
status=$?
cat "$err" >&2
if grep -q "ABI for passing parameters with 32-byte alignment has changed" "$err"; then
    echo "error: a 32-byte value crosses a function without the avx2 target (see src/render/Lanes.h)" >&2
    exit 1
fi
exit $status
