#!/usr/bin/env python3
"""A stand-in cloud project service on the loopback address for the tests.

Prints the port as the first line of stdout, then serves until terminated.
Service paths live under /en/api/: get_utc_time (GET) and cloud/<operation>
(POST, the JSON request as the multipart part "data"). Every request body is
read as the email parser reads it and checked with the json parser; one that
fails them is refused and counted.

The three-step document upload: POST file_preupload_test with the file name
as the part "data" answers a new "guid"; file_mainupload_test?guid= adds the
part's bytes to that upload; file_postupload_test?guid= with the same name
stores the whole document. Faults name the three steps: "drop", "interim"
(a "100 Continue", then the drop), "500", and any other mode a refusal or
its scripted reply.
  GET  /control/documents         the documents stored so far, in order:
                                  [{"name", "size", "sha256", "chunks"}]
  GET  /control/steps             every upload step: [[step, data size or -1]]

Control paths (tests only):
  GET  /control/bodies            every request so far: [{"path", "body"}]
  GET  /control/store?project=P&layer=L
                                  the layer's records: {rvid: record}
  GET  /control/project?project=P the stored project
  POST /control/put               {"project", "layer", "fields", "records":
                                  [{"id", "action", "values", "geometry",
                                  "user"}]}: records changed by another device
  POST /control/fault             {"path", "mode", "skip", "count", "query"}:
                                  the next count requests for path whose
                                  address holds the text query (when given)
                                  fail, after skip of them:
                                  refuse, 500, html, cut, stall, drop, hold, huge,
                                  raw (with "body"), redirect (a loop of
                                  redirects), and, served with their real reply
                                  spoilt: lost (none), cutat (cut at "at" bytes
                                  from "from": start, body, middle or end of
                                  the response, "at" negative from the end) and
                                  drip (the body a byte a second)
  GET  /control/faults_clear      forgets every fault not yet played
  POST /control/replies           {"path", "bodies": [...]}: answers in turn
  GET  /control/release           lets a held request go on
  GET  /control/held              "1" once a request is held
  POST /control/page              {"size": n}: records per page
  POST /control/repeat            every page request answers the first page
  POST /control/user              {"user", "password"}: the one account
  POST /control/quota             {"value": v}: "storageinfo" as given (any JSON)
  POST /control/rights            {"rows": [[project, user id, user name, right]]}
  GET  /control/rights            the rights rows as they are now
  POST /control/users             {"rows": [[id, name]]}: the company's users
  GET  /control/cleaned           the projects cleaned up so far, in order
  GET  /control/relay             the chunks waiting: {"<sender>-<receiver>": n}
  POST /control/relay_put         {"sender", "receiver", "chunks": [{...}]}:
                                  the pair's queue replaced by these replies
A fault "lost" lets the request through and drops its reply.

Media files: POST /en/api/media_upload?projectid=&layerid=&guid=&extension=
&chunk=i-n stores the raw bytes of the part "data" as chunk i of n; GET
media_download? answers the file once every chunk arrived (404 before);
GET media_delete? removes it. Faults name the paths "media_upload",
"media_download" and "media_delete".
  GET  /control/media?project=P&layer=L&guid=G&extension=E
                                  the stored bytes (404 when incomplete)
  GET  /control/media_list        the stored files: ["P/L/G.E", ...]
  POST /control/media_put?project=P&layer=L&guid=G&extension=E
                                  stores the body as a complete file

The file relay: send_file queues the sender's chunks (mode 0-3, base64
"data") for the pair (sender, receiver), the sender being the user id of the
user name in the company's users (0 when not among them); receive_file with
mode 0 or 1 answers the oldest chunk of (senderId, own id) with its mode as
"status" (an end mark leaves the queue as it is answered), with mode 2
removes the chunk answered last; an empty queue is refused with errorCode
5002.
"""
import argparse
import base64
import binascii
import datetime
import hashlib
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from form_reading import FormPart, read_request_headers_alone

