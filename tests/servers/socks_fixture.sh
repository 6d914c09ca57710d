#!/bin/sh
# Test fixture of the SOCKS5 tests (ctest FIXTURES_SETUP / CLEANUP):
#   socks_fixture.sh start DIR   starts Dante (danted) on a free loopback port,
#                                without authentication, allowing CONNECT
#                                from and to 127.0.0.0/8 only, and writes
#                                SOCKS=<port> and READY=1 to DIR/fixture.env
#   socks_fixture.sh stop DIR    stops it
# The Windows tests under Wine reach the same proxy on 127.0.0.1.
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/fixture_lib.sh"

fixture_command "$cmd" DIR
env=$dir/fixture.env
: > "$env"

danted=$(command -v danted || echo /usr/sbin/danted)
[ -x "$danted" ] || { echo "danted not found (Debian dante-server)" >&2; exit 1; }

port=$(free_port)
user=$(id -un)
cat > "$dir/danted.conf" <<X
logoutput: $dir/danted.log
internal: 127.0.0.1 port = $port
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.privileged: $user
user.unprivileged: $user
client pass {
  from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
  from: 127.0.0.0/8 to: 127.0.0.0/8
  command: connect
}
socks block {
  from: 0.0.0.0/0 to: 0.0.0.0/0
}
X
"$danted" -f "$dir/danted.conf" -p "$dir/danted.pid" -N 1 >"$dir/danted.out" 2>&1 </dev/null &
echo $! >> "$dir/pids"

i=0
while ! python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1).close()" 2>/dev/null; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "danted did not start:" >&2; cat "$dir/danted.out" "$dir/danted.log" >&2 2>/dev/null; exit 1; }
  sleep 0.1
done
echo "SOCKS=$port" >> "$env"
echo "READY=1" >> "$env"
