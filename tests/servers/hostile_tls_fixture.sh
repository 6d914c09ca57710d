#!/bin/sh
# Test fixture of the TLS hardening tests (ctest FIXTURES_SETUP / CLEANUP):
#   hostile_tls_fixture.sh start DIR   makes the test certificates in
#                                      DIR/certs and starts "openssl s_server
#                                      -www" servers on free loopback ports:
#                                        TLS_PLAIN       the trusted leaf chain
#                                        TLS_ASKS_CERT   asks for a client
#                                                        certificate, goes on
#                                                        without one
#                                        TLS_NEEDS_CERT  refuses a client
#                                                        without a certificate
#                                      and writes their ports to DIR/fixture.env
#   hostile_tls_fixture.sh stop DIR    stops what "start" started
# The Windows tests under Wine reach the same servers on 127.0.0.1.
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/fixture_lib.sh"

fixture_command "$cmd" DIR
fresh_certs_and_env

tls_server() {  # name extra-options...
  name=$1
  shift
  port=$(free_port)
  # shellcheck disable=SC2068
  openssl s_server -quiet -www -tls1_2 -accept "127.0.0.1:$port" -cert "$certs/leaf.pem" -key "$certs/leaf.key" \
    -cert_chain "$certs/inter.pem" $@ >"$dir/s_server_$name.log" 2>&1 </dev/null &
  echo $! >> "$dir/pids"
  echo "TLS_$name=$port" >> "$env"
  wait_port "$port"
}
tls_server PLAIN
tls_server ASKS_CERT -verify 1 -CAfile "$certs/root.pem"
tls_server NEEDS_CERT -Verify 1 -CAfile "$certs/root.pem"
echo "READY=1" >> "$env"
