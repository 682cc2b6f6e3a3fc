#!/usr/bin/env python3
"""A stand-in online-drive relay on the loopback address for the tests.

Prints the port as the first line of stdout, then serves until terminated.
Drive paths live under /hu/api/: dropbox, one_drive, google_drive. Without a
scripted answer the relay behaves as a drive holding the files put by the
tests: listings, downloads as the JSON header followed by the bytes, code
exchanges and chunked uploads reassembled per session.

Every request is recorded with its query pairs in order, whether each value
is percent-encoded exactly as a URI query component, and for a POST the
"data" part of the multipart body (as the email parser reads it).

Control paths (tests only):
  POST /control/replies  {"path": "dropbox", "bodies": [text, ...]}: answers
                         in turn (latin-1 text, sent as its bytes)
  POST /control/file     {"id", "size"}: a file of size pattern bytes, or
                         {"id", "base64"}: a file of those bytes
  POST /control/items    {"path", "items": [[...], ...]}: the listing
  GET  /control/requests every request so far, one line each: method, drive,
                         keys in order, 1 when exactly encoded, size of the
                         "data" part or "-", the raw query
  GET  /control/uploads  one line per file: name, size, sha256, chunk sizes
  POST /control/keep     {"on": true}: from then on a finished upload becomes
                         a file of the drive, listed in its folder ("/" and ""
                         both the root) under the id it was answered with
  POST /control/stall    {"action": "get", "half": false}: the next drive request
                         with that action is recorded and then answered with
                         nothing, or with half a body when "half" is true (the
                         headers name its whole length); the connection stays
                         open until the client lets go
  POST /control/release  {"action": "list", "body": text}: a request held by
                         a stall of that action, if its client still waits,
                         is answered with that body; answers "answered" or
                         "gone" (the client had let go)
  POST /control/excess   {"text": ..., "apart": false}: the next drive answer is
                         followed on its connection by these bytes, in the
                         body's own write or (apart) in a write of their own
                         that reaches the client together with the answer
  GET  /control/peers    the client port of every drive request, one a line
"""
import argparse
import base64
import hashlib
import json
import select
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, urlsplit

from form_reading import FormPart, read_request_headers_alone

LOCK = threading.RLock()
STATE = {"replies": {}, "files": {}, "items": {}, "requests": [], "uploads": {}, "sessions": {}, "keep": False,
         "stall": {}, "held": {}, "excess": None, "peers": []}
UPLOAD_FOLDER = {"dropbox": "path", "one_drive": "parent", "google_drive": "parents"}


def folder_key(folder):
    return "" if STATE["keep"] and folder == "/" else folder
DRIVES = {
    "dropbox": {"token": "accessToken", "session": "sessionId", "done": "pathLower", "sparam": "session_id"},
    "one_drive": {"token": "refreshToken", "session": "uploadUrl", "done": "id", "sparam": "upload_url"},
    "google_drive": {"token": "credential", "session": "resumeURI", "done": "id", "sparam": "resume_uri"},
}


