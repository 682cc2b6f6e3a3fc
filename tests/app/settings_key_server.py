#!/usr/bin/env python3
"""HTTPS stand-in for the static-map service of the map API key test.

  settings_key_server.py CERT KEY JPEG QUERYLOG

Prints its port as the first line of stdout. On /maps/api/staticmap the raw
query is appended to QUERYLOG (one line per request); the key "good" gets the
JPEG file, the key "short" the JPEG cut to 16999 bytes, "empty" no body, any other key a short
refusal text.
"""
import ssl
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

cert, key, jpeg_path, query_log = sys.argv[1:5]
jpeg = open(jpeg_path, "rb").read()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlsplit(self.path)
        with open(query_log, "a") as log:
            log.write(url.path + "?" + url.query + "\n")
        keys = parse_qs(url.query).get("key", [""])
        if keys[0] == "good":
            body, ctype = jpeg, "image/jpeg"
        elif keys[0] == "short":
            body, ctype = jpeg[:16999], "image/jpeg"
        elif keys[0] == "empty":
            body, ctype = b"", "text/plain"
        else:
            body, ctype = b"The provided API key is invalid.", "text/plain"
        self.send_response(200 if ctype == "image/jpeg" else 403)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
