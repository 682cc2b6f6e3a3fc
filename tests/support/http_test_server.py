#!/usr/bin/env python3
"""Loopback HTTP(S) server for the client tests.

Prints the port it listens on as the first line of stdout, then serves until
it is terminated. Paths:
  /echo...          the request: method, path, the client's port, headers, body
                    (hex) and, for a multipart body, the parsed parts
  /text/<words>     the words as a plain body
  /gzip, /deflate   a known text, compressed when the client asks for it
  /status/<code>    that status with a small HTML body
  /empty            200 without a body
  /slow             answers after 5 seconds
  /short            promises 1000 bytes, sends 10 and closes
  /bytes/<n>        n bytes of a repeating pattern
  /redirect?to=URL  302 to URL
  /count?path=P     how many requests for P arrived so far
  /gate?key=K       answers "released" once /open?key=K was requested
  /serve/<dir>?request=R...
                    the file tests/data/<dir>/<r>.xml or .json (r: R in small
                    letters; "empty" or a missing file: an empty 200 or 404)
  /queries?path=P   the query texts of the requests for P so far, a line each
  /maps/api/staticmap?key=K
                    a map image of 17000 bytes for K "good", 16999 for
                    "short", otherwise a refusal text
  /en/api/get_gm_version
                    a tile version text
  /files/<rel>      the file <rel> under the folder named by the environment
                    variable RAVOLIN_TEST_FILES (404 when missing)
  /endless          200 without a length, a body that never ends
  /drip             promises 1000 bytes and sends one a second
  /slowread?rate=N  takes the request body at N bytes a second through a
                    small receive buffer, then answers "got <bytes>"
  /bomb/<mb>        gzip of <mb> MB of zeros, sent compressed to any client
  /lying/<n>/<m>    declares a length of n bytes and sends m
  /hangup           takes the request and closes without an answer
  /hangup?interim=1 the same after an interim "100 Continue"
  /interim          "100 Continue", then the answer "answered"
"""
import os
import argparse
import gzip
import socket
import ssl
import sys
import threading
import time
import zlib
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

COMPRESSIBLE = ("field data " * 400).encode()
PATTERN = bytes(range(256)) * 4096

BOMBS = {}
BOMBS_LOCK = threading.Lock()


def bomb(mb):
    with BOMBS_LOCK:
        if mb not in BOMBS:
            BOMBS[mb] = gzip.compress(bytes(1 << 20) * mb, compresslevel=9)
        return BOMBS[mb]


DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
counts = {}
queries = {}
counts_lock = threading.Lock()
gates = {}
gates_lock = threading.Lock()


