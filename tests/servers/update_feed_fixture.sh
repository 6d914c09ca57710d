#!/bin/sh
# The update feed stand-in for tests and the demo:
#   update_feed_fixture.sh start DIR   makes test certificates in DIR/certs,
#       starts update_feed.py on a free loopback port serving DIR/feed, and
#       writes FEED=<port> to DIR/fixture.env
#   update_feed_fixture.sh stop DIR    stops it
# Clients must trust DIR/certs/root.pem (the tests add it as a trusted root).
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/fixture_lib.sh"

fixture_command "$cmd" DIR
mkdir -p "$dir/feed"
[ -f "$dir/certs/done" ] || sh "$here/make_test_certs.sh" "$dir/certs"
port=$(free_port)
python3 "$here/update_feed.py" "$port" "$dir/certs/chain.pem" "$dir/certs/leaf.key" "$dir/feed" \
  >"$dir/update_feed.out" 2>&1 </dev/null &
echo $! >> "$dir/pids"
echo "FEED=$port" > "$dir/fixture.env"
wait_port "$port"
