#!/bin/sh
# tarvelctl on the guest's real ftdi_sio driver, against the host's simulators. Every check prints
# one line "CHECK PASS|FAIL name: detail" on the console; "HOST ..." asks the host to act (reset or
# compare a simulator, plug or unplug an adapter) and waits for its answer on ttyS1.

# The adapters' serial numbers, in the order of the host's simulators.
serials=$(sed -n 's/.*tarvel\.serials=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' ')
# shellcheck disable=SC2086
set -- $serials
stty -F /dev/ttyS1 raw -echo
exec 3<>/dev/ttyS1

by_id() { echo "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_$1-if00-port0"; }

result() { # NAME STATUS DETAIL...: STATUS 0 passes; the detail's start on the same line
  name=$1 status=$2
  shift 2
  verdict=FAIL
  [ "$status" -eq 0 ] && verdict=PASS
  echo "CHECK $verdict $name: $(echo "$*" | tr -s '\n ' '  ' | cut -c 1-200)"
}

host() {
  echo "HOST $*"
  host_answer
}

host_answer() {
  answer=
  # shellcheck disable=SC3045 # busybox's shell has read -t
  read -t 180 -r answer <&3
  answer=$(echo "$answer" | tr -d '\r')
  [ "${answer%% *}" = ok ]
}

# Runs tarvelctl; sets rc, out and err.
ctl() {
  tarvelctl "$@" </dev/null >/tmp/out 2>/tmp/err
  rc=$?
  out=$(cat /tmp/out)
  err=$(cat /tmp/err)
}

has() { case "$1" in *"$2"*) return 0 ;; esac; return 1; }

# Waits up to $1 seconds for the condition that follows.
wait_for() {
  tenths=$(($1 * 10))
  shift
  while ! "$@"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Milliseconds of the kernel's monotonic clock (busybox date has no sub-second format).
now_ms() { awk '/^now at/ { print int($3 / 1000000); exit }' /proc/timer_list; }

# The USB device number of the adapter behind a by-id link.
usb_devnum() { cat "$(readlink -f "/sys/class/tty/$(basename "$(readlink -f "$1")")/device/../..")/devnum"; }

# Runs a tarvelctl command in the background while the host unplugs adapter $1 once its simulator
# has $2 blocks; sets rc, out, err and ended_ms: how long tarvelctl ran on after the adapter's
# device node went (0 when it ended first).
update_while_unplugged() {
  adapter=$1 blocks=$2 node=$3
  shift 3
  tarvelctl "$@" </dev/null >/tmp/out 2>/tmp/err &
  pid=$!
  (sleep 60 && kill "$pid") 2>/dev/null &
  watchdog=$!
  echo "HOST unplug $adapter $blocks"
  while kill -0 "$pid" 2>/dev/null && [ -e "$node" ]; do
    usleep 5000
  done
  gone_ms=$(now_ms)
  [ -e "$node" ] && gone_first=no || gone_first=yes
  wait "$pid"
  rc=$?
  end_ms=$(now_ms)
  kill "$watchdog" 2>/dev/null
  ended_ms=0
  [ "$gone_first" = yes ] && ended_ms=$((end_ms - gone_ms))
  out=$(cat /tmp/out)
  err=$(cat /tmp/err)
  host_answer
}

# What every failed update has to say when the adapter went away mid-way.
# (The advice may open its sentence: compared without case.)
says_line_lost() {
  lower=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
  has "$lower" "gone" && has "$lower" "unplugged" && has "$lower" "run update again"
}

link=$(by_id "$1")
wait_for 30 test -e "$link"
result "adapter" $? "$link present"
tty=$(basename "$(readlink -f "$link")")

# --- identity: what QEMU's FTDI gives the driver, as tarvelctl ports lists it -----------------
ctl --json ports
entry=$(echo "$out" | sed 's/}, {/}\n{/g' | grep "\"name\": \"$link\"")
missing=
for field in "\"name\": \"$link\"" '"vendor_id": "0403"' '"product_id": "6001"' \
  "\"serial_number\": \"$1\"" '"manufacturer": "QEMU"' '"product": "QEMU USB SERIAL"' \
  '"driver": "ftdi_sio"' "\"by_id\": \"$(basename "$link")\""; do
  has "$entry" "$field" || missing="$missing $field"
done
[ "$rc" -eq 0 ] && [ -z "$missing" ]
result "ports identity" $? "exit $rc; missing:${missing:- nothing}"
ctl ports
has "$out" "0403:6001 serial $1, QEMU QEMU USB SERIAL, ftdi_sio"
result "ports text" $? "$(echo "$out" | grep -m1 "$1")"

# --- low latency: ftdi_sio shows its latency timer as 1 ms while the port is in that mode --------
timer=/sys/class/tty/$tty/device/latency_timer
echo 16 >"$timer"
before=$(cat "$timer")
ctl -p "$link" version
after=$(cat "$timer")
[ "$before" = 16 ] && [ "$after" = 1 ]
result "low latency" $? "latency_timer $before ms before tarvelctl opened the port, $after ms after"

# --- selection by identity, and the commands byte for byte as on a pseudo-terminal --------------
# Each: reset the simulator, run the command here, have the host run it on a pseudo-terminal and
# compare what the two simulators received.
same_as_pty() { # SELECTION ARGS...
  selection=$1
  shift
  host reset 0
  ctl -p "$selection" "$@"
  result "-p $selection $*" "$rc" "exit $rc $(echo "$out $err" | head -c 300)"
  host same-as-pty 0 "$@"
}
same_as_pty usb:0403:6001 version
has "$out" "Version 1.3"
result "version text" $? "$out"
ctl -p "serial:$1" --json status
has "$out" "\"port\": \"$link\""
result "-p serial:$1 selects $link" $? "$(echo "$out" | head -c 120)"
same_as_pty "serial:$1" status
same_as_pty "id:$1" config set 1=1M@75 6=125@87.5 --listen can1
same_as_pty "id:QEMU_USB_SERIAL_$1" config apply /line.json

# --- a full update through the driver, paced like the real line --------------------------------
host reset 0
ctl -p "serial:$1" --json --trace update --yes
result "update" "$rc" "exit $rc, $(echo "$err" | tail -n 1)"
host same-as-pty 0 update --yes
# Its time beside the least time its bytes (as the trace counted them) take on the line.
seconds=$(echo "$out" | sed -n 's/.*"seconds": \([0-9.]*\).*/\1/p')
# A trace line ends in the frame's bytes in hex, or for a long frame in its first bytes and
# "... (1,034 bytes)".
bytes=$(echo "$err" | awk '$3 == "tx" || $3 == "rx" {
    if (match($0, /\.\.\. \([0-9,]+ bytes\)/)) {
      n = substr($0, RSTART + 5, RLENGTH - 12); gsub(",", "", n); sum += n
    } else { for (i = NF; i > 3 && $i ~ /^[0-9A-F][0-9A-F]$/; i--) sum++ }
  } END { print sum + 0 }')
echo "${seconds:-0} $bytes" | awk '{ minimum = $2 * 10 / 115200; ratio = minimum > 0 ? $1 / minimum : 0
  printf "INFO update through ftdi_sio: %.3f s; the line needs %.3f s for its %d bytes (%.2f times)\n",
    $1, minimum, $2, ratio }'

