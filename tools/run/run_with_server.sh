#!/bin/sh
# `make run`: the program beside a local quorvane-server on 127.0.0.1. The server's keys are made
# once in the build folder; the server takes free ports, and the program's SysConfig.ini gets a
# [Server] section that points at them and at the client key file. The server is stopped by its
# pid when the program ends.
set -eu
build=$1
here=$(dirname "$0")
data="$build/run-server"
server="$build/tools/server/quorvane-server"
program="$build/app/quorvane"

if [ ! -f "$data/client_keys.ini" ]; then
    mkdir -p "$data"
    chmod 700 "$data"
    "$server" --data "$data" keygen
fi

# The program's configuration folder, chosen as the program chooses it.
if [ -n "${QUORVANE_HOME:-}" ]; then
    conf="$QUORVANE_HOME"
elif [ -f "$(dirname "$program")/SysConfig.ini" ]; then
    conf=$(dirname "$program")
elif [ -n "${XDG_CONFIG_HOME:-}" ] && [ "${XDG_CONFIG_HOME#/}" != "$XDG_CONFIG_HOME" ]; then
    conf="$XDG_CONFIG_HOME/Quorvane"
else
    conf="$HOME/.config/Quorvane"
fi
mkdir -p "$conf"
ini="$conf/SysConfig.ini"
[ -f "$ini" ] || cp "$here/SysConfig.ini" "$ini"

rm -f "$data/port"
"$server" --data "$data" --port 0 --user-port 0 --reader-port 0 --port-file "$data/port" \
    --log "$data/server.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT INT TERM
i=0
while [ ! -f "$data/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
general=$(sed -n 's/^GeneralPort=//p' "$data/port")
user=$(sed -n 's/^UserPort=//p' "$data/port")
reader=$(sed -n 's/^ReaderPort=//p' "$data/port")
[ -n "$general" ] && [ -n "$user" ] && [ -n "$reader" ] || { echo "quorvane-server did not start" >&2; exit 1; }

keys=$(cd "$data" && pwd)/client_keys.ini
awk 'BEGIN { skip = 0 } /^\[/ { skip = ($0 ~ /^\[Server\]/) } !skip' "$ini" > "$ini.tmp"
printf '[Server]\nGeneralHost=127.0.0.1\nUserHost=127.0.0.1\nReaderHost=127.0.0.1\nGeneralPort=%s\nUserPort=%s\nReaderPort=%s\nKeyFile=%s\n' \
    "$general" "$user" "$reader" "$keys" >> "$ini.tmp"
mv "$ini.tmp" "$ini"

"$program"