def pattern(size):
    # (i * 7 + 3) % 251 repeats every 251 bytes: one period, repeated.
    period = bytes((i * 7 + 3) % 251 for i in range(251))
    return (period * (size // 251 + 1))[:size]


def exact_encoding(raw_query):
    """True when every value is encoded as a URI query component."""
    for piece in raw_query.split("&"):
        key, _, value = piece.partition("=")
        decoded = bytes(int(value[i + 1:i + 3], 16) if value[i] == "%" else ord(value[i])
                        for i in _positions(value))
        if quote(decoded, safe="-._~") != value:
            return False
    return True


def _positions(value):
    i = 0
    while i < len(value):
        yield i
        i += 3 if value[i] == "%" else 1


# The first part named "data" with the file name and type both clients send.
DATA_PART = FormPart(lambda part: part.get_param("name", header="content-disposition") == "data"
                     and part.get_filename() == "data"
                     and part.get_content_type() == "application/octet-stream")
read_request_headers_alone()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # As a real web server does: a reply's header and body records go out at
    # once instead of the body waiting on the client's delayed ACK (40 ms on
    # every request, a pack's one listing included).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send(self, code, body, ctype="application/json"):
        if isinstance(body, str):
            body = body.encode("latin-1")
        excess = getattr(self, "excess", None)
        self.excess = None
        if excess and excess["apart"]:
            # Held back until both writes are done: the client finds the
            # extra bytes waiting as soon as it has the answer.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not excess:
            return self.wfile.write(body)
        extra = excess["text"].encode("latin-1")
        if excess["apart"]:
            self.wfile.write(body)
            self.wfile.write(extra)
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 0)
        else:
            self.wfile.write(body + extra)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def form_data(self, raw):
        head = ("Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")).encode()
        return DATA_PART(head, raw)

    def control(self, path, raw):
        with LOCK:
            if path == "/control/requests":
                return self.send(200, "".join(
                    "%s %s %s %d %s %s\n" % (r["method"], r["drive"], ",".join(r["keys"]), r["encoded"],
                                             "-" if r["data"] is None else r["data"], r["query"])
                    for r in STATE["requests"]), "text/plain")
            if path == "/control/peers":
                return self.send(200, "".join("%d\n" % p for p in STATE["peers"]), "text/plain")
            if path == "/control/uploads":
                return self.send(200, "".join(
                    "%s %d %s %s\n" % (n, u["size"], u["sha256"], ",".join(map(str, u["chunks"])))
                    for n, u in STATE["uploads"].items()), "text/plain")
            order = json.loads(raw.decode() or "{}")
            if path == "/control/replies":
                STATE["replies"].setdefault(order["path"], []).extend(order["bodies"])
            elif path == "/control/file":
                STATE["files"][order["id"]] = (base64.b64decode(order["base64"]) if "base64" in order
                                               else pattern(order["size"]))
            elif path == "/control/items":
                STATE["items"][order["path"]] = order["items"]
            elif path == "/control/keep":
                STATE["keep"] = bool(order.get("on"))
            elif path == "/control/excess":
                STATE["excess"] = {"text": order["text"], "apart": bool(order.get("apart"))}
            elif path == "/control/stall":
                STATE["stall"][order["action"]] = bool(order.get("half"))
            elif path == "/control/release":
                waiting = STATE["held"].get(order["action"])
                if waiting is None:
                    return self.send(200, "gone", "text/plain")
                waiting["body"] = order.get("body", "")
                waiting["event"].set()
                done = waiting["done"]
        if path == "/control/release":
            done.wait()
            return self.send(200, "answered" if done.answered else "gone", "text/plain")
        self.send(200, "{}")

    def handle_drive(self, method):
        url = urlsplit(self.path)
        drive = url.path[len("/hu/api/"):]
        if drive not in DRIVES:
            return self.send(404, "<html>no</html>", "text/html")
        raw = self.read_body() if method == "POST" else b""
        pairs = parse_qsl(url.query, keep_blank_values=True)
        data = self.form_data(raw) if method == "POST" else None
        with LOCK:
            STATE["requests"].append({
                "drive": drive, "method": method, "query": url.query,
                "keys": [k for k, _ in pairs], "values": dict(pairs),
                "encoded": exact_encoding(url.query),
                "data": None if data is None else len(data),
            })
            STATE["peers"].append(self.client_address[1])
            self.excess, STATE["excess"] = STATE["excess"], None
            action = dict(pairs).get("action", "list")
            half = STATE["stall"].pop(action, None)
            if half is None:
                scripted = STATE["replies"].get(drive)
                if scripted:
                    return self.send(200, scripted.pop(0))
                return self.serve(drive, dict(pairs), data)
        # Outside the lock: the other requests go on being answered.
        self.stall(half, action)

    def stall(self, half, action):
        if half:
            body = json.dumps({"success": "true"}).encode() + pattern(4096)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
        waiting = {"event": threading.Event(), "done": threading.Event()}
        waiting["done"].answered = False
        with LOCK:
            STATE["held"][action] = waiting
        # The client sends nothing more: once its socket reads at all it has
        # let go; until then a release may answer it.
        gone = False
        while not gone and not waiting["event"].is_set():
            try:
                ready, _, _ = select.select([self.connection], [], [], 0.05)
            except (OSError, ValueError):
                ready = True
            gone = bool(ready)
        with LOCK:
            if STATE["held"].get(action) is waiting:
                del STATE["held"][action]
        if not gone and not half:
            try:
                self.send(200, waiting["body"])
                waiting["done"].answered = True
            except OSError:
                pass
        waiting["done"].set()
        self.close_connection = True

    def serve(self, drive, q, data):
        keys = DRIVES[drive]
        action = q.get("action", "list")
        if action == "token":
            return self.send(200, json.dumps({"success": "true", "refreshToken": "R-" + q.get("code", "")}))
        if action == "list":
            folder = q.get("path", q.get("parent", q.get("parents", "")))
            return self.send(200, json.dumps({"success": "true",
                                              "content": STATE["items"].get(folder_key(folder), [])}))
        if action == "get":
            body = json.dumps({"success": "true"}).encode() + STATE["files"].get(q.get("id"), b"")
            return self.send(200, body, "application/octet-stream")
        if data is None:
            return self.send(400, "<html>bad form</html>", "text/html")
        session = q.get(keys["sparam"], "")
        if not session:
            session = "S%d" % (len(STATE["sessions"]) + 1)
            # Size and running hash: rehashing the whole file per chunk is
            # quadratic and swamps the upload benchmark.
            STATE["sessions"][session] = {"size": 0, "sha": hashlib.sha256(), "bytes": bytearray()}
        held = STATE["sessions"].get(session)
        if held is None or int(q.get("progress", "-1")) != held["size"]:
            return self.send(200, json.dumps({"success": "false", "errorMsg": "progress"}))
        held["size"] += len(data)
        held["sha"].update(data)
        if STATE["keep"]:
            held["bytes"] += data
        up = STATE["uploads"].setdefault(q["name"], {"chunks": []})
        up["chunks"].append(len(data))
        up["size"] = held["size"]
        up["sha256"] = held["sha"].hexdigest()
        reply = {"success": "true", keys["session"]: session}
        if held["size"] >= int(q.get("size", "0")):
            reply[keys["done"]] = "/done/" + q["name"]
            if STATE["keep"]:
                self.keep(drive, q, bytes(held["bytes"]), reply[keys["done"]])
        return self.send(200, json.dumps(reply))

    def keep(self, drive, q, data, file_id):
        folder = folder_key(q.get(UPLOAD_FOLDER[drive], ""))
        STATE["files"][file_id] = data
        items = [i for i in STATE["items"].get(folder, []) if i[4] != q["name"]]
        items.append([file_id, "file", "2024-01-02 03:04:05Z", str(len(data)), q["name"]])
        STATE["items"][folder] = items

    def do_GET(self):
        if self.path.startswith("/control/"):
            return self.control(urlsplit(self.path).path, b"")
        self.handle_drive("GET")

    def do_POST(self):
        if self.path.startswith("/control/"):
            raw = self.read_body()
            data = self.form_data(raw)
            return self.control(urlsplit(self.path).path, raw if data is None else data)
        self.handle_drive("POST")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
