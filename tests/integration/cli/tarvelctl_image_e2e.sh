#!/usr/bin/env bash
# Manifests, minisign signatures and records end to end: tarvelctl against tarvel-sim, the
# simulator knowing which version each image carries, signatures made here by Debian's minisign
# with a key made for the run, the record file read back by an independent JSON reader.
#   tarvelctl_image_e2e.sh TARVELCTL TARVEL_SIM
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

D=$SIM_DIR
head -c 3000 /dev/urandom >"$D/fw-1.4.bin"
head -c 2000 /dev/urandom >"$D/fw-1.2.bin"
sim_start --image-version "$D/fw-1.4.bin=1.4"
R=$D/records.jsonl

# A field of record N (1-based) by python's json, or "BAD" when the line does not parse.
record_field() {
  /usr/bin/python3 -c 'import json, sys
lines = open(sys.argv[1]).read().split("\n")
try:
    value = json.loads(lines[int(sys.argv[2]) - 1])
    for key in sys.argv[3].split("."):
        value = value[int(key)] if key.isdigit() else value[key]
    print(value)
except Exception as error:
    print("BAD", error)' "$R" "$1" "$2"
}

# --- the manifest ---------------------------------------------------------------------------
run_ctl image manifest "$D/fw-1.4.bin" --version 1.4
expect_rc "image manifest" 0
printf '%s\n' "$OUT" >"$D/fw-1.4.json"
expect_eq "manifest's digest is sha256sum's" \
  "$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sha256"])' "$D/fw-1.4.json")" \
  "$(sha256sum "$D/fw-1.4.bin" | cut -d' ' -f1)"
expect_contains "manifest names the file" "$OUT" '"image": "fw-1.4.bin"'
run_ctl image manifest "$D/fw-1.4.bin" --version 1.x
expect_rc "image manifest, bad version" 2

# --- a flipped bit: refused before the port is opened ----------------------------------------
cp "$D/fw-1.4.bin" "$D/good.bin"
/usr/bin/python3 -c 'import sys; p=sys.argv[1]; b=bytearray(open(p,"rb").read()); b[1500]^=4; open(p,"wb").write(b)' "$D/fw-1.4.bin"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --yes --record "$R"
expect_rc "flipped bit refused" 2
expect_contains "flipped bit says why" "$ERR" "the manifest says"
expect_eq "flipped bit: nothing sent" "$(sim_requests)" ""
cp "$D/good.bin" "$D/fw-1.4.bin"

# --- the update, then the same version again, then --force ---------------------------------
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --yes --record "$R" --station line-3
expect_rc "update with manifest" 0
expect_eq "simulator reports the image's version" "$(sim_ctl version)" "ok 1.4"
expect_eq "record 1 outcome" "$(record_field 1 outcome.code)" "PASS"
expect_eq "record 1 station" "$(record_field 1 station)" "line-3"
expect_eq "record 1 firmware" "$(record_field 1 firmware_before)-$(record_field 1 firmware_after)" "1.3-1.4"
expect_eq "record 1 sha256" "$(record_field 1 image.sha256)" "$(sha256sum "$D/fw-1.4.bin" | cut -d' ' -f1)"
expect_eq "record 1 port" "$(record_field 1 unit.port)" "$PORT"
sim_ctl_lines requests >/dev/null  # the requests so far are not the next step's
sim_ctl reset >/dev/null           # back to 1.3: reset keeps what the simulator learned
sim_ctl version 1.4 >/dev/null
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --yes --record "$R"
expect_rc "same version skipped" 0
expect_contains "skip says so" "$OUT" "already runs version 1.4"
expect_eq "skip: only the version read" "$(sim_requests)" "01"
expect_eq "record 2 outcome" "$(record_field 2 outcome.code)" "SKIPPED"
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --yes --force
expect_rc "same version with --force" 0
expect_contains "forced update written" "$OUT" "Update complete"

# --- an older image, and a version after that is not the manifest's ------------------------
run_ctl image manifest "$D/fw-1.2.bin" --version 1.2
printf '%s\n' "$OUT" >"$D/fw-1.2.json"
sim_ctl reset >/dev/null
sim_ctl version 1.4 >/dev/null
run_ctl -p "$PORT" update --manifest "$D/fw-1.2.json" --yes --record "$R"
expect_rc "downgrade refused" 2
expect_contains "downgrade says why" "$ERR" "--allow-downgrade"
expect_eq "downgrade: only the version read" "$(sim_requests)" "01"
expect_eq "record 3 outcome" "$(record_field 3 outcome.code)" "FAIL"
# The simulator does not know this image: it keeps reporting 1.4, which is not the manifest's.
run_ctl -p "$PORT" update --manifest "$D/fw-1.2.json" --yes --allow-downgrade --record "$R"
expect_rc "version after not the manifest's" 1
expect_contains "wrong version after" "$ERR" "not 1.2"
expect_eq "record 4 outcome" "$(record_field 4 outcome.code)" "FAIL"
sim_ctl image-version "$D/fw-1.2.bin" 1.2 >/dev/null
run_ctl -p "$PORT" update --manifest "$D/fw-1.2.json" --yes --allow-downgrade
expect_rc "downgrade allowed" 0
expect_eq "simulator learned 1.2 by control" "$(sim_ctl version)" "ok 1.2"

