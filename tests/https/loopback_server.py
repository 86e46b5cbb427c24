#!/usr/bin/env python3
"""A scripted HTTPS server on 127.0.0.1 for the client tests.

Every run makes its own certificate authority and a server certificate for
localhost and 127.0.0.1 (with openssl) in the given folder, so only a client
told about that authority trusts the server.

    loopback_server.py --folder DIR --script SCRIPT.json

The script is a JSON object:

    {"routes": {"/path": ROUTE, ...},
     "max_requests": 20,      # the server stops after this many requests
     "lifetime_ms": 20000}    # and in any case after this long

and each ROUTE may hold:

    status      the status code (200)
    headers     [[name, value], ...] sent as given
    body        the body text (UTF-8), or body_hex for raw bytes
    delay_ms    wait this long before answering
    chunked     true: send the body in chunked encoding, split into pieces
                of `chunk_size` bytes (default 4), without a length
    stall       true: announce the whole length, send the first
                `stall_after` bytes (default 0) of the body, then send
                nothing more until the client goes away
    truncate    true: announce the whole length, send the first
                `truncate_after` bytes (default 0), then close
    length      with stall or truncate: the length to announce in place of
                the body's own
    pace_ms     send the body (with its length, or chunked) in pieces of
                `chunk_size` bytes, waiting this long before each piece
    redirect    a Location value; "{https}" and "{http}" are replaced by
                this server's origin with that scheme. Status defaults to 301.
    template    true: "{https}" and "{http}" in the body are replaced the same
                way (for bodies that name addresses of this server)

A path that has no route answers 404. Every request is appended, as it
arrives and before it is answered, to DIR/requests.jsonl as one JSON line:
{"method", "path", "headers": [[name, value], ...]}.

Once listening, the server prints one JSON line on standard output:
{"port": N, "ca": "DIR/ca.pem"}, and nothing else.
"""

import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Tarnwick loopback test authority",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, script, folder, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.script = script
        self.routes = script.get("routes", {})
        self.max_requests = int(script.get("max_requests", 20))
        self.log_path = os.path.join(folder, "requests.jsonl")
        self.lock = threading.Lock()
        self.count = 0
        self.context = context

    def get_request(self):
        # The handshake runs on the handler's thread, so a client that never
        # finishes it holds up nobody else.
        sock, address = super().get_request()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass

    def origin(self, scheme):
        return f"{scheme}://127.0.0.1:{self.server_address[1]}"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            self.connection.do_handshake()
            super().handle()
        except (ssl.SSLError, ConnectionError, OSError):
            pass

    def do_GET(self):
        server = self.server
        with server.lock:
            server.count += 1
            last = server.count >= server.max_requests
            with open(server.log_path, "a") as log:
                log.write(json.dumps({"method": "GET", "path": self.path,
                                      "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
        try:
            self.answer(server.routes.get(self.path.split("?", 1)[0]))
        finally:
            if last:
                threading.Thread(target=server.shutdown, daemon=True).start()

    def answer(self, route):
        if route is None:
            self.send_whole(404, [], b"no such route\n")
            return
        if route.get("delay_ms"):
            time.sleep(route["delay_ms"] / 1000)
        body = bytes.fromhex(route["body_hex"]) if "body_hex" in route else route.get("body", "").encode()
        if route.get("template"):
            body = (body.replace(b"{https}", self.server.origin("https").encode())
                    .replace(b"{http}", self.server.origin("http").encode()))
        headers = [tuple(h) for h in route.get("headers", [])]
        status = int(route.get("status", 301 if "redirect" in route else 200))
        if "redirect" in route:
            location = (route["redirect"].replace("{https}", self.server.origin("https"))
                        .replace("{http}", self.server.origin("http")))
            headers.append(("Location", location))
        pace = route.get("pace_ms", 0) / 1000
        size = int(route.get("chunk_size", 4))
        announced = int(route.get("length", len(body)))
        if route.get("chunked"):
            self.send_chunked(status, headers, body, size, pace)
        elif pace:
            self.send_head(status, headers, len(body))
            for start in range(0, len(body), size):
                time.sleep(pace)
                self.wfile.write(body[start:start + size])
                self.wfile.flush()
        elif route.get("stall"):
            self.send_head(status, headers, announced)
            self.wfile.write(body[: int(route.get("stall_after", 0))])
            self.wfile.flush()
            self.wait_for_close()
        elif route.get("truncate"):
            self.send_head(status, headers, announced)
            self.wfile.write(body[: int(route.get("truncate_after", 0))])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send_whole(status, headers, body)

    def send_head(self, status, headers, length):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def send_whole(self, status, headers, body):
        self.send_head(status, headers, len(body))
        self.wfile.write(body)

    def send_chunked(self, status, headers, body, size, pace=0):
        self.send_head(status, headers + [("Transfer-Encoding", "chunked")], None)
        for start in range(0, len(body), size):
            if pace:
                time.sleep(pace)
            piece = body[start:start + size]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")

    def wait_for_close(self):
        self.connection.settimeout(0.1)
        while True:
            try:
                if self.connection.recv(1) == b"":
                    return
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except (ssl.SSLError, OSError):
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    with open(args.script) as f:
        script = json.load(f)

    make_certificates(args.folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.folder, "server.pem"), os.path.join(args.folder, "server.key"))
    server = Server(script, args.folder, context)

    # Never outlive the test that started it, whatever the test does.
    lifetime = int(script.get("lifetime_ms", 20000)) / 1000
    threading.Timer(lifetime, lambda: os._exit(0)).start()

    print(json.dumps({"port": server.server_address[1], "ca": os.path.join(args.folder, "ca.pem")}), flush=True)
    server.serve_forever(poll_interval=0.05)
    os._exit(0)


if __name__ == "__main__":
    main()