# --- unplugged during an update, then plugged in again ------------------------------------------
devnum_before=$(usb_devnum "$link")
host reset 0
update_while_unplugged 0 13 "/dev/$tty" -p "serial:$1" update --yes
lost_rc=$rc
# "At once" is told apart from a tool that retries: three tries of a 200 ms receive window take
# 600 ms at least. The guest runs under software emulation, so on a loaded two-core machine the
# end itself can take over 100 ms; the bound keeps to what separates the two behaviours.
[ "$rc" -ne 0 ] && [ "$ended_ms" -lt 500 ]
result "unplug: tarvelctl ends at once" $? "exit $rc, $ended_ms ms after the device node went ($answer)"
says_line_lost "$err"
result "unplug: says the line is lost" $? "$(echo "$err" | tail -n 2)"
host plug 0
wait_for 10 test -e "$link"
result "plugged in again" $? "$link present"
devnum_after=$(usb_devnum "$link")
[ -n "$devnum_after" ] && [ "$devnum_after" != "$devnum_before" ]
result "new device number" $? "USB device $devnum_before before, $devnum_after now"
host reset 0
ctl -p "serial:$1" update --yes
result "update after plugging in again" "$rc" "exit $rc $(echo "$err" | tail -n 1)"
host image 0 complete

# --- four adapters, four simulators, one unplugged halfway --------------------------------------
host plug 1 && host plug 2 && host plug 3
all_present() { for serial in $serials; do [ -e "$(by_id "$serial")" ] || return 1; done; }
wait_for 10 all_present
result "four adapters" $? "$(cd /dev/serial/by-id && echo *)"
ctl -p usb:0403:6001 version
[ "$rc" -eq 2 ] && [ "$(echo "$err" | grep -c '0403:6001 serial')" -eq 4 ]
result "-p usb:0403:6001 without --every-match refused" $? "exit $rc, $(echo "$err" | head -n 1)"
for n in 0 1 2 3; do host reset $n; done
lost_link=$(by_id "$3")
update_while_unplugged 2 13 "$(readlink -f "$lost_link")" -p usb:0403:6001 --every-match update --yes
[ "$rc" -eq "$lost_rc" ] && [ "$rc" -ne 0 ]
result "every-match: exit status the worst" $? "exit $rc, the lone unplugged update's $lost_rc"
says_line_lost "$(echo "$err" | grep "$3")"
result "every-match: the unplugged port says the line is lost" $? "$(echo "$err" | grep "$3" | tail -n 1)"
for serial in $1 $2 $4; do
  printf '%s\n%s\n' "$out" "$err" | grep "$serial" | grep -q "Update complete"
  result "every-match: $serial updated" $? "$(printf '%s\n%s\n' "$out" "$err" | grep "$serial" | tail -n 1)"
