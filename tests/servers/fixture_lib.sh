# Shared by the fixture scripts (sourced; they set $dir first): the start and
# stop commands, the test certificates, picking a free loopback port, and
# waiting for a server to listen on one.

stop() {
  if [ -f "$dir/pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done < "$dir/pids"
    rm -f "$dir/pids"
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_port() {
  i=0
  while ! python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$1),1).close()" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "port $1 did not open" >&2; exit 1; }
    sleep 0.1
  done
}

# The command of a fixture script: "stop" stops what a "start" left and ends
# the script; "start" stops any earlier start and leaves $dir empty of pids,
# ready for the servers to come. `usage` is the arguments' description.
fixture_command() {  # cmd usage
  case "$1" in
    stop) stop; exit 0 ;;
    start) ;;
    *) echo "usage: $0 start|stop $2" >&2; exit 2 ;;
  esac
  stop
  mkdir -p "$dir"
  : > "$dir/pids"
}

# New test certificates in $dir/certs ($certs), and an empty $dir/fixture.env
# ($env) for the servers' ports.
fresh_certs_and_env() {
  rm -rf "$dir/certs"
  sh "$here/make_test_certs.sh" "$dir/certs"
  certs=$dir/certs
  env=$dir/fixture.env
  : > "$env"
}
