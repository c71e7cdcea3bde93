#!/usr/bin/python3
# A loopback HTTP(S) server for the tests: serves the files of --root, answers POST with "ok",
# records every request as one JSON line in --log, and with --hang accepts connections and never
# answers. Prints "PORT <n>" once it listens on 127.0.0.1.
import argparse, base64, json, socket, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", default=".")
parser.add_argument("--log", default=None)
parser.add_argument("--cert", default=None)
parser.add_argument("--key", default=None)
parser.add_argument("--hang", action="store_true")
args = parser.parse_args()
lock = threading.Lock()

if args.hang:
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT", listener.getsockname()[1], flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)  # never read, never answered, never closed

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *a):
        pass

    def record(self, body):
        if not args.log:
            return
        entry = {"method": self.command, "path": self.path, "version": self.request_version,
                 "headers": {k: v for k, v in self.headers.items()},
                 "body": base64.b64encode(body).decode()}
        with lock, open(args.log, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def do_GET(self):
        self.record(b"")
        name = self.path.split("?", 1)[0].lstrip("/")
        try:
            with open(args.root + "/" + name, "rb") as f:
                data = f.read()
        except OSError:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record(body)
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
