#!/usr/bin/env bash
# Writes every golden transcript anew from the driver of a build, after a change meant to
# change them; review the result with `git diff tests/transcripts`.
#   scripts/accept-transcripts.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
driver=${1:-build}/tools/imcalc-transcript
[ -x "$driver" ] || { echo "no driver at $driver: build first" >&2; exit 2; }
changed=0
while IFS= read -r -d '' script; do
  base=${script%.keys}
  args=()
  [ -f "$base.args" ] && read -r -a args < "$base.args"
  "$driver" "${args[@]}" < "$script" > "$base.transcript.new"
  if cmp -s "$base.transcript.new" "$base.transcript"; then
    rm "$base.transcript.new"
  else
    mv "$base.transcript.new" "$base.transcript"
    rm -f "$base.actual"
    echo "accepted $base.transcript"
    changed=$((changed + 1))
  fi
done < <(find tests/transcripts -name '*.keys' -print0 | sort -z)
echo "$changed golden transcript(s) written"
