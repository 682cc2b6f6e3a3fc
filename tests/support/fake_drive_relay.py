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
import email.parser
import hashlib
import http.client
import json
import re
import select
import socket
import ssl
import sys
import threading
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, urlsplit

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


UNSURE = object()
# A header line the email parser takes as a field of its own.
FIELD_LINE = re.compile(rb"[\x21-\x39\x3b-\x7e]+:")
DECODED = ("quoted-printable", "base64", "x-uuencode", "uuencode", "uue", "x-uue")
# The Content-Type line both clients send; its boundary is all the parser
# would take from it.
PLAIN_FORM = re.compile(rb"Content-Type: multipart/form-data; boundary=([0-9A-Za-z_.-]{1,70})\r\n\r\n")
# Field blocks already judged, by their bytes: every chunk of an upload
# sends the same.
FIELDS_SEEN = {}


def _is_data_part(part):
    return (part.get_param("name", header="content-disposition") == "data"
            and part.get_filename() == "data"
            and part.get_content_type() == "application/octet-stream")


def parsed_data_part(head, raw):
    """The "data" part as the email parser finds it: line by line."""
    message = BytesParser(policy=HTTP).parsebytes(head + raw)
    if message.is_multipart():
        for part in message.iter_parts():
            if _is_data_part(part):
                return part.get_payload(decode=True)
    return None


def form_boundary(head):
    """The boundary of a form as the email parser reads it from the
    Content-Type line, or None; the usual plain shape without the parser."""
    plain = PLAIN_FORM.fullmatch(head)
    if plain:
        return plain.group(1)
    outer = BytesParser(policy=HTTP).parsebytes(head, headersonly=True)
    if outer.defects or outer.get_content_maintype() != "multipart":
        return None
    boundary = outer.get_boundary()
    if not boundary or not boundary.isascii() or "\r" in boundary or "\n" in boundary:
        return None
    return boundary.encode("ascii")


def plain_data_fields(fields):
    """True when a part's field lines end where the email parser ends them
    and name the "data" part with its bytes as they are."""
    known = FIELDS_SEEN.get(fields)
    if known is not None:
        return known
    lines = fields.split(b"\r\n") if fields else []
    bare = fields.replace(b"\r\n", b"")
    judged = (b"\r" not in bare and b"\n" not in bare and bool(lines)
              and all(FIELD_LINE.match(line) for line in lines))
    if judged:
        part = BytesParser(policy=HTTP).parsebytes(fields + b"\r\n\r\n", headersonly=True)
        judged = (not part.defects and _is_data_part(part)
                  and str(part.get("content-transfer-encoding", "")).lower() not in DECODED)
    if len(FIELDS_SEEN) > 64:
        FIELDS_SEEN.clear()
    FIELDS_SEEN[fields] = judged
    return judged


def first_data_part(head, raw):
    """The "data" part when it opens a plain form, found with one search
    over the body; UNSURE for any other shape, which the email parser reads.

    The email parser reads a chunk line by line and costs the upload
    benchmarks far more than either client does."""
    boundary = form_boundary(head)
    if boundary is None:
        return UNSURE
    sep = b"--" + boundary
    if not raw.startswith(sep + b"\r\n"):
        return UNSURE
    start = len(sep) + 2
    fields_end = raw.find(b"\r\n\r\n", start - 2)
    if fields_end < 0 or not plain_data_fields(raw[start:fields_end]):
        return UNSURE
    body = fields_end + 4
    end = raw.find(sep, body)
    # The first occurrence of the delimiter must be one the line reader
    # would take: after a CRLF, then "--" or a line end.
    if end < body + 2 or raw[end - 2:end] != b"\r\n":
        return UNSURE
    after = raw[end + len(sep):end + len(sep) + 4]
    if not (after.startswith(b"\r\n") or after == b"--\r\n" or after == b"--"):
        return UNSURE
    return raw[body:end - 2]


def request_headers(fp, _class=http.client.HTTPMessage):
    """A request's header lines as http.client reads them, parsed as
    headers alone: read as a whole message, a form's header compiles a
    pattern for its boundary, new on every request."""
    lines = http.client._read_headers(fp)
    return email.parser.Parser(_class=_class).parsestr(b"".join(lines).decode("iso-8859-1"), headersonly=True)


if hasattr(http.client, "_read_headers"):
    http.client.parse_headers = request_headers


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
        found = first_data_part(head, raw)
        return parsed_data_part(head, raw) if found is UNSURE else found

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
