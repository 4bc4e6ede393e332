# Sourced by the system tests that print: a cupsd with a cups-pdf queue named PDF as the
# default destination, writing each job as a PDF file of its own into a folder.
#   cups_queue_start WORK   starts cupsd when none runs and sets the queue up; the jobs go
#                           to WORK/out. Sets cups_started_pid when it started cupsd.
#   cups_queue_stop         stops the cupsd that cups_queue_start started.
# Needs root and the Debian packages cups, cups-client, printer-driver-cups-pdf.
export PATH=$PATH:/usr/sbin
cups_started_pid=""

cups_queue_start() {
  local work=$1 ppd
  [ "$(id -u)" -eq 0 ] || fail "must run as root (it starts cupsd and adds a queue)"
  [ -x /usr/lib/cups/backend/cups-pdf ] || fail "the cups-pdf backend is missing: install printer-driver-cups-pdf"
  if ! lpstat -r 2> /dev/null | grep -q 'is running'; then
    mkdir -p /run/cups
    cupsd || fail "cupsd did not start"
    for _ in $(seq 100); do lpstat -r 2> /dev/null | grep -q 'is running' && break; sleep 0.1; done
    lpstat -r 2> /dev/null | grep -q 'is running' || fail "cupsd did not come up"
    cups_started_pid=$(cat /run/cups/cupsd.pid 2> /dev/null)
  fi
  # Jobs left in the spool by an earlier run would come out in this run's folder.
  cancel -a -x > /dev/null 2>&1 || true
  mkdir -p "$work/out" && chmod 777 "$work" "$work/out"
  printf 'Out %s\nAnonDirName %s\nLabel 2\nGrp lpadmin\n' "$work/out" "$work/out" \
    > /etc/cups/cups-pdf-imcalc.conf
  ppd=$(lpinfo -m 2> /dev/null | awk '/CUPS-PDF_opt/ {print $1; exit}')
  [ -n "$ppd" ] || ppd=$(lpinfo -m 2> /dev/null | awk '/CUPS-PDF/ {print $1; exit}')
  [ -n "$ppd" ] || fail "no CUPS-PDF driver known to lpinfo"
  lpadmin -p PDF -E -v cups-pdf:/imcalc -m "$ppd" 2> /dev/null || fail "lpadmin could not add the PDF queue"
  lpoptions -d PDF > /dev/null || fail "lpoptions could not make PDF the default"
  unset LPDEST PRINTER CUPS_SERVER
}

cups_queue_stop() {
  [ -n "$cups_started_pid" ] || return 0
  kill "$cups_started_pid" 2> /dev/null
  for _ in $(seq 100); do kill -0 "$cups_started_pid" 2> /dev/null || break; sleep 0.1; done
  cups_started_pid=""
}

# Waits until COUNT PDF files stand in WORK/out (at most 30 s) and lists them.
cups_queue_wait_for() {
  local work=$1 count=$2
  for _ in $(seq 300); do
    [ "$(ls "$work/out" | grep -c '\.pdf$')" -ge "$count" ] && break
    sleep 0.1
  done
  sleep 0.5
}
