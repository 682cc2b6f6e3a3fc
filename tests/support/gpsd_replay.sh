# Sourced after xvfb_common.sh: gpsd on a loopback port held for the script
# (take_port) replaying an NMEA log through gpsfake, for the program's
# location-service source.
source "$(dirname "${BASH_SOURCE[0]}")/loopback_port.sh"

# gpsd_replay LOG: starts it (killed at exit), waits until it listens, and
# exports GPSD_HOST and GPSD_PORT for the program; $port is its port.
gpsd_replay() {
  take_port port || exit 1
  # gpsd's control socket goes in the scratch folder: a killed gpsd leaves it
  # behind, and a later gpsfake of the same process number would take it for
  # its own daemon's and never hand the log over.
  TMPDIR="$scratch" setsid gpsfake -q -c 0.05 -P "$port" "$1" > /dev/null 2>&1 &
  gpsfake_pid=$!
  disown "$gpsfake_pid"
  on_exit 'kill -KILL -- -$gpsfake_pid 2> /dev/null'
  listens() { $python -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$port" 2> /dev/null; }
  until_done listens || { echo "FAIL: gpsd did not start"; exit 1; }
  export GPSD_HOST=127.0.0.1 GPSD_PORT=$port
}