LOCK = threading.RLock()
STATE = {
    "clock": 0,
    "pending": {},     # guid -> the document being uploaded
    "guids": 0,
    "documents": [],   # stored uploads: {"name", "size", "sha256", "chunks"}
    "steps": [],       # [step, size of the data part or -1]
    "projects": {},   # id -> {"name", "owner", "text", "changed"}
    "layers": {},     # (project, layer) -> {fold(rvid): record}
    "fieldlists": [],  # field name lists, numbered from 1
    "bodies": [],
    "faults": [],
    "replies": {},
    "page": 16384,
    "user": None,
    "bad_bodies": 0,
    "repeat": False,
    "quota": None,     # None: no "storageinfo" in the reply
    "rights": [],      # [project, user id, user name, "USER"/"OWNER"/""]
    "users": [],       # [id, name]
    "relay": {},       # (sender id, receiver id) -> [chunk replies]
    "cleaned": [],
    "media": {},       # (project, layer, guid, extension) -> {"n", "chunks": {i: bytes}}
}
# The first part named "data", as the email parser reads it.
DATA_PART = FormPart(lambda part: part.get_param("name", header="content-disposition") == "data")
read_request_headers_alone()
HELD = threading.Event()
RELEASE = threading.Event()


def stamp(tick):
    days, rest = divmod(tick, 86400)
    hh, rest = divmod(rest, 3600)
    mm, ss = divmod(rest, 60)
    # A logical clock: one second a change, from 2030-01-01 on.
    year, month, day = 2030, 1, 1 + days
    return "%04d-%02d-%02d %02d:%02d:%02d" % (year, month, day, hh, mm, ss)


def unstamp(text):
    # Any earlier time (a first refresh) counts as before every change.
    try:
        t = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    except (ValueError, TypeError):
        return -1
    return max(-1, int((t - datetime.datetime(2030, 1, 1)).total_seconds()))


def tick():
    STATE["clock"] += 1
    return STATE["clock"]


def field_list(names):
    lists = STATE["fieldlists"]
    if names not in lists:
        lists.append(names)
    return lists.index(names) + 1


