# Sourced by the system tests that print: a cupsd of the test's own, run as whoever runs the
# test, with its configuration, spool, cache, logs and state in WORK/cups and listening only
# on the domain socket WORK/cups/sock. Its one queue, PDF, is the default destination inside
# that server; a backend of the tests' own writes each job's document as it came, a file
# WORK/out/JOB.pdf, with the job's title beside it in WORK/out/JOB.title.
#   cups_queue_start WORK   starts the server and sets the queue up; exports CUPS_SERVER, and
#                           CUPS_SERVERROOT and HOME so that neither the machine's nor the
#                           user's client.conf and lpoptions are read or written.
#   cups_queue_stop         stops the server that cups_queue_start started.
#   cups_queue_restart      starts it again after cups_queue_stop, with its queue and jobs.
#   cups_queue_wait_for WORK COUNT [SECONDS]
#                           waits until COUNT documents stand in WORK/out (at most SECONDS,
#                           30 by default).
# cups_started_pid is the running server's process.
# Nothing of the machine's own printing is touched: not its cupsd, its queues, its default
# destination or /etc/cups. Needs the Debian packages cups (cupsd) and cups-client; a
# missing one ends the test as skipped (exit 77).
cups_started_pid=""
cups_watch_pid=""

cups_queue_start() {
  local work=$1 root=$1/cups cupsd tool
  cupsd=$(PATH=$PATH:/usr/sbin command -v cupsd) ||
    { echo "SKIP: cupsd not found: install the Debian package cups"; exit 77; }
  for tool in lpadmin lpstat cancel; do
    PATH=$PATH:/usr/sbin command -v "$tool" > /dev/null ||
      { echo "SKIP: $tool not found: install the Debian package cups-client"; exit 77; }
  done
  [ -x /usr/lib/cups/daemon/cups-exec ] ||
    { echo "SKIP: /usr/lib/cups/daemon/cups-exec not found: install the Debian package cups"; exit 77; }
  export PATH=$PATH:/usr/sbin
  # A domain socket's path holds at most 107 bytes.
  [ ${#root} -le 100 ] || fail "the test's folder $root is too long a path for cupsd's socket (set TMPDIR shorter)"
  mkdir -p "$root"/{bin/backend,cache,log,spool/tmp,state,home} "$work/out"
  # The programs cupsd starts come from the system, apart from the backend.
  ln -s /usr/lib/cups/daemon "$root/bin/daemon"
  ln -s /usr/lib/cups/filter "$root/bin/filter"
  # Written to a name of its own first, so a document counted in WORK/out is whole. Mode
  # 0700: a cupsd run by root runs it as root (as the test's user otherwise), which can
  # write into the test's folder.
  cat > "$root/bin/backend/imcalc-out" << 'BACKEND'
#!/bin/sh
# Run without arguments, a backend lists its devices: none here.
[ $# -eq 0 ] && exit 0
out=${DEVICE_URI#imcalc-out:}
cat "${6:--}" > "$out/.$1.part" || exit 1
printf '%s\n' "$3" > "$out/$1.title"
mv "$out/.$1.part" "$out/$1.pdf"
BACKEND
  chmod 0700 "$root/bin/backend/imcalc-out"
  cat > "$root/cups-files.conf" << CONF
ServerRoot $root
ServerBin $root/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
CacheDir $root/cache
StateDir $root/state
RequestRoot $root/spool
TempDir $root/spool/tmp
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/printcap
CONF
  # Anyone may do anything: the socket lives in the test's own folder.
  cat > "$root/cupsd.conf" << CONF
Listen $root/sock
Browsing Off
WebInterface No
LogLevel warn
MaxLogSize 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  export CUPS_SERVER=$root/sock CUPS_SERVERROOT=$root HOME=$root/home
  unset LPDEST PRINTER CUPS_USER
  cups_root=$root
  cups_queue_restart
  # A PDF printer on A4 paper without margins, as cups-pdf describes itself, that takes PDF
  # as it is: the backend gets the document exactly as the program sent it.
  cat > "$root/imcalc-out.ppd" << 'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "IMCALC.PPD"
*Manufacturer: "imcalc"
*Product: "(imcalc test printer)"
*ModelName: "imcalc test printer"
*ShortNickName: "imcalc test printer"
*NickName: "imcalc test printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
PPD
  lpadmin -p PDF -E -v "imcalc-out:$work/out" -P "$root/imcalc-out.ppd" 2> "$root/log/lpadmin.err" ||
    fail "lpadmin could not add the PDF queue: $(cat "$root/log/lpadmin.err")"
  lpadmin -d PDF 2> "$root/log/lpadmin.err" ||
    fail "lpadmin could not make PDF the default: $(cat "$root/log/lpadmin.err")"
}

cups_queue_restart() {
  local cupsd
  cupsd=$(command -v cupsd)
  "$cupsd" -f -c "$cups_root/cupsd.conf" -s "$cups_root/cups-files.conf" < /dev/null >> "$cups_root/log/cupsd.out" 2>&1 &
  cups_started_pid=$!
  # Stops the server should the test be killed before its own trap runs.
  (
    while kill -0 $$ 2> /dev/null; do sleep 1; done
    kill "$cups_started_pid" 2> /dev/null
  ) < /dev/null > /dev/null 2>&1 &
  cups_watch_pid=$!
  for _ in $(seq 300); do
    lpstat -r 2> /dev/null | grep -q 'is running' && break
    kill -0 "$cups_started_pid" 2> /dev/null || break
    sleep 0.1
  done
  lpstat -r 2> /dev/null | grep -q 'is running' ||
    fail "the test's cupsd did not come up: $(cat "$cups_root/log/cupsd.out" "$cups_root/log/error_log" 2> /dev/null | tail -c 2000)"
}

cups_queue_stop() {
  [ -n "$cups_watch_pid" ] && kill "$cups_watch_pid" 2> /dev/null
  cups_watch_pid=""
  [ -n "$cups_started_pid" ] || return 0
  kill "$cups_started_pid" 2> /dev/null
  for _ in $(seq 100); do kill -0 "$cups_started_pid" 2> /dev/null || break; sleep 0.1; done
  wait "$cups_started_pid" 2> /dev/null
  cups_started_pid=""
}

# Waits until COUNT documents stand in WORK/out (at most SECONDS, 30 by default).
cups_queue_wait_for() {
  local work=$1 count=$2 seconds=${3:-30}
  for _ in $(seq $((seconds * 10))); do
    [ "$(ls "$work/out" | grep -c '\.pdf$')" -ge "$count" ] && break
    sleep 0.1
  done
}
