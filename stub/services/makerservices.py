#!/usr/bin/env python3
"""The maker's web services for tests and the demo, on 127.0.0.1.

One program serves what the stub talks to:
  POST /v1/logAnalytics, POST /v1/logUserActivity      analytics and activity reports (XML)
  PUT  /v1/reportError?token=..&machineId=..            error report (a ZIP, kept as a file)
  POST /v1/token (body: an address) or GET /v1/token?url=ADDRESS
                                                        answers {"tokenizedUrl":"ADDRESS?token=T"}
  GET|HEAD /packages/NAME                               files of the package folder, with byte
                                                        ranges, ETag, Last-Modified and If-Range
Every request is recorded as one JSON line in the record file, written when its answer is done.

Threads: one per connection (at most MAX_CONNECTIONS at a time); the record file, the issued
tokens and the once-only cut are guarded by State.lock.
"""

import argparse
import email.utils
import http.server
import io
import json
import os
import secrets
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse
import zipfile

MAX_BODY = 64 * 1024 * 1024      # larger request bodies are refused (413)
MAX_CONNECTIONS = 64             # more at once are closed unanswered
MAX_TOKENS = 10000               # the most recent tokens stay valid
IDLE_TIMEOUT_S = 30              # a silent connection is closed after this
CHUNK = 64 * 1024
HEADERS_OF_INTEREST = ("Content-Type", "Content-Length", "Range", "If-Range", "User-Agent",
                       "Expect", "Transfer-Encoding")


class State:
    """What the handlers share. Fields below `lock` are guarded by it."""

    def __init__(self, options):
        self.options = options
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.record = open(options.record, "a", encoding="utf-8")
        self.tokens = {}          # token -> issue order, bounded by MAX_TOKENS
        self.issued = 0
        self.cut_done = False
        self.reports = 0
        self.connections = set()  # open sockets, shut down when stopping
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)

    def write_record(self, entry):
        line = json.dumps(entry, ensure_ascii=False, sort_keys=True)
        with self.lock:
            self.record.write(line + "\n")
            self.record.flush()

    def issue_token(self):
        token = secrets.token_hex(8)
        with self.lock:
            self.issued += 1
            self.tokens[token] = self.issued
            if len(self.tokens) > MAX_TOKENS:
                oldest = min(self.tokens, key=self.tokens.get)
                del self.tokens[oldest]
        return token

    def token_known(self, token):
        with self.lock:
            return token in self.tokens

    def take_cut(self, body_size, ranged):
        """True once: for the first file answer longer than the cut-after size (with
        --cut-ranged, the first such answer to a request for a byte range)."""
        limit = self.options.cut_after
        if limit is None or body_size <= limit or (self.options.cut_ranged and not ranged):
            return False
        with self.lock:
            if self.cut_done:
                return False
            self.cut_done = True
            return True

    def next_report_name(self):
        with self.lock:
            self.reports += 1
            return "report-%d.zip" % self.reports


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


