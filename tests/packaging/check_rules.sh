#!/usr/bin/env bash
# The alerting rules the package ships, as Prometheus's promtool reads them: their syntax and
# expressions (check rules), and the alerts they give on series as the exporter serves them
# (test rules, tests/packaging/prometheus/tarvel-rules-test.yml).
#   check_rules.sh RULES_FILE RULES_TEST WORK_DIR
set -euo pipefail
rules=$1
rules_test=$2
work_dir=$3
if ! command -v promtool >/dev/null; then
  echo "promtool not found (Debian package prometheus; scripts/install-deps.sh installs it)" >&2
  exit 1
fi
rm -rf "$work_dir"
mkdir -p "$work_dir"
# The test names the rules file beside it.
cp "$rules" "$work_dir/tarvel-rules.yml"
cp "$rules_test" "$work_dir/tarvel-rules-test.yml"
promtool check rules "$work_dir/tarvel-rules.yml"
(cd "$work_dir" && promtool test rules tarvel-rules-test.yml)
