# A one-shot HTTP server for the download tests: "/ok" answers 200 with a body, every other path
# 404 with an error page. It writes its port to the file given and stops after the seconds given.
import http.server
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        found = self.path == "/ok"
        body = b"payload " * 1000 if found else b"<html>not here</html>"
        self.send_response(200 if found else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
threading.Timer(float(sys.argv[2]), server.shutdown).start()
server.serve_forever()
