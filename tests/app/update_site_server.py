#!/usr/bin/env python3
"""Loopback HTTPS site of the software-update tests.

Prints the port as the first line of stdout, then serves the files of --root
until it is terminated. Prefixes change the answer for every file:
  /short/...  promises the whole file, sends half of it and closes
  /html/...   a small HTML page with status 200, whatever was asked
  /drip/...   promises the whole file and sends 1000 bytes of it every 50 ms
  /hold/...   notes "asked <query>" in hold.log under --root, then sends the
              file 20 bytes every 200 ms until a file "release" is there, then
              the rest ("answered"), or notes "dropped" when the client left
  anything else: the file under --root, or 404
A POST to a path stores the "data" part of its form as <path>.posted.<n>
(n counting from 1) under --root and answers with the file at <path>, or 404.
"""
import argparse
import os
import ssl
import sys
import time
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def note(self, line):
        with open(os.path.join(self.root, "hold.log"), "a") as f:
            f.write(line + "\n")

    def send(self, code, body, length=None, ctype="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = unquote(urlsplit(self.path).path)
        if path.startswith("/html/"):
            self.send(200, b"<html><body>Moved to our new shop</body></html>", ctype="text/html")
            return
        short = path.startswith("/short/")
        drip = path.startswith("/drip/")
        hold = path.startswith("/hold/")
        if hold:
            self.note("asked " + urlsplit(self.path).query)
        if short or drip or hold:
            path = path[path.index("/", 1):]
        local = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not local.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(local):
            self.send(404, b"not found", ctype="text/plain")
            return
        with open(local, "rb") as f:
            body = f.read()
        if short:
            self.send(200, body[: len(body) // 2], length=len(body))
            self.close_connection = True
        elif hold:
            # 100 bytes a second, above the client's stall limit, until a
            # file "release" appears under --root.
            self.send(200, b"", length=len(body))
            try:
                at = 0
                while at < len(body) - 20 and not os.path.exists(os.path.join(self.root, "release")):
                    self.wfile.write(body[at:at + 20])
                    self.wfile.flush()
                    at += 20
                    time.sleep(0.2)
                self.wfile.write(body[at:])
                self.wfile.flush()
                self.note("answered")
            except OSError:
                self.note("dropped")  # the client hung up
            self.close_connection = True
        elif drip:
            self.send(200, b"", length=len(body))
            try:
                for at in range(0, len(body), 1000):
                    self.wfile.write(body[at:at + 1000])
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass  # the client hung up
            self.close_connection = True
        else:
            self.send(200, body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path = unquote(urlsplit(self.path).path)
        local = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not local.startswith(os.path.realpath(self.root) + os.sep):
            self.send(404, b"not found", ctype="text/plain")
            return
        ctype = self.headers.get("Content-Type", "")
        data = body
        if ctype.startswith("multipart/form-data"):
            msg = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            for part in msg.iter_parts():
                if part.get_param("name", header="content-disposition") == "data":
                    data = part.get_payload(decode=True)
        os.makedirs(os.path.dirname(local), exist_ok=True)
        n = 1
        while os.path.exists("%s.posted.%d" % (local, n)):
            n += 1
        with open("%s.posted.%d.tmp" % (local, n), "wb") as f:
            f.write(data)
        os.rename("%s.posted.%d.tmp" % (local, n), "%s.posted.%d" % (local, n))
        if os.path.isfile(local):
            with open(local, "rb") as f:
                self.send(200, f.read())
        else:
            self.send(404, b"not found", ctype="text/plain")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    Handler.root = args.root
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