done
for n in 0 1 3; do host image $n complete; done
host image 2 incomplete

# --- the station: three adapters plugged in one after another ------------------------------------
# Its image carries 1.4 (its manifest says so); TARVEL01 and TARVEL02 run 1.3 and their simulators
# know the image as 1.4, which they run once its update has ended; TARVEL03 already runs 1.4.
# TARVEL02 is pulled out after 13 blocks of its update and plugged in again.
for n in 0 1 3; do host unplug $n; done
none_present() { ! ls /dev/serial/by-id/* >/dev/null 2>&1; }
wait_for 10 none_present
result "station: no adapter before it starts" $? "$(ls /dev/serial/by-id 2>&1)"
for n in 0 1 2; do host reset $n; done
host version 2 1.4
host image-version 0 1.4
records() { [ -f /tmp/station.jsonl ] && wc -l </tmp/station.jsonl || echo 0; }
records_at_least() { [ "$(records)" -ge "$1" ]; }
tarvelctl station --units 4 /station/station.json </dev/null >/tmp/station.out 2>/tmp/station.log &
station_pid=$!
host plug 0
wait_for 60 records_at_least 1
result "station: TARVEL01 recorded" $? "$(tail -n 2 /tmp/station.log)"
host plug 1
echo "HOST unplug 1 13"
wait_for 60 records_at_least 2
result "station: TARVEL02 pulled out, recorded" $? "$(tail -n 2 /tmp/station.log)"
host_answer
host reset 1  # back to its power-on state, which knows no image
host image-version 1 1.4
host plug 1
wait_for 60 records_at_least 3
result "station: TARVEL02 plugged in again, recorded" $? "$(tail -n 2 /tmp/station.log)"
host plug 2
wait_for 60 records_at_least 4
result "station: TARVEL03 recorded" $? "$(tail -n 2 /tmp/station.log)"
wait "$station_pid"
station_rc=$?
[ "$station_rc" -eq 1 ]
result "station: ends after four units, exit status 1 for the pulled-out one" $? "exit $station_rc"
# Each record's unit and outcome, in order: exactly these four.
outcomes=$(sed 's/.*"serial_number":"\([^"]*\)".*"outcome":{"code":"\([A-Z]*\)".*"reason":"\([^"]*\)"},"durations_ms".*/\1 \2 \3/' /tmp/station.jsonl | tr '\n' ',')
[ "$outcomes" = "TARVEL01 PASS ,TARVEL02 ERROR line-lost,TARVEL02 PASS ,TARVEL03 SKIPPED ," ]
result "station: the record file holds exactly those outcomes" $? "$outcomes"
grep -q '"text":"the line was lost during the update (Stopped at' /tmp/station.jsonl
result "station: the pulled-out unit's reason" $? "$(sed -n 2p /tmp/station.jsonl | sed 's/.*"outcome"//' | cut -c 1-160)"
grep -q "waiting for units (the kernel's device events)" /tmp/station.log
result "station: finds adapters by the kernel's device events (no udev)" $? "$(head -n 1 /tmp/station.log)"
grep -q "TARVEL03 .*SKIPPED" /tmp/station.log && grep -q "TARVEL02 .*ERROR: the line was lost" /tmp/station.log
result "station: the log lines say each outcome" $? "$(grep -E 'PASS|SKIPPED|ERROR' /tmp/station.log | tr '\n' ';' | cut -c 1-200)"
host image 0 complete
host image 1 complete
host image 2 incomplete

echo "GUEST CHECKS COMPLETE"