def put_record(project, layer, rid, action, fields, values, geometry, user):
    table = STATE["layers"].setdefault((project, layer), {})
    key = rid.upper()
    now = tick()
    old = table.get(key)
    table[key] = {
        "id": rid, "action": action, "fields": fields, "values": values,
        "geometry": geometry, "user": user, "changed": now,
        "created": old["created"] if old else now,
    }


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A reply's head and body go out at once, as from a real web server: on
    # a kept connection the body would wait on the client's delayed ACK.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send(self, code, body, ctype="application/json"):
        if getattr(self, "lost", False):
            # Served, but the reply never arrives.
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if isinstance(body, str):
            body = body.encode()
        cut = getattr(self, "cut", None)
        if cut or getattr(self, "drip", False):
            head = ("HTTP/1.1 %d Answer\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                    % (code, ctype, len(body))).encode()
            whole = head + body
            self.close_connection = True
            try:
                if cut:
                    where, at = cut
                    n = {"start": at, "body": len(head) + at, "middle": len(head) + len(body) // 2,
                         "end": len(whole) + at}.get(where, at)
                    self.wfile.write(whole[:max(0, n)])
                    self.wfile.flush()
                    self.connection.shutdown(2)
                    return
            except OSError:
                pass
            # Dripped once the handler let go of the state's lock.
            self.dripping = whole
            return
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def reply(self, obj):
        self.send(200, json.dumps(obj))

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    # Control --------------------------------------------------------------

    def control(self, path, query, raw):
        with LOCK:
            if path == "/control/documents":
                return self.reply(STATE["documents"])
            if path == "/control/steps":
                return self.reply(STATE["steps"])
            if path == "/control/bodies":
                return self.reply(STATE["bodies"])
            if path == "/control/bad":
                return self.send(200, str(STATE["bad_bodies"]), "text/plain")
            if path == "/control/store":
                table = STATE["layers"].get((query.get("project", [""])[0], query.get("layer", [""])[0]), {})
                return self.reply(table)
            if path == "/control/project":
                return self.reply(STATE["projects"].get(query.get("project", [""])[0], {}))
            if path == "/control/rights" and not raw:
                return self.reply(STATE["rights"])
            if path == "/control/relay" and not raw:
                return self.reply({"%d-%d" % k: len(v) for k, v in STATE["relay"].items()})
            if path == "/control/relay_put":
                args = json.loads(raw)
                STATE["relay"][(args["sender"], args["receiver"])] = list(args["chunks"])
                STATE.setdefault("answered", {}).pop((args["sender"], args["receiver"]), None)
                return self.reply({"ok": True})
            if path in ("/control/media", "/control/media_put"):
                key = tuple(query.get(k, [""])[0] for k in ("project", "layer", "guid", "extension"))
                if path == "/control/media_put":
                    STATE["media"][key] = {"n": 1, "chunks": {1: raw}}
                    return self.reply({"ok": True})
                data = media_bytes(key)
                if data is None:
                    return self.send(404, "incomplete", "text/plain")
                return self.send(200, data, "application/octet-stream")
            if path == "/control/media_list":
                return self.reply(sorted("%s/%s/%s%s" % k for k in STATE["media"]))
            if path == "/control/cleaned":
                return self.reply(STATE["cleaned"])
            if path == "/control/faults_clear":
                STATE["faults"] = []
                return self.send(200, "ok", "text/plain")
            if path == "/control/held":
                return self.send(200, "1" if HELD.is_set() else "0", "text/plain")
            if path == "/control/release":
                RELEASE.set()
                return self.send(200, "ok", "text/plain")
            args = json.loads(raw or b"{}")
            if path == "/control/put":
                for r in args["records"]:
                    put_record(args["project"], args["layer"], r["id"], r.get("action", "U"), args["fields"],
                               r.get("values", "[]"), r.get("geometry", ""), r.get("user", "other"))
                return self.reply({"ok": True})
            if path == "/control/fault":
                STATE["faults"].append({"path": args["path"], "mode": args["mode"], "skip": args.get("skip", 0),
                                        "count": args.get("count", 1), "body": args.get("body", ""),
                                        "from": args.get("from", "start"), "at": args.get("at", 0),
                                        "query": args.get("query", "")})
                return self.reply({"ok": True})
            if path == "/control/replies":
                STATE["replies"].setdefault(args["path"], []).extend(args["bodies"])
                return self.reply({"ok": True})
            if path == "/control/repeat":
                STATE["repeat"] = True
                return self.reply({"ok": True})
            if path == "/control/page":
                STATE["page"] = int(args["size"])
                return self.reply({"ok": True})
            if path == "/control/quota":
                STATE["quota"] = args.get("value")
                return self.reply({"ok": True})
            if path == "/control/rights":
                STATE["rights"] = [list(r) for r in args["rows"]]
                return self.reply({"ok": True})
            if path == "/control/users":
                STATE["users"] = [list(r) for r in args["rows"]]
                return self.reply({"ok": True})
            if path == "/control/user":
                STATE["user"] = (args["user"], args["password"])
                return self.reply({"ok": True})
            if path == "/control/project_put":
                STATE["projects"][args["id"]] = {"name": args.get("name", ""), "owner": args.get("owner", ""),
                                                 "text": args["text"], "changed": tick()}
                return self.reply({"ok": True})
        self.send(404, "no such control")

    # Service --------------------------------------------------------------

    def upload_step(self, op, query, data):
        """One step of the document upload; the chunks are put together in
        order and the post-upload with the same name stores the whole."""
        fault = self.take_fault(op)
        if fault and fault["mode"] == "hold":
            self.play_fault(fault, None)  # until released, then served as usual
            fault = None
        with LOCK:
            STATE["steps"].append([op, -1 if data is None else len(data)])
        if fault:
            if fault["mode"] in ("drop", "interim"):
                if fault["mode"] == "interim":
                    self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                    self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            if fault["mode"] == "500":
                return self.send(500, "<html><body>Internal error</body></html>", "text/html")
            body = fault.get("body") or json.dumps({"success": "false", "message": "Refused by the test service"})
            return self.send(200, body.encode("latin-1", "replace") if isinstance(body, str) else body)
        if data is None:
            return self.reply({"success": "false", "message": "No data part"})
        guid = query.get("guid", [""])[0]
        with LOCK:
            if op == "file_preupload_test":
                STATE["guids"] += 1
                guid = "G%d" % STATE["guids"]
                STATE["pending"][guid] = {"name": data.decode("utf-8", "replace"), "size": 0,
                                          "sha": hashlib.sha256(), "chunks": []}
                return self.reply({"success": "true", "guid": guid})
            held = STATE["pending"].get(guid)
            if held is None:
                return self.reply({"success": "false", "message": "Unknown upload"})
            if op == "file_mainupload_test":
                held["size"] += len(data)
                held["sha"].update(data)
                held["chunks"].append(len(data))
                return self.reply({"success": "true"})
            if op == "file_postupload_test" and data.decode("utf-8", "replace") == held["name"]:
                STATE["documents"].append({"name": held["name"], "size": held["size"],
                                           "sha256": held["sha"].hexdigest(), "chunks": held["chunks"]})
                del STATE["pending"][guid]
                return self.reply({"success": "true"})
        self.reply({"success": "false", "message": "Bad upload step"})

    def take_fault(self, op):
        with LOCK:
            for f in STATE["faults"]:
                if f["path"] != op or f["count"] <= 0 or f.get("query", "") not in self.path:
                    continue
                if f["skip"] > 0:
                    f["skip"] -= 1
                    return None
                f["count"] -= 1
                return f
            queue = STATE["replies"].get(op)
            if queue:
                return {"mode": "raw", "body": queue.pop(0)}
        return None

    def do_GET(self):
        self.get()
        self.drip_out()

    def do_POST(self):
        self.post()
        self.drip_out()

    def drip_out(self):
        whole = getattr(self, "dripping", None)
        if whole is None:
            return
        head = whole.index(b"\r\n\r\n") + 4
        try:
            self.wfile.write(whole[:head])
            for i in range(head, len(whole)):
                self.wfile.write(whole[i:i + 1])
                self.wfile.flush()
                time.sleep(1)
        except OSError:
            pass

    def get(self):
        url = urlsplit(self.path)
        if url.path.startswith("/control/"):
            return self.control(url.path, parse_qs(url.query), b"")
        if url.path.startswith("/loop/"):
            return self.redirect_loop()
        if url.path in ("/en/api/media_download", "/en/api/media_delete"):
            return self.media(url.path[len("/en/api/"):], parse_qs(url.query, keep_blank_values=True), None)
        if url.path == "/en/api/get_utc_time":
            return self.send(200, stamp(STATE["clock"]), "text/plain")
        self.send(404, "not found", "text/plain")

    def form_data(self, raw):
        head = ("Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")).encode()
        return DATA_PART(head, raw)

    def post(self):
        url = urlsplit(self.path)
        raw = self.read_body()
        if url.path.startswith("/loop/"):
            return self.redirect_loop()
        if url.path.startswith("/en/api/file_"):
            return self.upload_step(url.path[len("/en/api/"):], parse_qs(url.query), self.form_data(raw))
        if url.path.startswith("/control/"):
            data = self.form_data(raw)
            return self.control(url.path, parse_qs(url.query), raw if data is None else data)
        if url.path == "/en/api/media_upload":
            return self.media("media_upload", parse_qs(url.query, keep_blank_values=True), self.form_data(raw))
        if not url.path.startswith("/en/api/cloud/"):
            return self.send(404, "not found", "text/plain")
        op = url.path[len("/en/api/"):]
        # The multipart form and its one JSON part, read as the standard parsers read them.
        data = self.form_data(raw)
        body = None
        text = None
        if data is not None:
            try:
                text = data.decode("utf-8")
                body = json.loads(text)
            except (ValueError, UnicodeDecodeError):
                body = None
        with LOCK:
            if body is None or not isinstance(body, dict):
                STATE["bad_bodies"] += 1
                STATE["bodies"].append({"path": op, "body": None})
                return self.reply({"success": "false", "errorMsg": "Bad request body"})
            STATE["bodies"].append({"path": op, "body": text})
        fault = self.take_fault(op)
        if fault and self.play_fault(fault, {"success": "false", "errorMsg": "Refused by the test service"}):
            return
        with LOCK:
            return self.serve(op, body)

    def play_fault(self, fault, refusal):
        """Answers as the fault says; False when the request goes on."""
        mode = fault["mode"]
        if mode == "refuse":
            self.reply(refusal)
            return True
        if mode == "500":
            self.send(500, "<html><body>Internal error</body></html>", "text/html")
            return True
        if mode == "html":
            self.send(200, "<html><body>Proxy login</body></html>", "text/html")
            return True
        if mode == "raw":
            self.send(200, fault["body"].encode("latin-1", "replace")
                      if isinstance(fault["body"], str) else fault["body"])
            return True
        if mode == "cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"success":"true","reco')
            self.wfile.flush()
            self.close_connection = True
            return True
        if mode == "huge":
            # Declares 100 MB and sends a start of it.
            self.send_response(200)
            self.send_header("Content-Length", str(100 << 20))
            self.end_headers()
            self.wfile.write(b'{"success":"true","records":[' + b" " * 65536)
            self.close_connection = True
            return True
        if mode == "lost":
            self.lost = True
        if mode == "cutat":
            self.cut = (fault.get("from", "start"), int(fault.get("at", 0)))
        if mode == "drip":
            self.drip = True
        if mode == "redirect":
            self.redirect_loop()
            return True
        if mode == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
            return True
        if mode == "stall":
            RELEASE.wait()
            return True
        if mode == "hold":
            HELD.set()
            RELEASE.wait()
            RELEASE.clear()
            HELD.clear()
        return False

    def redirect_loop(self):
        # Each answer sends the client on to the next place of the loop.
        n = int(parse_qs(urlsplit(self.path).query).get("n", ["0"])[0]) + 1
        self.send_response(302)
        self.send_header("Location", "/loop/again?n=%d" % n)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def media(self, op, query, data):
        values = {k: query.get(k, [""])[0] for k in ("projectid", "layerid", "guid", "extension", "chunk")}
        with LOCK:
            STATE["bodies"].append({"path": op, "body": json.dumps(values)})
        fault = self.take_fault(op)
        if fault and self.play_fault(fault, {"success": "false", "message": "Refused by the test service"}):
            return
        key = (values["projectid"], values["layerid"], values["guid"], values["extension"])
        with LOCK:
            if not values["guid"]:
                return self.reply({"success": "false", "message": "No guid"})
            if op == "media_upload":
                try:
                    i, n = (int(x) for x in values["chunk"].split("-"))
                except ValueError:
                    return self.reply({"success": "false", "message": "Bad chunk name"})
                if data is None or not 1 <= i <= n or len(data) > 1048576 or (i < n and len(data) != 1048576):
                    return self.reply({"success": "false", "message": "Bad chunk"})
                entry = STATE["media"].get(key)
                if entry is None or entry["n"] != n or i == 1:
                    entry = STATE["media"][key] = {"n": n, "chunks": {}}
                entry["chunks"][i] = data
                return self.reply({"success": "true"})
            if op == "media_download":
                got = media_bytes(key)
                if got is None:
                    return self.send(404, json.dumps({"success": "false", "message": "No such file"}))
                return self.send(200, got, "application/octet-stream")
            if STATE["media"].pop(key, None) is None:
                return self.reply({"success": "false", "message": "No such file"})
            return self.reply({"success": "true"})

    def serve(self, op, b):
        if STATE["user"] and (b.get("username"), b.get("password")) != STATE["user"]:
            return self.reply({"success": "false", "errorMsg": "Wrong user or password"})
        user = b.get("username", "")
        if op == "cloud/check_project":
            return self.reply({"success": "true", "result": "1" if b.get("projectId") in STATE["projects"] else "0"})
        if op == "cloud/get_projects":
            return self.reply({"success": "true", "projects": [
                {"id": k, "name": v["name"], "time": stamp(v["changed"]), "owner": v["owner"]}
                for k, v in STATE["projects"].items()]})
        if op in ("cloud/import", "cloud/commit"):
            pid = b["projectId"]
            if op == "cloud/commit" and pid not in STATE["projects"]:
                return self.reply({"success": "false", "errorMsg": "No such project"})
            STATE["projects"][pid] = {"name": b["name"], "owner": user, "text": b["data"], "changed": tick()}
            return self.reply({"success": "true"})
        if op in ("cloud/check_out", "cloud/update"):
            p = STATE["projects"].get(b["projectId"])
            if not p:
                return self.reply({"success": "false", "errorMsg": "No such project"})
            since = unstamp(b.get("lastRefreshTime", "")) if op == "cloud/update" else -1
            text = p["text"] if p["changed"] > since else ""
            return self.reply({"success": "true", "timestamp": stamp(STATE["clock"]), "project": [text]})
        if op in ("cloud/import_data", "cloud/commit_data"):
            key = (b["projectId"], b["layerId"])
            fields = b["fields"]
            data = b["data"]
            if op == "cloud/import_data":
                for rid, (values, geometry) in data.items():
                    put_record(key[0], key[1], rid, "I", fields, values, geometry, user)
            else:
                for group, action in (("insert", "I"), ("update", "U"), ("delete", "D")):
                    for rid, (values, geometry) in data[group].items():
                        put_record(key[0], key[1], rid, action, fields, values, geometry, user)
            return self.reply({"success": "true"})
        if op in ("cloud/check_out_data", "cloud/update_data"):
            table = STATE["layers"].get((b["projectId"], b["layerId"]), {})
            first = op == "cloud/check_out_data"
            since = -1 if first else unstamp(b.get("lastRefreshTime", ""))
            chosen = [r for r in sorted(table.values(), key=lambda r: r["changed"])
                      if r["changed"] > since and not (first and r["action"] == "D")]
            size = STATE["page"]
            n = 0 if STATE["repeat"] else int(b.get("counter", 0))
            page = chosen[n * size:(n + 1) * size]
            lists = {}
            records = []
            for r in page:
                number = field_list(r["fields"])
                lists[number] = r["fields"]
                records.append({"id": r["id"], "create": stamp(r["created"]), "term": "",
                                "action": r["action"], "user": r["user"], "fields": number,
                                "values": r["values"], "geometry": r["geometry"]})
            return self.reply({"success": "true", "timestamp": stamp(STATE["clock"]),
                               "fields": [{"n": k, "names": v} for k, v in sorted(lists.items())],
                               "records": records})
        if op in ("cloud/clean_up", "cloud/delete"):
            pid = b.get("projectId")
            p = STATE["projects"].get(pid)
            if not isinstance(pid, str) or not p:
                return self.reply({"success": "false", "errorMsg": "No such project"})
            if p["owner"].lower() != str(user).lower():
                return self.reply({"success": "false", "errorMsg": "Not the owner"})
            if op == "cloud/clean_up":
                STATE["cleaned"].append(pid)
            else:
                del STATE["projects"][pid]
                STATE["rights"] = [r for r in STATE["rights"] if r[0] != pid]
            return self.reply({"success": "true"})
        if op in ("cloud/send_file", "cloud/receive_file"):
            return self.relay(op, b, user)
        if op == "cloud/get_cloud_quota":
            out = {"success": "true"}
            if STATE["quota"] is not None:
                out["storageinfo"] = STATE["quota"]
            return self.reply(out)
        if op == "cloud/get_project_rights":
            return self.reply({"success": "true", "project_rights": STATE["rights"]})
        if op == "cloud/get_company_users":
            return self.reply({"success": "true", "users": STATE["users"]})
        if op == "cloud/set_project_rights":
            rows = b.get("data")
            # Every row is [project text, user number, right text].
            if not isinstance(rows, list) or not all(
                    isinstance(r, list) and len(r) == 3 and isinstance(r[0], str)
                    and isinstance(r[1], int) and not isinstance(r[1], bool)
                    and r[2] in ("USER", "OWNER", "") for r in rows):
                return self.reply({"success": "false", "errorMsg": "Bad rights rows"})
            names = {u[0]: u[1] for u in STATE["users"]}
            old = {(r[0], r[1]): r[2] for r in STATE["rights"]}
            STATE["rights"] = [[r[0], r[1], names.get(r[1], old.get((r[0], r[1]), "")), r[2]] for r in rows]
            return self.reply({"success": "true"})
        self.reply({"success": "false", "errorMsg": "Unknown operation"})


