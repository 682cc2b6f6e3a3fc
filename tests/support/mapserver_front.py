# A small HTTP front on 127.0.0.1 for MapServer's CGI (mapserv), for the WMS
# and WFS tests: argv[1] is a folder holding the mapfile "t.map" and the config
# "ms.conf"; the port goes to its file "port" once the front listens. Each
# request's path, and whether it carried a login, goes to "requests.log".
# Paths under "/secure" want the Basic login argv[2] (default surveyor:pw);
# "/down" answers 500. While the file "hold" exists, a request whose query
# holds its text is not ended: its answer, without a length, is followed by
# blanks at 200 bytes a second (a slow server, not a stalled one) until the
# file is removed, and then closed.
import base64, http.server, os, subprocess, sys, time
d = sys.argv[1]
login = 'Basic ' + base64.b64encode((sys.argv[2] if len(sys.argv) > 2 else 'surveyor:pw').encode()).decode()
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        q = self.path.split('?', 1)[1] if '?' in self.path else ''
        with open(d + '/requests.log', 'a') as log:
            log.write(('AUTH ' if self.headers.get('Authorization') else 'NOAUTH ') + self.path + '\n')
        if self.path.startswith('/down') or (self.path.startswith('/secure')
                                             and self.headers.get('Authorization') != login):
            body = b'<html><body>Unauthorized</body></html>'
            self.send_response(500 if self.path.startswith('/down') else 401)
            self.send_header('WWW-Authenticate', 'Basic realm="wms"')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        env = dict(os.environ, MAPSERVER_CONFIG_FILE=d + '/ms.conf', MS_MAPFILE=d + '/t.map',
                   REQUEST_METHOD='GET', QUERY_STRING=q)
        out = subprocess.run(['/usr/bin/mapserv'], cwd=d, env=env, capture_output=True).stdout
        head, _, body = out.partition(b'\r\n\r\n')
        self.send_response(200)
        for line in head.split(b'\r\n'):
            k, _, v = line.decode().partition(':')
            if k.lower() == 'content-type':
                self.send_header('Content-Type', v.strip())
        try:
            with open(d + '/hold') as f:
                held = f.read().strip()
        except OSError:
            held = ''
        held = held and held.lower() in q.lower()
        if not held:
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
            while held and os.path.exists(d + '/hold'):
                self.wfile.write(b' ' * 50)
                self.wfile.flush()
                time.sleep(0.25)
        except OSError:
            pass # the client hung up
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
with open(d + '/port.tmp', 'w') as f:
    f.write(str(s.server_port))
os.rename(d + '/port.tmp', d + '/port')
s.serve_forever()
