#!/usr/bin/env bash
# Runs one key script through the transcript driver and compares the transcript whole.
# A missing golden file is written for review and the test fails; a mismatch leaves
# NAME.actual beside the golden file for the diff.
set -u
driver=$1
script=$2
base=${script%.keys}
golden=$base.transcript
args=()
[ -f "$base.args" ] && read -r -a args < "$base.args"
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$driver" "${args[@]}" < "$script" > "$actual"
status=$?
if [ $status -ne 0 ]; then
  echo "driver exited with $status"
  exit 1
fi
if [ ! -f "$golden" ]; then
  cp "$actual" "$golden"
  echo "wrote new golden file $golden: review it and commit it"
  exit 1
fi
if cmp -s "$actual" "$golden"; then
  rm -f "$base.actual"
  exit 0
fi
cp "$actual" "$base.actual"
diff -u "$golden" "$base.actual" | head -n 80
exit 1
