#!/usr/bin/env python3
"""A fake wood-stock service for the stock tests, on 127.0.0.1 (TLS with
--cert/--key). Prints its port, then serves:

  GET  /en/api/get_utc_time          the cloud's time request (online test)
  GET  /hu/api/login?username=&password=
  POST /hu/api/get_species, get_products, get_stock_places, get_partners,
       get_job_sheets, record_stock_movement   (JSON in the form part "data")
  POST /control/reply/<action>       queues the raw reply of the next call
  POST /control/hold/<action>        body n: the call after the next n of the
                                     action (login included) waits for
                                     /control/release, given a trickle of
                                     blanks, then is cut without an answer
                                     or a log line
  GET  /control/held ("1" while a call waits, "gone" once a held caller
                       hung up, until the next hold), /control/release
  GET  /control/log                  what was received, as JSON

Every body goes through the email parser and json.loads; an upload body is
also rebuilt in the service's layout and compared byte for byte."""
import argparse
import json
import socket
import ssl
import sys
import threading
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

USER = "anna"
PASSWORD = "5F4DCC3B&5AA#765D"
LOCK = threading.Lock()
REPLIES = {}
LOG = []
HOLDS = {}  # action -> calls to let through before the held one
HELD = threading.Event()
RELEASE = threading.Event()
GONE = threading.Event()

HEADER_KEYS = ["GUID", "HIVATKOZOTT_GUID", "KESZLETMOZGAS_KOD", "KESZLETEZESI_HELY_KOD",
               "KESZLETEZESI_HELY_NEV", "EV", "MUVELETI_LAP_AZONOSITO", "CEL_KESZLETEZESI_HELY_KOD",
               "CEL_KESZLETEZESI_HELY_NEV", "PARTNER_ID", "PARTNER_NEV", "PARTNER_ORSZAG", "PARTNER_IRSZ",
               "PARTNER_TELEPULES", "PARTNER_UTCA", "RENDSZAM", "SZALLITOLEVEL_AZONOSITO", "EKAER_SZAM",
               "DATUM", "IDO"]
ITEM_KEYS = ["GUID", "KESZLETMOZGAS_FEJ_GUID", "HIVATKOZOTT_GUID", "FAFAJTA_ID", "FATERMEKFAJTA_ID", "MENNYISEG"]


def js(text):
    out = ['"']
    for c in text:
        if c in '"/\\':
            out.append("\\" + c)
        elif c in "\b\t\n\f\r":
            out.append({"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}[c])
        elif ord(c) >= 32:
            out.append(c)
    out.append('"')
    return "".join(out)


def members(obj, keys):
    return ", ".join('"%s": %s' % (k, js(obj[k])) for k in keys)


def layout(body):
    """The upload body as the service expects it, from its parsed members."""
    return ('{"username":%s,"password":%s,"stockMovement":{%s},"stockMovementItems":[%s]}'
            % (js(body["username"]), js(body["password"]), members(body["stockMovement"], HEADER_KEYS),
               ",".join("{%s}" % members(i, ITEM_KEYS) for i in body["stockMovementItems"])))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, body, ctype="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def reply_for(self, action, default):
        with LOCK:
            queue = REPLIES.get(action)
            if queue:
                return queue.pop(0)
        return default

    def held(self, action):
        """Holds this call when its hold is due; True once it has been cut."""
        with LOCK:
            hold = HOLDS.get(action)
            if hold is not None:
                HOLDS[action] = hold - 1
                if hold == 0:
                    del HOLDS[action]
        if hold != 0:
            return False
        # Never reaches the service: the sender cannot know, and sends again.
        # A sender that hangs up meanwhile is noted ("gone"). The answer's
        # head and a trickle of blanks keep the sender's stall rule from
        # ending the wait: it lasts until the release or the sender's stop.
        HELD.set()
        try:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             b"Transfer-Encoding: chunked\r\n\r\n")
        except OSError:
            GONE.set()
        beat = 0
        while not RELEASE.wait(0.05):
            beat += 1
            if beat % 5 == 0 and not GONE.is_set():
                try:
                    self.wfile.write(b"40\r\n" + b" " * 64 + b"\r\n")
                except OSError:
                    GONE.set()
            try:
                self.connection.setblocking(False)
                if self.connection.recv(1, socket.MSG_PEEK) == b"":
                    GONE.set()
            except BlockingIOError:
                pass
            except OSError:
                GONE.set()
            finally:
                self.connection.setblocking(True)
        RELEASE.clear()
        HELD.clear()
        self.close_connection = True
        try:
            self.connection.shutdown(2)
        except OSError:
            pass
        return True

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/en/api/get_utc_time":
            return self.send(200, "2026-12-18 04:00:00.000", "text/plain")
        if url.path == "/control/held":
            return self.send(200, "gone" if GONE.is_set() else "1" if HELD.is_set() else "0", "text/plain")
        if url.path == "/control/release":
            RELEASE.set()
            return self.send(200, "ok", "text/plain")
        if url.path == "/control/log":
            with LOCK:
                return self.send(200, json.dumps(LOG))
        if url.path == "/hu/api/login":
            if self.held("login"):
                return
            query = parse_qs(url.query, keep_blank_values=True)
            ok = query == {"username": [USER], "password": [PASSWORD]}
            with LOCK:
                LOG.append({"action": "login", "ok": ok, "keys": sorted(query)})
            return self.send(200, self.reply_for("login", '{"success":"%s"}' % ("true" if ok else "false")))
        self.send(404, "not found", "text/plain")

    def do_POST(self):
        url = urlsplit(self.path)
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        head = ("Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")).encode()
        message = BytesParser(policy=HTTP).parsebytes(head + raw)
        data = None
        if message.is_multipart():
            for part in message.iter_parts():
                if part.get_param("name", header="content-disposition") == "data":
                    data = part.get_payload(decode=True)
        if url.path.startswith("/control/reply/"):
            with LOCK:
                REPLIES.setdefault(url.path[len("/control/reply/"):], []).append((data or raw).decode())
            return self.send(200, "{}")
        if url.path.startswith("/control/hold/"):
            with LOCK:
                HOLDS[url.path[len("/control/hold/"):]] = int((data or raw or b"0").decode())
                # A new hold: an earlier caller's hang-up is no news of this one.
                GONE.clear()
            return self.send(200, "{}")
        if not url.path.startswith("/hu/api/"):
            return self.send(404, "not found", "text/plain")
        action = url.path[len("/hu/api/"):]
        if self.held(action):
            return
        entry = {"action": action}
        try:
            text = data.decode("utf-8")
            body = json.loads(text)
            entry["body"] = body
            entry["login"] = body.get("username") == USER and body.get("password") == PASSWORD
            if action == "record_stock_movement":
                entry["layout"] = layout(body) == text
        except Exception as error:  # refused: logged for the test to see
            entry["error"] = str(error)
        with LOCK:
            LOG.append(entry)
        if "error" in entry:
            return self.send(400, '{"success":false,"message":"bad request"}')
        if action == "record_stock_movement":
            default = '{"success":true}' if entry["login"] and entry["layout"] else '{"success":false}'
        else:
            default = '{"success":true,"data":{"species":[]}}'
        self.send(200, self.reply_for(action, default))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    # The stored digest a login must send, when another than PASSWORD.
    parser.add_argument("--password")
    args = parser.parse_args()
    if args.password:
        global PASSWORD
        PASSWORD = args.password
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
