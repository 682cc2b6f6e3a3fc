# Sourced after xvfb_common.sh by the NTRIP end-to-end scripts: a caster
# (rtklib's str2str on loopback) and a receiver on a socat pty pair.
#   ntrip_prepare SEED     checks the tools and the route (exit 77 without
#                          one), starts Xvfb, writes $scratch/block.bin (a
#                          correction block of 1,000 bytes) and sets $port
#                          (a loopback port held for the script, take_port)
#   ntrip_pty              the pair $scratch/ptyA (the program's) and ptyB
#   ntrip_caster MOUNT     str2str serving MOUNT (country HUN) on $port, its
#                          stream the block every 100 ms until the end
#   ntrip_hold_front       before ntrip_caster: a front on $port that holds
#                          the source table while $scratch/hold exists
#                          (ntrip_hold_front.py, its log $scratch/front.log);
#                          $port becomes the caster's behind it
#   ntrip_receiver         on ptyB: a fix every 200 ms; what it reads goes to
#                          $scratch/received.bin
#   ntrip_block_reached    waits until the receiver read the whole block
source "$(dirname "${BASH_SOURCE[0]}")/loopback_port.sh"

ntrip_prepare() {
  needs str2str
  needs socat
  # The client asks for a network first: without a default route it would
  # rightly refuse to start.
  if ! awk 'NR > 1 && $2 == "00000000" { found = 1 } END { exit !found }' /proc/net/route; then
    echo "SKIP: no default route"
    exit 77
  fi
  # Made while the X server starts.
  $python - "$scratch/block.bin" "$1" <<'PY' &
import random, sys
random.seed(int(sys.argv[2]))
open(sys.argv[1], "wb").write(bytes(random.randrange(256) for _ in range(1000)))
PY
  local maker_pid=$!
  take_port port || exit 1
  xvfb_start "${2:-}"
  wait $maker_pid
}

ntrip_pty() {
  socat pty,raw,echo=0,link="$scratch/ptyA" pty,raw,echo=0,link="$scratch/ptyB" 2> /dev/null &
  socat_pid=$!
  on_exit 'kill $socat_pid 2> /dev/null'
  until_done eval '[ -e "$scratch/ptyB" ]' || true
}

ntrip_hold_front() {
  local inner
  take_port inner || exit 1
  $python "$(dirname "${BASH_SOURCE[0]}")/ntrip_hold_front.py" "$port" "$inner" "$scratch/hold" "$scratch/front.log" \
    > "$scratch/front_ready.txt" &
  front_pid=$!
  on_exit 'kill $front_pid 2> /dev/null'
  until_done test -s "$scratch/front_ready.txt" || { echo "FAIL: the caster's front did not start"; exit 1; }
  port=$inner
}

ntrip_caster() {
  mkfifo "$scratch/stream"
  $python - "$scratch/block.bin" > "$scratch/stream" <<'PY' &
import sys, time
block = open(sys.argv[1], "rb").read()
while True:
    sys.stdout.buffer.write(block)
    sys.stdout.flush()
    time.sleep(0.1)
PY
  feeder_pid=$!
  str2str -out "ntripc://user:pw@:$port/$1:Loopback;RTCM 3.2;;2;GPS;TEST;HUN;47.5;19.05;1;0;str2str;none;B;N;9600;" \
    < "$scratch/stream" > /dev/null 2>&1 &
  caster_pid=$!
  on_exit 'kill $feeder_pid $caster_pid 2> /dev/null'
}

ntrip_receiver() {
  $python - "$scratch/ptyB" "$scratch/received.bin" <<'PY' &
import os, select, sys, time
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return ("$%s*%02X\r\n" % (body, s)).encode()
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
out = open(sys.argv[2], "wb")
next_fix = 0
try:
    for k in range(20000):
        now = time.time()
        if now >= next_fix:
            next_fix = now + 0.2
            os.write(fd, nmea("GPGSV,1,1,02,05,70,040,45,12,40,120,40")
                     + nmea("GPGGA,1200%02d,4737.5000,N,01903.0000,E,1,08,0.8,120.0,M,40.0,M,," % (k % 60)))
        if select.select([fd], [], [], 0.05)[0]:
            out.write(os.read(fd, 4096))
            out.flush()
except OSError:
    pass  # the pty went away
PY
  receiver_pid=$!
  on_exit 'kill $receiver_pid 2> /dev/null'
}

# The whole block among the bytes the receiver read: grep, which reads
# lines, would not do for random bytes.
block_in_received() {
  $python - "$scratch/block.bin" "$scratch/received.bin" <<'PY'
import sys
try:
    sys.exit(0 if open(sys.argv[1], "rb").read() in open(sys.argv[2], "rb").read() else 1)
except FileNotFoundError:
    sys.exit(1)
PY
}

ntrip_block_reached() {
  until_done block_in_received && return 0
  if [ -e "$scratch/received.bin" ]; then
    echo "$(stat -c %s "$scratch/received.bin") bytes reached the receiver"
  else
    echo "nothing reached the receiver"
  fi
  return 1
}