def parse_range(value, size):
    """(first, last) of a single "bytes=" range; None to answer everything; "unsatisfiable"."""
    if not value or not value.startswith("bytes=") or "," in value:
        return None
    wanted = value[len("bytes="):].strip()
    first_text, dash, last_text = wanted.partition("-")
    if not dash:
        return None
    try:
        if first_text == "":
            suffix = int(last_text)
            if suffix <= 0:
                return "unsatisfiable"
            return (max(0, size - suffix), size - 1) if size else "unsatisfiable"
        first = int(first_text)
        last = int(last_text) if last_text else size - 1
    except ValueError:
        return None
    if first < 0 or (last_text and last < first):
        return None
    if first >= size:
        return "unsatisfiable"
    return (first, min(last, size - 1))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = IDLE_TIMEOUT_S

    def version_string(self):
        return "MakerServices/1.0"

    # --- plumbing -------------------------------------------------------------------------------

    @property
    def state(self):
        return self.server.state

    def log_message(self, format, *args):  # the record file says it all
        pass

    def begin(self):
        self.entry = {
            "time": time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime()) + ".%03dZ" % (time.time() * 1000 % 1000),
            "verb": self.command,
            "path": self.path,
            "headers": {k: self.headers[k] for k in HEADERS_OF_INTEREST if k in self.headers},
            "bodySize": 0,
        }
        self.url = urllib.parse.urlsplit(self.path)
        self.query = urllib.parse.parse_qs(self.url.query, keep_blank_values=True)

    def finish_record(self, status, sent=0, **extra):
        self.entry["status"] = status
        self.entry["bytesSent"] = sent
        self.entry.update(extra)
        self.state.write_record(self.entry)

    def answer(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=(), **extra):
        # Recorded first, so that whoever got the answer finds its record.
        self.finish_record(status, len(body) if self.command != "HEAD" else 0, **extra)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def read_body(self):
        """The request body, or None after answering a refusal (and closing)."""
        if "Transfer-Encoding" in self.headers:
            self.close_connection = True
            self.answer(411, b"a Content-Length is needed\n")
            return None
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            self.answer(413, b"request body too large\n")
            return None
        body = self.rfile.read(length) if length else b""
        self.entry["bodySize"] = len(body)
        if len(body) != length:
            self.close_connection = True
            self.finish_record(0, note="body ended early")
            return None
        return body

    def is_down(self):
        return self.url.path in self.state.options.down

    # --- verbs ----------------------------------------------------------------------------------

    def do_GET(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def dispatch(self):
        self.begin()
        path = self.url.path
        if self.command in ("POST", "PUT"):
            body = self.read_body()
            if body is None:
                return
        else:
            body = b""
        if self.is_down():
            return self.answer(404, b"down\n", note="down")
        routes = {
            "/v1/logAnalytics": ("POST", self.on_report),
            "/v1/logUserActivity": ("POST", self.on_report),
            "/v1/reportError": ("PUT", self.on_error_report),
        }
        if path in routes:
            verb, action = routes[path]
            if self.command != verb:
                return self.answer(405, b"method not allowed\n", headers=[("Allow", verb)])
            return action(body)
        if path == "/v1/token":
            if self.command not in ("GET", "POST"):
                return self.answer(405, b"method not allowed\n", headers=[("Allow", "GET, POST")])
            return self.on_token(body)
        if path.startswith("/packages/"):
            if self.command not in ("GET", "HEAD"):
                return self.answer(405, b"method not allowed\n", headers=[("Allow", "GET, HEAD")])
            return self.on_package()
        self.answer(404, b"not found\n")

    # --- the analytics service ------------------------------------------------------------------

    def on_report(self, body):
        self.answer(200, xml=body.decode("utf-8", errors="replace"))

    def on_error_report(self, body):
        token = self.query.get("token", [""])[0]
        machine = self.query.get("machineId", [""])[0]
        name = self.state.next_report_name()
        folder = self.state.options.reports
        partial = os.path.join(folder, "." + name + ".partial")
        # Created exclusively and renamed, so a reader never sees half a report.
        fd = os.open(partial, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "wb") as out:
            out.write(body)
        os.replace(partial, os.path.join(folder, name))
        try:
            with zipfile.ZipFile(io.BytesIO(body)) as archive:
                entries = archive.namelist()[:1000]
        except zipfile.BadZipFile:
            entries = None
        self.answer(200, token=token, machineId=machine, report=name, entries=entries)

    # --- the token service ----------------------------------------------------------------------

    def on_token(self, body):
        if self.command == "GET":
            address = self.query.get("url", [""])[0]
        else:
            address = body.decode("utf-8", errors="replace")
        parts = urllib.parse.urlsplit(address)
        # The answer is read as the text between two quotes: nothing may need escaping.
        if parts.scheme not in ("http", "https") or not parts.netloc or \
                any(c in address for c in '"\\') or any(ord(c) < 0x20 or ord(c) == 0x7f for c in address):
            return self.answer(400, b'{"error":"not a web address"}', "application/json", url=address)
        token = self.state.issue_token()
        tokenized = address + ("&" if parts.query else "?") + "token=" + token
        answer = '{"tokenizedUrl":"%s"}' % tokenized
        self.answer(200, answer.encode("utf-8"), "application/json", url=address, tokenizedUrl=tokenized)

    # --- the package server ---------------------------------------------------------------------

    def package_file(self):
        """The file's real path inside the package folder, or None."""
        root = self.state.options.packages
        if not root:
            return None
        relative = urllib.parse.unquote(self.url.path[len("/packages/"):])
        if not relative or "\0" in relative:
            return None
        candidate = os.path.realpath(os.path.join(root, relative))
        if os.path.commonpath([candidate, root]) != root or not os.path.isfile(candidate):
            return None
        return candidate

    def on_package(self):
        options = self.state.options
        token = self.query.get("token", [None])[0]
        if token is not None:
            self.entry["token"] = token
        if options.require_token and not (token and self.state.token_known(token)):
            return self.answer(403, b"a valid token is needed\n", note="no valid token")
        path = self.package_file()
        if path is None:
            return self.answer(404, b"not found\n")
        try:
            stream = open(path, "rb")
        except OSError:
            return self.answer(404, b"not found\n")
        with stream:
            info = os.fstat(stream.fileno())
            size = info.st_size
            etag = '"%x-%x"' % (size, info.st_mtime_ns)
            modified = http_date(info.st_mtime)
            wanted = parse_range(self.headers.get("Range"), size)
            if_range = self.headers.get("If-Range")
            # A range of another version is never sent: then the whole file goes.
            if wanted is not None and if_range is not None and if_range not in (etag, modified):
                wanted = None
            common = [("ETag", etag), ("Last-Modified", modified), ("Accept-Ranges", "bytes")]
            if wanted == "unsatisfiable":
                return self.answer(416, b"", headers=common + [("Content-Range", "bytes */%d" % size)])
            if wanted is None:
                first, last, status = 0, size - 1, 200
            else:
                first, last = wanted
                status = 206
            length = last - first + 1 if size else 0
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(length))
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
            for name, value in common:
                self.send_header(name, value)
            self.end_headers()
            if self.command == "HEAD":
                return self.finish_record(status, 0)
            cut = self.state.take_cut(length, "Range" in self.headers)
            limit = options.cut_after if cut else length
            stream.seek(first)
            sent = self.send_body(stream, limit)
            if cut or sent < length:
                # Dropped as a broken server or network would: the client sees a short answer.
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            if cut:
                self.finish_record(status, sent, cut=True)
            else:
                self.finish_record(status, sent)

    def send_body(self, stream, count):
        """Sends `count` bytes of `stream`, paced by --slow; the bytes sent."""
        rate = self.state.options.slow
        sent = 0
        started = time.monotonic()
        while sent < count and not self.state.stopping.is_set():
            piece = min(CHUNK, count - sent)
            if rate:
                piece = min(piece, max(1, rate // 10))
            data = stream.read(piece)
            if not data:
                break
            try:
                self.wfile.write(data)
            except OSError:
                break
            sent += len(data)
            if rate:
                due = started + sent / rate - time.monotonic()
                if due > 0 and self.state.stopping.wait(due):
                    break
        return sent


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = False
    block_on_close = True
    allow_reuse_address = True

    def process_request(self, request, client_address):
        if not self.state.slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        with self.state.lock:
            self.state.connections.add(request)
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            with self.state.lock:
                self.state.connections.discard(request)
            self.state.slots.release()

    def handle_error(self, request, client_address):
        pass  # a client that went away is not our fault

    def stop_connections(self):
        with self.state.lock:
            open_ones = list(self.state.connections)
        for connection in open_ones:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def parse_options(argv):
    parser = argparse.ArgumentParser(
        description="The maker's analytics, activity, error-report and token services and its "
                    "package server, on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (default: a free one)")
    parser.add_argument("--record", required=True, help="JSON-lines file: one line per request")
    parser.add_argument("--reports", help="folder for error reports (default: the record file's)")
    parser.add_argument("--packages", help="folder served under /packages/")
    parser.add_argument("--down", action="append", default=[], metavar="PATH",
                        help="answer 404 for this path (e.g. /v1/logAnalytics); repeatable")
    parser.add_argument("--slow", type=int, metavar="BYTES_PER_S", help="pace file answers")
    parser.add_argument("--cut-after", type=int, metavar="N",
                        help="drop the first file answer longer than N bytes after N bytes (once)")
    parser.add_argument("--cut-ranged", action="store_true",
                        help="with --cut-after: cut only an answer to a byte-range request (a "
                             "client that asks for the whole file to learn its size goes uncut)")
    parser.add_argument("--require-token", action="store_true",
                        help="refuse package requests without a token this service issued")
    options = parser.parse_args(argv)
    if options.port < 0 or options.port > 65535:
        parser.error("--port must be 0..65535")
    if options.slow is not None and options.slow <= 0:
        parser.error("--slow must be positive")
    if options.cut_after is not None and options.cut_after < 0:
        parser.error("--cut-after must not be negative")
    if options.cut_ranged and options.cut_after is None:
        parser.error("--cut-ranged needs --cut-after")
    options.reports = os.path.abspath(options.reports or os.path.dirname(os.path.abspath(options.record)))
    if not os.path.isdir(options.reports):
        parser.error("no such folder: " + options.reports)
    if options.packages:
        options.packages = os.path.realpath(options.packages)
        if not os.path.isdir(options.packages):
            parser.error("no such folder: " + options.packages)
    options.down = set(options.down)
    return options


def main(argv):
    options = parse_options(argv)
    state = State(options)
    server = Server(("127.0.0.1", options.port), Handler)
    server.state = state

    def stop(signum, frame):
        state.stopping.set()

    # Before the first line: whoever read it may stop the program at once.
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
    serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2})
    serving.start()
    while not state.stopping.wait(1):
        pass
    server.shutdown()
    serving.join()
    server.stop_connections()
    server.server_close()  # joins the connection threads
    state.record.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
