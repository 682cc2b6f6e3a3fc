# Sourced by the window scripts that serve on loopback.
#   take_port NAME   sets $NAME to a loopback port nobody listens on, that no
#                    other test takes while this script lives
# A port the kernel hands out for port 0 and a script lets go of can go to
# the next test too, which would then talk to another test's server. So the
# ports come from 20000-29999, below the kernel's own range, each held by an
# flock on /tmp/ravolin-test-port-N.lock: the C++ tests' FreeLoopbackPort
# takes them the same way, so the two sides never hand out one port at once.
# The lock lives on the script's open descriptor (and its children's) until
# they end.
take_port() {
  local start=$(($$ % 10000)) k p fd
  for ((k = 0; k < 10000; k++)); do
    p=$((20000 + (start + k * 37) % 10000))
    exec {fd}<> "/tmp/ravolin-test-port-$p.lock" || continue
    if flock -n "$fd" && port_unbound "$p"; then
      printf -v "$1" %d "$p"
      return 0
    fi
    exec {fd}>&-
  done
  echo "FAIL: no free loopback port"
  return 1
}

port_unbound() {
  ${python:-python3} -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$1" 2> /dev/null
}
