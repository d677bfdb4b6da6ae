#!/usr/bin/env bash
# fresh_machine_run_test.sh SOURCE_DIR
# The README's run command (scripts/run-tarvel.sh --tour) in the order a fresh machine meets it:
# wine is not installed when the command starts and sources its helpers, and appears only when
# its package step has run. The command must still make a new wine prefix and end with the tour
# passed.
#
# Wine is hidden in a mount namespace of the test's own (folders mounted over its own, so that
# neither PATH nor the fixed paths find it). Stand-ins placed first on PATH play the package
# step: dpkg-query finds nothing installed, and apt-get's "install" takes the hiding away. The
# machine's own wine is never touched. Needs root for the namespace; exits 77 (skipped) without.
set -euo pipefail
source_dir=$(cd "$1" && pwd)

if [ -z "${TARVEL_FRESH_MACHINE_NAMESPACE:-}" ]; then
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "fresh-machine test: no mount namespace here (needs root); skipped" >&2
    exit 77
  fi
  exec unshare --mount --propagation private \
    env TARVEL_FRESH_MACHINE_NAMESPACE=1 bash "${BASH_SOURCE[0]}" "$@"
fi

fail() {
  echo "fresh-machine test: FAILED: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/bin"
: >"$work/hidden"

# Wine's launcher and server live in /usr/lib/wine; /usr/bin/wine and wineserver lead there
# through Debian's alternatives, which are hidden under a copy without wine's.
hide() {
  mount --bind "$2" "$1"
  echo "$1" >>"$work/hidden"
}
hide /usr/lib/wine "$work/empty"
cp -a /etc/alternatives "$work/alternatives"
rm -f "$work/alternatives"/wine*
hide /etc/alternatives "$work/alternatives"
unset TARVEL_WINE64 TARVEL_WINESERVER
for tool in wine64 wine wineserver /usr/lib/wine/wine64 /usr/lib/wine/wineserver64; do
  if command -v "$tool" >/dev/null; then
    fail "could not hide $tool from this test"
  fi
done

cat >"$work/bin/apt-get" <<STANDIN
#!/bin/sh
# Stands in for apt-get: "install" makes wine findable, as installing the package wine64 would.
case " \$* " in
  *" install "*)
    while read -r mount_point; do umount "\$mount_point" || exit 1; done <"$work/hidden"
    echo installed >"$work/installed"
    ;;
esac
STANDIN
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
# Stands in for dpkg-query: on a fresh machine none of the packages is installed.
exit 1
STANDIN
chmod +x "$work/bin/apt-get" "$work/bin/dpkg-query"

status=0
PATH="$work/bin:$PATH" TARVEL_SKIP_DEPS=0 TARVEL_RUN_WINEPREFIX="$work/prefix" DISPLAY='' \
  bash "$source_dir/scripts/run-tarvel.sh" --tour </dev/null || status=$?

[ -f "$work/installed" ] || fail "the run command did not install the packages"
[ "$status" -eq 0 ] || fail "the run command ended with exit status $status"
[ -f "$work/prefix/system.reg" ] || fail "no wine prefix was made in $work/prefix"
echo "fresh-machine test: passed"
