#!/bin/sh
# Test fixture of the network tests (ctest FIXTURES_SETUP / CLEANUP):
#   net_fixture.sh start DIR   makes the test certificates in DIR/certs, starts
#                              one TLS server per certificate ("openssl
#                              s_server -www") and tinyproxy with Basic
#                              authentication, all on free loopback ports, and
#                              writes their ports to DIR/fixture.env
#   net_fixture.sh stop DIR    stops the processes started by "start"
# The Windows tests under Wine reach the same servers on 127.0.0.1.
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/fixture_lib.sh"

fixture_command "$cmd" DIR
fresh_certs_and_env

tls_server() {  # name cert key [chain]
  port=$(free_port)
  chain=""
  [ $# -lt 4 ] || chain="-cert_chain $certs/$4"
  # shellcheck disable=SC2086
  openssl s_server -quiet -www -accept "127.0.0.1:$port" -cert "$certs/$2" -key "$certs/$3" $chain \
    >"$dir/s_server_$1.log" 2>&1 </dev/null &
  echo $! >> "$dir/pids"
  echo "TLS_$1=$port" >> "$env"
  wait_port "$port"
}
tls_server TRUSTED leaf.pem leaf.key inter.pem
tls_server OTHER_NAME other.crt other.key inter.pem
tls_server EXPIRED expired.crt expired.key inter.pem
tls_server SELF_SIGNED self.pem self.key
tls_server GIVEN_ROOT given_chain.pem given_leaf.key

proxy_port=$(free_port)
cat > "$dir/tinyproxy.conf" <<X
Port $proxy_port
Listen 127.0.0.1
Timeout 60
MaxClients 20
Allow 127.0.0.1
BasicAuth proxyuser proxypass
LogLevel Info
LogFile "$dir/tinyproxy.log"
X
/usr/bin/tinyproxy -d -c "$dir/tinyproxy.conf" >"$dir/tinyproxy.out" 2>&1 </dev/null &
echo $! >> "$dir/pids"
echo "PROXY=$proxy_port" >> "$env"
echo "PROXY_USER=proxyuser" >> "$env"
echo "PROXY_PASSWORD=proxypass" >> "$env"
wait_port "$proxy_port"
echo "READY=1" >> "$env"
