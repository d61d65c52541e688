#!/usr/bin/env bash
# Runs the credential-store tests of a test binary against a private session bus with its
# own key daemon, whose keyring lives in a temporary home removed afterwards. Without
# dbus-run-session or gnome-keyring-daemon the tests run as they are and skip themselves.
# Usage: secret-service-test.sh <test binary> [gtest filter]
set -euo pipefail
binary=$1
filter=${2:-SecretServiceStoreTest.*}
if ! command -v dbus-run-session > /dev/null || ! command -v gnome-keyring-daemon > /dev/null; then
  echo "secret-service-test: no dbus-run-session or gnome-keyring-daemon; the test skips itself"
  exec "$binary" --gtest_filter="$filter"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/run" && chmod 700 "$home/run"
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run dbus-run-session -- bash -c '
  printf "etrade-test" | gnome-keyring-daemon --unlock --components=secrets > /dev/null
  "$0" --gtest_filter="$1"
' "$binary" "$filter"
