#!/usr/bin/env bash
# Sends sheets through the CUPS spooler to a cupsd of the test's own with a queue as its
# default destination, and checks that each arrives as its own one-page PDF job named
# "Document" showing the sheet's ink; then that sending is silent and prompt with no default
# destination and with no server. Runs as any user and leaves the machine's printing alone.
# A missing tool (Debian packages cups, cups-client, poppler-utils) skips it (exit 77).
# Usage: cups_test.sh PATH/TO/imcalc-cups-sheets
set -u
tool=$1
fail() { echo "FAIL: $*"; exit 1; }

for need in pdfinfo:poppler-utils pdftoppm:poppler-utils; do
  command -v "${need%%:*}" > /dev/null 2>&1 ||
    { echo "SKIP: ${need%%:*} not found: install the Debian package ${need#*:}"; exit 77; }
done
. "$(dirname "$0")/cups_queue.sh"

work=$(mktemp -d /tmp/imcalc-cups.XXXXXX)
trap 'cups_queue_stop; rm -rf "$work"' EXIT
cups_queue_start "$work"

# Sheets through the real server.
"$tool" send 3 > "$work/send.out" 2> "$work/send.err" || fail "sending exited with $?"
[ -s "$work/send.err" ] && fail "sending wrote on stderr: $(cat "$work/send.err")"
cat "$work/send.out"
cups_queue_wait_for "$work" 3
pdfs=("$work"/out/*.pdf)
[ "${#pdfs[@]}" -eq 3 ] || fail "expected 3 PDF jobs, found ${#pdfs[@]}: $(ls "$work/out")"
for pdf in "${pdfs[@]}"; do
  info=$(pdfinfo "$pdf") || fail "pdfinfo cannot read $pdf"
  grep -Eq '^Pages: +1$' <<< "$info" || fail "$pdf has not exactly one page"
  [ "$(cat "${pdf%.pdf}.title")" = Document ] || fail "$pdf is not titled Document: $(cat "${pdf%.pdf}.title")"
  pdftoppm -gray -r 100 -singlefile "$pdf" "$work/page" || fail "pdftoppm cannot render $pdf"
  "$tool" check "$work/page.pgm" || fail "$pdf does not show the sheet's ink where expected"
done

# Silent and prompt without a default destination, and without a server.
quick_and_silent() {
  local what=$1
  shift
  local start end
  start=$(date +%s%N)
  env "$@" timeout 20 "$tool" send 2 > "$work/quiet.out" 2> "$work/quiet.err" ||
    fail "$what: sending exited with $?"
  end=$(date +%s%N)
  [ -s "$work/quiet.err" ] && fail "$what: stderr: $(cat "$work/quiet.err")"
  [ $(( (end - start) / 1000000 )) -lt 5000 ] || fail "$what: took $(( (end - start) / 1000000 )) ms"
  echo "$what: $(tr '\n' ' ' < "$work/quiet.out")"
}
quick_and_silent "no default destination" LPDEST=imcalc-no-such-queue
quick_and_silent "no server" CUPS_SERVER="$work/no-cupsd.sock"
# A server that accepts and never answers, at a socket path and at a host:port: each sheet
# is given up silently within 5 s.
stalled_server="$(dirname "$0")/../../tests/system/stalled_server.py"
stalled() {
  local what=$1 address=$2 server
  shift 2
  python3 "$stalled_server" "$address" 60 > "$work/stalled.out" &
  server=$!
  for _ in $(seq 100); do grep -q ready "$work/stalled.out" && break; sleep 0.1; done
  env "$@" timeout 30 "$tool" send 2 > "$work/quiet.out" 2> "$work/quiet.err" ||
    fail "$what: sending exited with $?"
  kill "$server"
  wait "$server" 2> /dev/null
  [ -s "$work/quiet.err" ] && fail "$what: stderr: $(cat "$work/quiet.err")"
  echo "$what: $(tr '\n' ' ' < "$work/quiet.out")"
  awk '{ sub("ms=", "", $3); if ($3 > 5000) exit 1 }' "$work/quiet.out" ||
    fail "$what: a sheet took more than 5 s"
  [ "$(grep -c '^sheet' "$work/quiet.out")" -eq 2 ] || fail "$what: not two sheets"
}
stalled "stalled server at a socket" "$work/stalled.sock" CUPS_SERVER="$work/stalled.sock"
port=$((40000 + RANDOM % 20000))
stalled "stalled server at localhost:$port" "$port" CUPS_SERVER="localhost:$port"
stalled "stalled server, a named queue" "$work/stalled.sock" CUPS_SERVER="$work/stalled.sock" LPDEST=PDF
cups_queue_stop
quick_and_silent "cupsd stopped"
sleep 0.5
[ "$(ls "$work/out" | grep -c '\.pdf$')" -eq 3 ] || fail "a job arrived without a default destination: $(ls -l "$work/out")"
echo "PASS"