def gate(key):
    with gates_lock:
        return gates.setdefault(key, threading.Event())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, body, ctype="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def handle_any(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        with counts_lock:
            counts[url.path] = counts.get(url.path, 0) + 1
            queries.setdefault(url.path, []).append(url.query)
        path = url.path
        if path == "/slowread":
            # A slow link: the body is taken in small pieces at the rate,
            # through a small buffer as a slow link's far end has.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8192)
            rate = int(query["rate"][0])
            left = int(self.headers.get("Content-Length") or 0)
            got = 0
            start = time.monotonic()
            while left > 0:
                piece = self.rfile.read(min(left, 4096))
                if not piece:
                    break
                got += len(piece)
                left -= len(piece)
                delay = start + got / rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            return self.send(200, b"got %d" % got)
        body = self.read_body()
        if path in ("/hangup", "/interim"):
            if path == "/interim" or query.get("interim"):
                self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                self.wfile.flush()
            if path == "/interim":
                return self.send(200, b"answered")
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if path.startswith("/echo"):
            lines = ["method " + self.command, "path " + self.path, "peer %d" % self.client_address[1]]
            for name, value in self.headers.items():
                lines.append("header %s: %s" % (name, value))
            lines.append("body " + body.hex())
            ctype = self.headers.get("Content-Type", "")
            if ctype.startswith("multipart/form-data"):
                msg = BytesParser(policy=HTTP).parsebytes(
                    b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
                for part in msg.iter_parts():
                    lines.append("part %s %s %s %s" % (
                        part.get_param("name", header="content-disposition"),
                        part.get_filename(), part.get_content_type(),
                        part.get_payload(decode=True).hex()))
            self.send(200, ("\n".join(lines) + "\n").encode())
        elif path.startswith("/text/"):
            self.send(200, path[len("/text/"):].encode())
        elif path in ("/gzip", "/deflate"):
            accepted = self.headers.get("Accept-Encoding", "")
            if path == "/gzip" and "gzip" in accepted:
                self.send(200, gzip.compress(COMPRESSIBLE), extra=[("Content-Encoding", "gzip")])
            elif path == "/deflate" and "deflate" in accepted:
                self.send(200, zlib.compress(COMPRESSIBLE), extra=[("Content-Encoding", "deflate")])
            else:
                self.send(200, COMPRESSIBLE)
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.send(code, b"<html><body>Error %d</body></html>" % code, "text/html")
        elif path == "/empty":
            self.send(200, b"")
        elif path == "/slow":
            time.sleep(5)
            self.send(200, b"late")
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path.startswith("/bytes/"):
            total = int(path[len("/bytes/"):])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(total))
            self.end_headers()
            view = memoryview(PATTERN)
            left = total
            while left > 0:
                n = min(left, len(PATTERN))
                self.wfile.write(view[:n])
                left -= n
        elif path == "/redirect":
            self.send(302, b"moved", extra=[("Location", query["to"][0])])
        elif path == "/count":
            with counts_lock:
                n = counts.get(query["path"][0], 0)
            self.send(200, str(n).encode())
        elif path == "/queries":
            with counts_lock:
                listed = list(queries.get(query["path"][0], []))
            self.send(200, "".join(q + "\n" for q in listed).encode())
        elif path.startswith("/serve/"):
            folder = os.path.normpath(os.path.join(DATA, path[len("/serve/"):]))
            wanted = {k.lower(): v[0] for k, v in query.items()}.get("request", "").lower()
            body = None
            for ext in (".xml", ".json"):
                name = os.path.join(folder, wanted + ext)
                if folder.startswith(os.path.normpath(DATA)) and wanted.isalpha() and os.path.isfile(name):
                    with open(name, "rb") as f:
                        body = f.read()
            if body is None:
                self.send(404, b"<html>Not found</html>", "text/html")
            else:
                self.send(200, body, "text/xml")
        elif path == "/maps/api/staticmap":
            key = query.get("key", [""])[0]
            if key in ("good", "short"):
                self.send(200, PATTERN[:17000 if key == "good" else 16999], "image/jpeg")
            else:
                self.send(403, b"The provided API key is invalid.")
        elif path == "/en/api/get_gm_version":
            self.send(200, b"987")
        elif path.startswith("/files/") and os.environ.get("RAVOLIN_TEST_FILES"):
            # Files of a tree the test made, never outside it.
            root = os.path.realpath(os.environ["RAVOLIN_TEST_FILES"])
            name = os.path.realpath(os.path.join(root, path[len("/files/"):]))
            if name.startswith(root + os.sep) and os.path.isfile(name):
                with open(name, "rb") as f:
                    self.send(200, f.read(), "application/octet-stream")
            else:
                self.send(404, b"<html>Not found</html>", "text/html")
        elif path in ("/endless", "/drip") or path.startswith(("/bomb/", "/lying/")):
            self.hostile(path)
        elif path == "/open":
            gate(query["key"][0]).set()
            self.send(200, b"opened")
        elif path == "/gate":
            released = gate(query["key"][0]).wait(8)
            self.send(200, b"released" if released else b"timeout")
        else:
            self.send(404, b"<html>Not found</html>", "text/html")

    def hostile(self, path):
        """Answers meant to be cut short; the client hanging up ends them."""
        self.close_connection = True
        try:
            if path == "/endless":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.end_headers()
                while True:
                    self.wfile.write(PATTERN[:65536])
            elif path == "/drip":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            elif path.startswith("/bomb/"):
                body = bomb(int(path[len("/bomb/"):]))
                self.send(200, body, "application/vnd.google-earth.kml+xml",
                          extra=[("Content-Encoding", "gzip")])
            else:
                declared, sent = (int(v) for v in path[len("/lying/"):].split("/"))
                self.send_response(200)
                self.send_header("Content-Length", str(declared))
                self.end_headers()
                left = sent
                while left > 0:
                    n = min(left, 65536)
                    self.wfile.write(PATTERN[:n])
                    left -= n
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any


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
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
