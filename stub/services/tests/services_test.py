#!/usr/bin/env python3
"""Tests of the maker's services (makerservices.py started as a program on 127.0.0.1), the
sample suite's setup program and the published packages.

services_test.py --services makerservices.py --bin BUILD/bin --public-key PEM [--sample DIR]
"""

import argparse
import hashlib
import http.client
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ARGS = None
GUARD_S = 60  # the longest any single step may take before the test gives up on it


class Services:
    """makerservices.py running for one test, with its record file and package folder."""

    def __init__(self, folder, *options):
        self.folder = folder
        self.record = os.path.join(folder, "requests.jsonl")
        self.process = subprocess.Popen(
            [sys.executable, ARGS.services, "--record", self.record, *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        if not first.startswith("listening on http://127.0.0.1:"):
            self.process.kill()
            raise RuntimeError("the services did not start: %r %s" % (first, self.process.stderr.read()))
        self.base = first[len("listening on "):]
        self.port = int(self.base.rsplit(":", 1)[1])

    def stop(self):
        """Ends the program with SIGTERM; its exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(GUARD_S)
        finally:
            if self.process.poll() is None:
                self.process.kill()
            self.process.stdout.close()
            self.process.stderr.close()

    def records(self, count=0):
        """The records, once there are at least `count` (a file answer is recorded when its
        last byte has gone, which may be a moment after the client read it)."""
        for _ in range(GUARD_S * 20):
            with open(self.record, encoding="utf-8") as stream:
                lines = stream.readlines()
            if len(lines) >= count:
                break
            time.sleep(0.05)
        return [json.loads(line) for line in lines]

    def request(self, verb, path, body=None, headers=None):
        """(status, headers, body) of one request on a fresh connection."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=GUARD_S)
        try:
            connection.request(verb, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()


def program(name):
    return os.path.join(ARGS.bin, name)


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=GUARD_S, **kwargs)


def zip_bytes(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, content in files.items():
            archive.writestr(name, content)
    return buffer.getvalue()


class TempFolderTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="services-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def start(self, *options):
        services = Services(self.tmp, *options)
        self.addCleanup(services.stop)
        return services


class ReportServices(TempFolderTest):
    def test_each_report_is_answered_and_recorded_with_its_body(self):
        services = self.start()
        report_zip = zip_bytes({"installer_log_1.txt": "log", "log.txt.xml": "<x/>"})
        xml = "<ZOPRAAnalytics><status>started</status><v>a&b<c</v></ZOPRAAnalytics>"
        cases = [
            # verb, path, body, status, fields expected in the record
            ("POST", "/v1/logAnalytics", xml.encode(), 200, {"xml": xml}),
            ("POST", "/v1/logUserActivity", b"<UserActivity>\xc3\xa4</UserActivity>", 200,
             {"xml": "<UserActivity>\u00e4</UserActivity>"}),
            ("PUT", "/v1/reportError?token=T1&machineId=M1", report_zip, 200,
             {"token": "T1", "machineId": "M1", "entries": ["installer_log_1.txt", "log.txt.xml"]}),
            ("PUT", "/v1/reportError?token=T2&machineId=M2", b"not a zip", 200, {"entries": None}),
            ("GET", "/v1/logAnalytics", None, 405, {}),
            ("POST", "/v1/reportError", b"x", 405, {}),
            ("POST", "/v1/nothing", b"x", 404, {}),
        ]
        for verb, path, body, status, _ in cases:
            got, _, _ = services.request(verb, path, body, {"Content-Type": "application/xml"})
            self.assertEqual(status, got, path)
        records = services.records()
        self.assertEqual(len(cases), len(records))
        for (verb, path, body, status, fields), record in zip(cases, records):
            self.assertEqual((verb, path, status, len(body or b"")),
                             (record["verb"], record["path"], record["status"], record["bodySize"]))
            self.assertEqual("application/xml", record["headers"]["Content-Type"])
            for name, value in fields.items():
                self.assertEqual(value, record[name], path)
        # The reports are kept whole, each in a file of its own.
        self.assertEqual(report_zip, read_bytes(self.path(records[2]["report"])))
        self.assertEqual(b"not a zip", read_bytes(self.path(records[3]["report"])))

    def test_the_stubs_own_sender_is_recorded_with_its_body(self):
        services = self.start()
        report_zip = zip_bytes({"installer_log_1.txt": os.urandom(200000).hex()})
        cases = [
            ("POST", "/v1/logAnalytics", "<ZOPRAAnalytics><status>completed</status></ZOPRAAnalytics>".encode()),
            ("POST", "/v1/logUserActivity", "<UserActivity><activity>ä</activity></UserActivity>".encode()),
            ("PUT", "/v1/reportError?token=T&machineId=M", report_zip),
        ]
        for verb, path, body in cases:
            sent = subprocess.run([program("telemetry_probe"), "send", services.base, verb, path], input=body,
                                  capture_output=True, timeout=GUARD_S)
            self.assertEqual(0, sent.returncode, (path, sent.stderr))
        records = services.records(len(cases))
        for (verb, path, body), record in zip(cases, records):
            self.assertEqual((verb, path, 200, len(body)),
                             (record["verb"], record["path"], record["status"], record["bodySize"]))
            self.assertEqual("application/xml", record["headers"]["Content-Type"])
        self.assertEqual([cases[0][2].decode(), cases[1][2].decode()], [r["xml"] for r in records[:2]])
        self.assertEqual(report_zip, read_bytes(self.path(records[2]["report"])))

    def test_a_body_over_the_limit_is_refused_unread(self):
        services = self.start()
        with socket.create_connection(("127.0.0.1", services.port), timeout=GUARD_S) as connection:
            connection.sendall(b"POST /v1/logAnalytics HTTP/1.1\r\nHost: x\r\n"
                               b"Content-Length: 100000000\r\n\r\n<partial")
            answer = connection.recv(4096)
        self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer)

    def test_a_path_given_as_down_answers_404_and_is_recorded(self):
        services = self.start("--down", "/v1/logAnalytics")
        self.assertEqual(404, services.request("POST", "/v1/logAnalytics", b"<a/>")[0])
        self.assertEqual(200, services.request("POST", "/v1/logUserActivity", b"<a/>")[0])
        self.assertEqual([404, 200], [r["status"] for r in services.records()])

    def test_sigterm_ends_it_with_a_connection_open(self):
        services = self.start()
        with socket.create_connection(("127.0.0.1", services.port), timeout=GUARD_S) as idle:
            idle.sendall(b"GET /v1/tok")  # half a request, then nothing
            self.assertEqual(0, services.stop())


class PackageServer(TempFolderTest):
    def setUp(self):
        super().setUp()
        os.makedirs(self.path("packages", "sub"))
        self.data = os.urandom(3 * 1024 * 1024 + 12345)
        with open(self.path("packages", "sub", "pkg.zip"), "wb") as stream:
            stream.write(self.data)
        with open(self.path("secret.txt"), "w") as stream:
            stream.write("outside")
        os.symlink(self.path("secret.txt"), self.path("packages", "link.txt"))

    def test_whole_files_and_byte_ranges(self):
        services = self.start("--packages", self.path("packages"))
        status, headers, body = services.request("GET", "/packages/sub/pkg.zip")
        self.assertEqual((200, self.data), (status, body))
        etag, modified = headers["ETag"], headers["Last-Modified"]
        self.assertTrue(etag.startswith('"'), etag)  # strong: usable in If-Range
        size = len(self.data)
        cases = [
            # Range, If-Range, status, expected body, Content-Range
            ("bytes=0-9", None, 206, self.data[:10], "bytes 0-9/%d" % size),
            ("bytes=1048576-", None, 206, self.data[1048576:], "bytes 1048576-%d/%d" % (size - 1, size)),
            ("bytes=-10", None, 206, self.data[-10:], "bytes %d-%d/%d" % (size - 10, size - 1, size)),
            ("bytes=10-5000000000", None, 206, self.data[10:], "bytes 10-%d/%d" % (size - 1, size)),
            ("bytes=%d-" % size, None, 416, b"", "bytes */%d" % size),
            ("bytes=5-9", etag, 206, self.data[5:10], "bytes 5-9/%d" % size),
            ("bytes=5-9", modified, 206, self.data[5:10], "bytes 5-9/%d" % size),
            ("bytes=5-9", '"another-version"', 200, self.data, None),
            ("bytes=0-1,5-6", None, 200, self.data, None),
            ("lines=1-2", None, 200, self.data, None),
        ]
        for range_, if_range, want_status, want_body, content_range in cases:
            headers = {"Range": range_}
            if if_range:
                headers["If-Range"] = if_range
            status, answer, body = services.request("GET", "/packages/sub/pkg.zip", headers=headers)
            self.assertEqual((want_status, want_body), (status, body), (range_, if_range))
            self.assertEqual(content_range, answer.get("Content-Range"), (range_, if_range))
        status, answer, body = services.request("HEAD", "/packages/sub/pkg.zip")
        self.assertEqual((200, str(size), b""), (status, answer["Content-Length"], body))

    def test_nothing_outside_the_package_folder_is_served(self):
        services = self.start("--packages", self.path("packages"))
        for path in ["/packages/../secret.txt", "/packages/%2e%2e/secret.txt", "/packages/link.txt",
                     "/packages/sub", "/packages/", "/packages/missing.zip", "/secret.txt"]:
            status, _, body = services.request("GET", path)
            self.assertEqual(404, status, path)
            self.assertNotIn(b"outside", body)

    def test_cut_after_drops_one_answer_once(self):
        # options, the Range of each request in turn, which of them is cut
        whole = None
        cases = [([], [whole, whole, whole], [True, None, None]),
                 (["--cut-ranged"], [whole, "bytes=0-", "bytes=0-"], [None, True, None])]
        for number, (options, ranges, cuts) in enumerate(cases):
            folder = self.path("case%d" % number)
            os.makedirs(folder)
            services = Services(folder, "--packages", self.path("packages"), "--cut-after", "1500000", *options)
            self.addCleanup(services.stop)
            for wanted, cut in zip(ranges, cuts):
                headers = {"Range": wanted} if wanted else {}
                connection = http.client.HTTPConnection("127.0.0.1", services.port, timeout=GUARD_S)
                connection.request("GET", "/packages/sub/pkg.zip", headers=headers)
                response = connection.getresponse()
                if cut:
                    with self.assertRaises(http.client.IncompleteRead) as dropped:
                        response.read()
                    self.assertEqual(1500000, len(dropped.exception.partial), options)
                else:
                    self.assertEqual(self.data, response.read(), (options, wanted))
                connection.close()
            self.assertEqual(cuts, [r.get("cut") for r in services.records(3)], options)

    def test_a_slow_server_still_delivers_everything(self):
        services = self.start("--packages", self.path("packages"), "--slow", "8000000")
        self.assertEqual((200, self.data), services.request("GET", "/packages/sub/pkg.zip")[::2])

    def test_the_stubs_downloads_resume_after_the_cut(self):
        stubfetch = program("stubfetch")
        if not os.path.exists(stubfetch):
            self.skipTest("stubfetch is not built")
        with open(self.path("packages", "sub", "pkg.zip.meta"), "wb") as stream:
            stream.write(meta_of(self.data))
        # mode, where the rest is asked for from, whether it names the version it continues
        # (a verified download need not: the block hashes judge what arrives)
        cases = [(["--verified"], "bytes=1500000-", False),
                 ([], "bytes=1500000-", True)]
        for mode, rest, validated in cases:
            folder = self.path("run%d" % len(mode))
            os.makedirs(folder)
            services = Services(folder, "--packages", self.path("packages"), "--cut-after", "1500000")
            self.addCleanup(services.stop)
            target = os.path.join(folder, "download.zip")
            result = run([stubfetch, services.base + "/packages/sub/pkg.zip", target, *mode, "--quiet"])
            self.assertEqual(0, result.returncode, result.stdout + result.stderr)
            self.assertEqual(self.data, read_bytes(target), mode)
            files = [r for r in services.records(3) if r["path"] == "/packages/sub/pkg.zip"]
            self.assertEqual([True], [r.get("cut") for r in files if r.get("cut")], mode)
            after = files[[r.get("cut") for r in files].index(True) + 1:]
            self.assertEqual(rest, after[0]["headers"].get("Range", "")[:len(rest)], (mode, files))
            self.assertEqual(validated, "If-Range" in after[0]["headers"], (mode, files))
            self.assertEqual(206, after[0]["status"], mode)


def read_bytes(path):
    with open(path, "rb") as stream:
        return stream.read()


def meta_of(data):
    """The block-hash meta: the size (64-bit little-endian), then SHA-1 of every 1 MiB block."""
    block = 1024 * 1024
    digests = b"".join(hashlib.sha1(data[i:i + block]).digest() for i in range(0, len(data), block))
    return len(data).to_bytes(8, "little") + digests


class TokenService(TempFolderTest):
    def test_the_stubs_token_client_gets_a_tokenized_address_that_works(self):
        os.makedirs(self.path("packages"))
        with open(self.path("packages", "p.exe"), "wb") as stream:
            stream.write(b"package")
        services = self.start("--packages", self.path("packages"), "--require-token")
        token_url = services.base + "/v1/token"
        cases = [
            (services.base + "/packages/p.exe", services.base + "/packages/p.exe?token="),
            (services.base + "/packages/p.exe?lang=zh", services.base + "/packages/p.exe?lang=zh&token="),
        ]
        for address, prefix in cases:
            probe = run([program("telemetry_probe"), "token", token_url, address])
            self.assertEqual(0, probe.returncode, probe.stderr)
            tokenized = probe.stdout.strip()
            self.assertTrue(tokenized.startswith(prefix), tokenized)
            status, _, body = services.request("GET", tokenized[len(services.base):])
            self.assertEqual((200, b"package"), (status, body))
        # Without a token, or with one this service never issued, the package is refused.
        for path in ["/packages/p.exe", "/packages/p.exe?token=0123456789abcdef"]:
            self.assertEqual(403, services.request("GET", path)[0], path)
        # GET with the address in the query answers the same way.
        status, _, body = services.request("GET", "/v1/token?url=http%3A%2F%2Fh%2Fa")
        self.assertEqual(200, status)
        self.assertTrue(json.loads(body)["tokenizedUrl"].startswith("http://h/a?token="))

    def test_an_address_the_answer_cannot_carry_is_refused_and_left_unchanged(self):
        services = self.start()
        for address in ["ftp://h/p.exe", "not an address", 'http://h/p"q', "http://h/p\\q"]:
            probe = run([program("telemetry_probe"), "token", services.base + "/v1/token", address])
            self.assertEqual((1, address), (probe.returncode, probe.stdout.strip()), address)
        self.assertEqual({400}, {r["status"] for r in services.records()})


class SampleSetup(TempFolderTest):
    def setUp(self):
        super().setUp()
        if not ARGS.sample:
            self.skipTest("the sample suite is not built")
        self.home = self.path("home")
        self.data_home = self.path("data")
        os.makedirs(self.home)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data_home)

    def setup(self, *args, program_path=None, cwd=None):
        return run([program_path or os.path.join(ARGS.sample, "setup.exe"), *args], env=self.env,
                   cwd=cwd or self.tmp)

    def default_dir(self):
        return os.path.join(self.home, ".local", "opt", "Figmora")

    def entry(self):
        return os.path.join(self.data_home, "applications", "Figmora.desktop")

    def test_command_lines(self):
        log = self.path("logs", "log_1.txt")
        os.makedirs(self.path("logs"))
        cases = [
            # arguments, exit code the parent sees, installed, what it does on stdout
            ([], 0, True, True),
            (["/qn"], 0, True, False),
            (["/QN", "EXITCODE=3010"], 3010 & 0xFF, True, False),
            (["EXITCODE=1602"], 1602 & 0xFF, False, True),
            (["/qn", "EXITCODE=1603"], 1603 & 0xFF, False, False),
            (["/unknown"], 1639 & 0xFF, False, False),
            (["/log"], 1639 & 0xFF, False, False),
            (["EXITCODE=x"], 1639 & 0xFF, False, False),
            (["/log", self.path("no-such-folder", "l.txt")], 1622 & 0xFF, False, False),
            (["/qn", "/L*v", log, "LAUNCHONEXIT=C:\\Figmora\\Figmora.exe /start", "OTHER=1"], 0, True, False),
        ]
        for args, code, installed, prints in cases:
            shutil.rmtree(self.home, True)
            shutil.rmtree(self.data_home, True)
            result = self.setup(*args)
            self.assertEqual(code, result.returncode, (args, result.stderr))
            self.assertEqual(installed, os.path.isfile(os.path.join(self.default_dir(), "Figmora")), args)
            self.assertEqual(installed, os.path.isfile(self.entry()), args)
            self.assertEqual(prints, result.stdout != "", (args, result.stdout))
            if installed and prints:
                self.assertIn("[4/4] 100% ", result.stdout)
            if code in (1639 & 0xFF, 1622 & 0xFF):
                self.assertNotEqual("", result.stderr, args)
        # The log of the last run says what it did, the launch-on-exit text included.
        with open(log, encoding="utf-8") as stream:
            text = stream.read()
        self.assertIn("Launch on exit: C:\\Figmora\\Figmora.exe /start", text)
        self.assertIn("Property OTHER=1", text)
        self.assertIn("Figmora is installed", text)

    def test_installs_files_and_a_menu_entry_that_starts_them(self):
        folder = "odd \"$`%\\ name"
        result = self.setup("/qn", "INSTALLDIR=" + folder)
        self.assertEqual(0, result.returncode, result.stderr)
        installed = os.path.join(self.tmp, folder)
        self.assertEqual({"Figmora", "README.txt", "version.txt"}, set(os.listdir(installed)))
        self.assertTrue(os.access(os.path.join(installed, "Figmora"), os.X_OK))
        self.assertFalse(os.path.exists(self.default_dir()))
        if shutil.which("desktop-file-validate"):
            check = run(["desktop-file-validate", self.entry()])
            self.assertEqual("", check.stdout + check.stderr)
        # The entry's command, unquoted as the desktop does, runs the installed launcher.
        with open(self.entry(), encoding="utf-8") as stream:
            exec_line = [line for line in stream if line.startswith("Exec=")][0]
        command = exec_line[len("Exec="):].rstrip("\n").replace("\\\\", "\\").replace("%%", "%")
        launched = run(["/bin/sh", "-c", command])
        self.assertEqual(0, launched.returncode, launched.stderr)
        self.assertIn("Figmora 20.1.0 in " + installed, launched.stdout)

    def test_a_failed_step_removes_what_the_run_created(self):
        os.makedirs(self.data_home)
        with open(os.path.join(self.data_home, "applications"), "w") as stream:
            stream.write("a file where the applications folder belongs")
        result = self.setup("/qn")
        self.assertEqual(1603 & 0xFF, result.returncode)
        self.assertIn("applications", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local")))

    def test_a_folder_name_that_no_menu_entry_can_carry_is_refused(self):
        result = self.setup("/qn", "INSTALLDIR=" + self.path("two\nlines"))
        self.assertEqual(1603 & 0xFF, result.returncode)
        self.assertFalse(os.path.exists(self.path("two\nlines")))


class PublishedPackages(TempFolderTest):
    def setUp(self):
        super().setUp()
        if not ARGS.sample or not os.path.isdir(os.path.join(ARGS.sample, "publish")):
            self.skipTest("the sample packages are not published")
        self.publish = os.path.join(ARGS.sample, "publish")

    def names(self):
        names = ["Figmora.zip", "FigmoraSetup.exe", "Figmora.msi"]
        if os.path.exists(os.path.join(self.publish, "webstub")):
            names.append("webstub")
        return names

    def test_each_package_is_signed_and_its_meta_matches(self):
        for name in self.names():
            package = os.path.join(self.publish, name)
            verify = run([program("pkgsign"), "verify", ARGS.public_key, package])
            self.assertEqual(0, verify.returncode, verify.stderr)
            data = read_bytes(package)
            self.assertEqual(meta_of(data), read_bytes(package + ".meta"), name)

    def test_each_package_downloads_verified_from_the_services(self):
        stubfetch = program("stubfetch")
        if not os.path.exists(stubfetch):
            self.skipTest("stubfetch is not built")
        services = self.start("--packages", self.publish)
        for name in self.names():
            target = self.path(name)
            result = run([stubfetch, services.base + "/packages/" + name, target, "--verified", "--quiet"])
            self.assertEqual(0, result.returncode, result.stdout + result.stderr)
            self.assertEqual(read_bytes(os.path.join(self.publish, name)), read_bytes(target))

    def test_the_zip_installs_its_files_through_its_setup(self):
        with zipfile.ZipFile(os.path.join(self.publish, "Figmora.zip")) as archive:
            names = set(archive.namelist())
            self.assertTrue({"setup.exe", "Files/Licence.txt", "Files/brushes/default.brushes"} <= names, names)
            self.assertTrue((archive.getinfo("setup.exe").external_attr >> 16) & 0o100)
        unpacked = self.path("unpacked")
        result = run(["unzip", "-q", os.path.join(self.publish, "Figmora.zip"), "-d", unpacked])
        self.assertEqual(0, result.returncode, result.stderr)
        home = self.path("home")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=self.path("data"))
        result = run([os.path.join(unpacked, "setup.exe"), "/qn"], env=env)
        self.assertEqual(0, result.returncode, result.stderr)
        installed = os.path.join(home, ".local", "opt", "Figmora")
        self.assertEqual(read_bytes(os.path.join(unpacked, "Files", "brushes", "default.brushes")),
                         read_bytes(os.path.join(installed, "brushes", "default.brushes")))
        self.assertTrue(os.path.isfile(os.path.join(installed, "templates", "poster.txt")))

    def test_the_installer_database_installs_into_the_users_data_folder(self):
        package = os.path.join(self.publish, "Figmora.msi")
        env = dict(os.environ, HOME=self.path("home"), XDG_DATA_HOME=self.path("data"),
                   MACHINE_ROOT=self.path("machine"))
        os.makedirs(self.path("machine"))
        expected = {"Licence.txt", os.path.join("templates", "poster.txt"),
                    os.path.join("brushes", "default.brushes")}
        for properties, folder in [("", self.path("data", "Figmora")),
                                   ('INSTALLDIR="%s/"' % self.path("chosen place"), self.path("chosen place"))]:
            result = run([program("install_probe"), package, properties], env=env)
            self.assertEqual(0, result.returncode, result.stdout + result.stderr)
            installed = {os.path.relpath(os.path.join(top, name), folder)
                         for top, _, names in os.walk(folder) for name in names}
            self.assertEqual(expected, installed, properties)
        with zipfile.ZipFile(os.path.join(self.publish, "Figmora.zip")) as archive:
            self.assertEqual(archive.read("Files/brushes/default.brushes"),
                             read_bytes(self.path("data", "Figmora", "brushes", "default.brushes")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--services", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--public-key", required=True)
    parser.add_argument("--sample")
    ARGS, rest = parser.parse_known_args()
    for name in ("services", "bin", "public_key", "sample"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
