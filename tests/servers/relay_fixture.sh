#!/bin/sh
# Test fixture of the bootstrap DNS and upload transport tests, run after the
# network fixture (whose certificates it uses):
#   relay_fixture.sh start NETDIR DIR   starts two relay stand-ins on free
#       loopback ports (one answering from DIR/answers.json, one answering
#       404 to everything) and writes RELAY_OK, RELAY_404 to DIR/relay.env
#   relay_fixture.sh stop NETDIR DIR    stops them
set -eu
cmd=$1
net=$2
dir=$3
here=$(cd "$(dirname "$0")" && pwd)

. "$here/fixture_lib.sh"

fixture_command "$cmd" "NETDIR DIR"
cat > "$dir/answers.json" <<'X'
{"logs.invalid": ["127.0.0.1"], "two words&more.invalid": ["127.0.0.2", "127.0.0.3"]}
X
env=$dir/relay.env
: > "$env"
relay() {  # name status
  port=$(free_port)
  : > "$dir/requests_$1.log"
  python3 "$here/relay_stand_in.py" "$port" "$net/certs/chain.pem" "$net/certs/leaf.key" "$dir/answers.json" \
    "$dir/requests_$1.log" "$2" >"$dir/relay_$1.out" 2>&1 </dev/null &
  echo $! >> "$dir/pids"
  echo "RELAY_$1=$port" >> "$env"
  wait_port "$port"
}
relay OK 200
relay 404 404
echo "READY=1" >> "$env"
