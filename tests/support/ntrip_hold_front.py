"""A loopback front for a caster that can hold its source table.

    ntrip_hold_front.py FRONT_PORT INNER_PORT HOLD_FILE LOG

Listens on FRONT_PORT for the caster on INNER_PORT and prints "ready" once
it listens. A request for "/" (the source table) that comes while HOLD_FILE
exists waits until the file is gone, then goes through; a client that hangs
up while held is logged "dropped". Every source-table request is logged "asked".
Any other request (a mount point's stream) goes straight through."""
import os, select, socket, sys, threading, time

front_port, inner_port = int(sys.argv[1]), int(sys.argv[2])
hold, log = sys.argv[3], sys.argv[4]
lock = threading.Lock()


def note(word):
    with lock, open(log, "a") as f:
        f.write(word + "\n")


def pipe(a, b):
    try:
        while True:
            ready = select.select([a, b], [], [], 1)[0]
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def serve(client, inner_port):
    head = b""
    while b"\r\n\r\n" not in head:
        data = client.recv(4096)
        if not data:
            client.close()
            return
        head += data
    if head.startswith(b"GET / "):
        note("asked")
        while os.path.exists(hold):
            if select.select([client], [], [], 0.05)[0] and not client.recv(1, socket.MSG_PEEK):
                note("dropped")
                client.close()
                return
    inner = socket.create_connection(("127.0.0.1", inner_port))
    inner.sendall(head)
    pipe(client, inner)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", front_port))
listener.listen(8)
print("ready", flush=True)
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c, inner_port), daemon=True).start()
