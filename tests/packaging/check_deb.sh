#!/usr/bin/env bash
# The Debian package as a line PC gets it: made by CPack, its contents, lintian without errors,
# then (as root) installed with dpkg, the installed tarvelctl run, and removed again.
#   check_deb.sh BINARY_DIR WORK_DIR CPACK
set -uo pipefail
binary_dir=$1
work_dir=$2
cpack=$3
failures=0
fail() {
  printf 'FAIL %s\n' "$*" >&2
  failures=$((failures + 1))
}

rm -rf "$work_dir"
mkdir -p "$work_dir"
if ! "$cpack" --config "$binary_dir/CPackConfig.cmake" -G DEB -B "$work_dir" >"$work_dir/cpack.log" 2>&1; then
  cat "$work_dir/cpack.log" >&2
  exit 1
fi
deb=$(ls "$work_dir"/tarvel_*.deb)

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tarvelctl ./usr/bin/tarvel-sim ./usr/share/man/man1/tarvelctl.1.gz \
  ./usr/share/man/man1/tarvel-sim.1.gz ./usr/share/bash-completion/completions/tarvelctl \
  ./usr/share/doc/tarvel/README.md ./usr/share/doc/tarvel/copyright ./usr/share/doc/tarvel/changelog.gz \
  ./usr/share/doc/tarvel/docs/tarvelctl.md ./usr/share/doc/tarvel/docs/tarvel-main-window.png \
  ./usr/lib/systemd/system/tarvel-exporter.service ./usr/share/tarvel/prometheus/tarvel-rules.yml; do
  grep -qx -- "$path" <<<"$listing" || fail "package lacks $path"
done
# The guides (docs/tests.md) are documents, not programs.
if grep -v '^\./usr/share/doc/tarvel/docs/[^/]*\.\(md\|png\)$' <<<"$listing" | grep -E '(test|bench|fuzz)'; then
  fail "package holds test or benchmark files"
fi
[ "$(dpkg-deb -f "$deb" Package)" = tarvel ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "no dependency on libc6"

if ! lintian --fail-on error "$deb" >"$work_dir/lintian.log" 2>&1; then
  fail "lintian reports errors:"
  cat "$work_dir/lintian.log" >&2
fi

# python3-tarvel, where the build has the Python module: unpacked into an empty folder, it imports
# from there with the system's Python, and pytest finds its plugin without -p.
python_deb=$(ls "$work_dir"/python3-tarvel_*.deb 2>/dev/null)
if [ -n "$python_deb" ]; then
  [ "$(dpkg-deb -f "$python_deb" Package)" = python3-tarvel ] || fail "python package name"
  grep -q 'python3 (<< ' <<<"$(dpkg-deb -f "$python_deb" Depends)" || fail "python3-tarvel names no python3 version"
  if ! lintian --fail-on error "$python_deb" >"$work_dir/lintian-python.log" 2>&1; then
    fail "lintian reports errors on python3-tarvel:"
    cat "$work_dir/lintian-python.log" >&2
  fi
  unpacked=$work_dir/python-unpacked
  mkdir "$unpacked"
  dpkg -x "$python_deb" "$unpacked"
  site=$unpacked/usr/lib/python3/dist-packages
  mkdir "$work_dir/bench"
  cat >"$work_dir/bench/test_unpacked.py" <<'PY'
import tarvel

def test_the_unpacked_module_on_the_simulator(tarvel_sim):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        assert str(rep.version()) == "1.3"
        assert rep.write_config({1: "1M@75"}).config.slot(1) == tarvel.Timing("1M@75")
PY
  found=$(cd "$work_dir" && env -i PATH=/usr/bin:/bin PYTHONPATH="$site" /usr/bin/python3 -c \
    'import tarvel, tarvel._tarvel; print(tarvel._tarvel.__file__, tarvel.__version__)' 2>&1)
  [[ $found == "$site/tarvel/_tarvel."*".so $(dpkg-deb -f "$python_deb" Version)" ]] ||
    fail "the unpacked module does not import from $site: $found"
  # Found through its registration, and named as well (-p must not load it twice).
  for plugin in "" "-p tarvel.testing"; do
    # shellcheck disable=SC2086 # the option and its value are two words
    if ! (cd "$work_dir/bench" && env -i PATH=/usr/bin:/bin PYTHONPATH="$site" \
      TARVEL_SIM="$binary_dir/sim/tarvel-sim" PYTHONDONTWRITEBYTECODE=1 \
      /usr/bin/python3 -m pytest -q -p no:cacheprovider $plugin test_unpacked.py >"$work_dir/pytest.log" 2>&1); then
      fail "pytest with the unpacked plugin (${plugin:-registered, no -p}):"
      cat "$work_dir/pytest.log" >&2
    fi
  done
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: dpkg -i and dpkg -r left out" >&2
  [ "$failures" -eq 0 ] && exit 77
  exit 1
fi
if dpkg -s tarvel >/dev/null 2>&1; then
  echo "a tarvel package is installed already; the install check would replace it" >&2
  [ "$failures" -eq 0 ] && exit 77
  exit 1
fi

# dpkg refuses at once while another package tool holds its lock; wait for it.
dpkg_locked() {
  local tries
  for tries in $(seq 120); do
    if dpkg "$@" >"$work_dir/dpkg.log" 2>&1; then
      return 0
    fi
    grep -q 'lock' "$work_dir/dpkg.log" || break
    sleep 5
  done
  cat "$work_dir/dpkg.log" >&2
  return 1
}

if dpkg_locked -i "$deb"; then
  version=$(/usr/bin/tarvelctl --version 2>&1)
  [ "$version" = "tarvelctl $(dpkg-deb -f "$deb" Version)" ] || fail "installed tarvelctl --version: $version"
  man -w tarvelctl >/dev/null 2>&1 || fail "man cannot find tarvelctl(1)"
  # The unit as systemd reads it, with the installed program and man page in place.
  if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify /usr/lib/systemd/system/tarvel-exporter.service >"$work_dir/unit.log" 2>&1 ||
      fail "systemd-analyze verify tarvel-exporter.service: $(cat "$work_dir/unit.log")"
  fi
  completion=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/tarvelctl
    COMP_WORDS=(tarvelctl config ""); COMP_CWORD=2; _tarvelctl; echo "${COMPREPLY[*]}"' 2>&1)
  [[ $completion == "set default export apply "* ]] || fail "installed completion: $completion"
  dpkg_locked -r tarvel || fail "dpkg -r tarvel failed"
  [ ! -e /usr/bin/tarvelctl ] || fail "/usr/bin/tarvelctl left behind by dpkg -r"
  dpkg -s tarvel >/dev/null 2>&1 && fail "tarvel still installed after dpkg -r"
else
  fail "dpkg -i $deb failed"
fi

echo "$deb: $failures failures"
[ "$failures" -eq 0 ]