def media_bytes(key):
    entry = STATE["media"].get(key)
    if entry is None or len(entry["chunks"]) != entry["n"]:
        return None
    return b"".join(entry["chunks"][i] for i in range(1, entry["n"] + 1))


def user_id(name):
    for u in STATE["users"]:
        if u[1] == name:
            return u[0]
    return 0


def relay_op(self, op, b, user):
    me = user_id(user)
    mode = b.get("mode")
    if not isinstance(mode, int) or isinstance(mode, bool):
        return self.reply({"success": "false", "errorMsg": "Bad mode"})
    if op == "cloud/send_file":
        receiver = b.get("receiverId")
        data = b.get("data")
        sent = b.get("transmittedSize")
        if (not isinstance(receiver, int) or mode not in (0, 1, 2, 3) or not isinstance(data, str)
                or not isinstance(sent, int)):
            return self.reply({"success": "false", "errorMsg": "Bad chunk"})
        try:
            base64.b64decode(data, validate=True)
        except (binascii.Error, ValueError):
            return self.reply({"success": "false", "errorMsg": "Bad chunk data"})
        chunk = {"status": mode, "transmittedSize": sent, "data": data}
        for key in ("rootPath", "message", "relativePath", "size"):
            if key in b:
                chunk[key] = b[key]
        STATE["relay"].setdefault((me, receiver), []).append(chunk)
        return self.reply({"success": "true"})
    sender = b.get("senderId")
    queue = STATE["relay"].get((sender, me), [])
    if mode == 2:
        answered = STATE.setdefault("answered", {}).pop((sender, me), None)
        if answered is None:
            return self.reply({"success": "false", "errorCode": 5002, "errorMsg": "Nothing to acknowledge"})
        if queue and queue[0] is answered:
            queue.pop(0)
        return self.reply({"success": "true", "status": answered.get("status", -1)})
    if not queue:
        return self.reply({"success": "false", "errorCode": 5002, "errorMsg": "No file is waiting"})
    chunk = queue[0]
    if chunk.get("status") == 3:
        queue.pop(0)
    else:
        STATE.setdefault("answered", {})[(sender, me)] = chunk
    out = {"success": "true"}
    out.update(chunk)
    return self.reply(out)


Handler.relay = relay_op


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
