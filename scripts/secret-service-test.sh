#!/usr/bin/env bash
# Runs the credential-store tests of a test binary against a private session bus with its
# own key daemon, whose keyring lives in a temporary home removed afterwards and is unlocked
# with a throw-away password. The tests are told that the service must answer, so a store
# that cannot be reached fails them instead of skipping them; without dbus-run-session or
# gnome-keyring-daemon (scripts/install-deps.sh installs both) this script fails at once.
# The binary runs through scripts/gtest-run.sh, so that a case ending the process fails too.
# Usage: secret-service-test.sh <test binary> [gtest filter]
set -euo pipefail
binary=$1
filter=${2:-SecretServiceStoreTest.*}
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" > /dev/null; then
    echo "secret-service-test: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done
runner=$(cd "$(dirname "$0")" && pwd)/gtest-run.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/config" "$home/run" && chmod 700 "$home/run"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
  ETRADE_SECRET_SERVICE_REQUIRED=1 dbus-run-session -- bash -c '
  # The daemon answers once it has unlocked (and so made) the login keyring; its output (the
  # variables a desktop session would take) is not needed on a bus of our own.
  printf "%s" "throw-away-$$-$RANDOM" | gnome-keyring-daemon --unlock --components=secrets > /dev/null
  bash "$2" - "$0" --gtest_filter="$1"
' "$binary" "$filter" "$runner"
