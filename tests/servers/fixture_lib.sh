# Shared by the fixture scripts (sourced; they set $dir first): stopping what
# a "start" left in $dir/pids, picking a free loopback port, and waiting for
# a server to listen on one.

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