# --- signatures by Debian's minisign ---------------------------------------------------------
(cd "$D" && minisign -G -W -p key.pub -s key.sec && minisign -G -W -p other.pub -s other.sec) \
  </dev/null >/dev/null 2>&1
sign() {  # sign FILE COMMENT [minisign options...]
  local file=$1 comment=$2
  shift 2
  (cd "$D" && minisign -S -s key.sec -m "$file" -t "$comment" "$@") </dev/null >/dev/null 2>&1
}
sim_ctl reset >/dev/null
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --trusted-key "$D/key.pub" --yes
expect_rc "unsigned image refused" 2
expect_contains "unsigned says why" "$ERR" "fw-1.4.bin.minisig"
expect_eq "unsigned: nothing sent" "$(sim_requests)" ""
for form in hashed legacy; do
  options=()
  [ "$form" = legacy ] && options=(-l)
  sign fw-1.4.bin "version 1.4" "${options[@]}"
  sim_ctl reset >/dev/null
  run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --trusted-key "$D/key.pub" --yes
  expect_rc "signed image ($form)" 0
  expect_eq "signed image ($form) written" "$(sim_ctl version)" "ok 1.4"
done
sim_ctl reset >/dev/null
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --trusted-key "$D/other.pub" --yes
expect_rc "another key refused" 2
expect_contains "another key says why" "$ERR" "not the trusted key"
sign fw-1.4.bin "version 1.3"
run_ctl -p "$PORT" update --manifest "$D/fw-1.4.json" --trusted-key "$D/key.pub" --yes
expect_rc "comment naming another version refused" 2
expect_contains "comment says why" "$ERR" "does not name version 1.4"
expect_eq "bad signatures: nothing sent" "$(sim_requests)" ""

# --- configuration records and putting a configuration back ---------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 1=500@87.5 --record "$R"
expect_rc "config set --record" 0
expect_eq "record 5 command" "$(record_field 5 command)" "config set"
expect_eq "record 5 slot 1 before" "$(record_field 5 config_before.slots.0.bit_rate_kbps)" "250"
expect_eq "record 5 slot 1 after" "$(record_field 5 config_after.slots.0.bit_rate_kbps)" "500"
run_ctl -p "$PORT" config apply --from-record "$R" --line 5 --record "$R"
expect_rc "config apply --from-record" 0
expect_eq "configuration put back" "$(sim_ctl config)" "ok 850F0303020F0303020F0303020F0303020F0303020F03030200"
expect_eq "record 6 command" "$(record_field 6 command)" "config apply"
run_ctl -p "$PORT" config apply --from-record "$R"
expect_rc "several records need a choice" 2
expect_contains "choice says how" "$ERR" "--unit ID or --line N"

# --- the summary, a torn line, and the next append closing it --------------------------------
printf '{"unit":{"serial' >>"$R"
run_ctl records "$R"
expect_rc "records" 0
expect_contains "records count" "$OUT" "6 records"
expect_contains "records outcomes" "$OUT" "PASS 3, SKIPPED 1, FAIL 2"
expect_contains "records names the torn line" "$OUT" "line 7: torn"
run_ctl -p "$PORT" config set 2=125@75 --record "$R"
expect_contains "append warns of the torn line" "$ERR" "torn line"
expect_eq "torn line closed, new record after it" "$(record_field 8 outcome.code)" "PASS"
run_ctl --json records "$R"
expect_contains "records json" "$OUT" '"per_outcome": {"FAIL": 2, "PASS": 4, "SKIPPED": 1}'
run_ctl records "$R" --csv
expect_eq "csv rows" "$(wc -l <<<"$OUT")" 8
expect_eq "csv parses" "$(/usr/bin/python3 -c 'import csv,sys; rows=list(csv.DictReader(sys.stdin)); print(rows[0]["outcome"], rows[0]["firmware_after"], len(rows))' <<<"$OUT")" "PASS 1.4 7"

finish
