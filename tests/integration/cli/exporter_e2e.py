#!/usr/bin/env python3
"""tarvelctl exporter as a client meets it, over HTTP and HTTPS, against tarvel-sim.

- It listens on 127.0.0.1 and ends on SIGTERM with status 0.
- Malformed HTTP, an overlong request, a path, a method or a target it does not serve: each a 4xx,
  and it serves on afterwards.
- The port is free between scrapes (tarvelctl reads the same repeater then); a port that another
  tarvelctl holds reads up 0 with the reason in the log, and up 1 once it is free.
- With a web configuration: TLS with the certificate it names (relative to the file), basic
  authentication with a bcrypt hash (401 and the challenge without it, 200 with it); plain HTTP to
  it gets no metrics. A configuration with an unknown key is refused at start, naming the key.

    exporter_e2e.py TARVELCTL TARVEL_SIM
"""
import base64
import gzip
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

TARVELCTL, SIM = sys.argv[1], sys.argv[2]
failures = []
# "secret", bcrypt at cost 4.
HASH = "$2b$04$FMcMmdBSli1RAgsuGXLtEeY6dOjyr1FJTzXUNX.xRPLyUi1cFHHTS"


def check(condition, text):
    print(("  ok   " if condition else "  FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


class Exporter:
    def __init__(self, args):
        self.process = subprocess.Popen([TARVELCTL, *args], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.address = None
        for line in self.process.stderr:
            self.lines.append(line)
            match = re.search(r"listening on (https?)://([\d.]+):(\d+)/", line)
            if match:
                self.scheme, self.host, self.port = match.group(1), match.group(2), int(match.group(3))
                self.address = f"{self.scheme}://{self.host}:{self.port}"
                break
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stderr:
            self.lines.append(line)

    def log(self):
        return "".join(self.lines)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


def get(url, headers=None, context=None):
    """(status, headers, body) of a GET; a refused request's status too."""
    request = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=10, context=context) as response:
            return response.status, dict(response.headers), response.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), error.read().decode()


def raw(host, port, data):
    """The status line of what the server answers to raw bytes."""
    with socket.create_connection((host, port), timeout=10) as connection:
        connection.sendall(data)
        answer = connection.recv(4096).decode(errors="replace")
    return answer.split("\r\n", 1)[0]


def wait_for(condition, timeout=30):
    """Whether CONDITION came true; the timeout only ends a wait that would hang."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def text_of(path):
    with open(path) as file:
        return file.read()


def up_of(body, repeater):
    match = re.search(r'^tarvel_repeater_up\{repeater="' + re.escape(repeater) + r'"\} (\d)$', body, re.M)
    return match and int(match.group(1))


def main():
    work = tempfile.mkdtemp(prefix="tarvel-exporter-e2e-")
    link = os.path.join(work, "repeater")
    sim = subprocess.Popen([SIM, "--link", link], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sim.stdout.readline()
    try:
        print("plain HTTP")
        exporter = Exporter(["-p", link, "exporter", "--listen", "127.0.0.1:0", "--allow", "/dev/ttyUSB*"])
        check(exporter.address is not None and exporter.host == "127.0.0.1", f"listens on {exporter.address}")
        status, headers, body = get(exporter.address + "/metrics")
        check(status == 200 and up_of(body, link) == 1, "/metrics: the repeater is up")
        check(headers.get("Content-Type", "").startswith("text/plain; version=0.0.4"), "in the text format")
        # Prometheus asks for gzip in every scrape; the answer is one gzip member of the same text.
        for path in ["/metrics", "/probe?target=" + link]:
            request = urllib.request.Request(exporter.address + path, headers={"Accept-Encoding": "gzip"})
            with urllib.request.urlopen(request, timeout=10) as response:
                coded, coded_headers = response.read(), dict(response.headers)
            text = gzip.decompress(coded).decode()
            check(coded_headers.get("Content-Encoding") == "gzip" and text.startswith("# HELP ")
                  and up_of(text, link) == 1
                  and re.findall(r"^# TYPE .*$", text, re.M) == re.findall(r"^# TYPE .*$", body, re.M),
                  f"{path} in gzip, once, when asked for: {len(coded)} bytes for {len(text)}")
        status, headers, _ = get(exporter.address + "/metrics", {"Accept-Encoding": "gzip;q=0"})
        check(status == 200 and "Content-Encoding" not in headers, "and not when refused")
        version = subprocess.run([TARVELCTL, "-p", link, "version"], capture_output=True, text=True)
        check(version.returncode == 0, "between scrapes tarvelctl reads the repeater: " + version.stdout.strip())

        for path, expected in [("/nowhere", 404), ("/probe", 400), ("/probe?target=%2Fetc%2Fpasswd", 403),
                               ("/probe?target=%00", 400), ("/probe?target=" + link + "&target=x", 400),
                               ("/metrics/../../etc/passwd", 404)]:
            check(get(exporter.address + path)[0] == expected, f"GET {path}: {expected}")
        for data, expected in [(b"GARBAGE\r\n\r\n", "400"), (b"GET /" + b"a" * 10000 + b" HTTP/1.1\r\n\r\n", "414"),
                               (b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", "405"),
                               (b"GET /metrics HTTP/1.1\r\nHost: x\r\n" + b"X: " + b"y" * 9000 + b"\r\n\r\n", "4")]:
            line = raw(exporter.host, exporter.port, data)
            check(line.split(" ")[1:2] and line.split(" ")[1].startswith(expected),
                  f"{data[:24]!r}...: {line}")
        check(get(exporter.address + "/metrics")[0] == 200, "and it serves on")

        print("a port another command holds")
        # It holds the port from its first read on. No scrape runs before then, so its open
        # cannot meet the exporter's.
        readings = os.path.join(work, "readings")
        with open(readings, "w") as out:
            holder = subprocess.Popen([TARVELCTL, "-p", link, "status", "--watch", "0.2"],
                                      stdout=out, stderr=subprocess.STDOUT)
        check(wait_for(lambda: re.search(r"^Read 1 at", text_of(readings), re.M)),
              "the other command has read the repeater")
        check(wait_for(lambda: up_of(get(exporter.address + "/metrics")[2], link) == 0),
              "up 0 while it holds the port")
        check(wait_for(lambda: "in use by another program" in exporter.log()), "the log says why")
        holder.send_signal(signal.SIGINT)
        holder.wait(timeout=30)
        check(wait_for(lambda: up_of(get(exporter.address + "/metrics")[2], link) == 1), "up 1 once it is free")
        check(exporter.stop() == 0, "SIGTERM ends it with status 0")

        print("TLS and basic authentication")
        cert, key = os.path.join(work, "exporter.crt"), os.path.join(work, "exporter.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        web = os.path.join(work, "web.yml")
        with open(web, "w") as file:
            file.write(f"tls_server_config:\n  cert_file: exporter.crt\n  key_file: exporter.key\n"
                       f"basic_auth_users:\n  prometheus: {HASH}\n")
        secure = Exporter(["-p", link, "exporter", "--listen", "127.0.0.1:0", "--web-config", web])
        check(secure.address is not None and secure.scheme == "https", f"listens on {secure.address}")
        context = ssl.create_default_context(cafile=cert)
        status, headers, _ = get(secure.address + "/metrics", context=context)
        check(status == 401 and headers.get("WWW-Authenticate", "").startswith("Basic realm="),
              f"without credentials: {status}, {headers.get('WWW-Authenticate')}")
        wrong = "Basic " + base64.b64encode(b"prometheus:wrong").decode()
        check(get(secure.address + "/metrics", {"Authorization": wrong}, context)[0] == 401, "a wrong password: 401")
        right = "Basic " + base64.b64encode(b"prometheus:secret").decode()
        status, _, body = get(secure.address + "/metrics", {"Authorization": right}, context)
        check(status == 200 and up_of(body, link) == 1, "with them: the metrics")
        plain = "http://" + secure.address.split("://")[1]
        try:
            status = get(plain + "/metrics")[0]
        except (OSError, urllib.error.URLError):
            status = None
        check(status != 200, f"plain HTTP to it gets no metrics ({status})")
        check(secure.stop() == 0, "SIGTERM ends it")

        with open(web, "w") as file:
            file.write("tls_server_config:\n  cert_file: a\n  key_file: b\n  cipher_suites: [x]\n")
        refused = subprocess.run([TARVELCTL, "-p", link, "exporter", "--web-config", web], capture_output=True,
                                 text=True, timeout=10)
        check(refused.returncode == 2 and "cipher_suites" in refused.stderr, "an unknown key: " + refused.stderr.strip())
    finally:
        sim.terminate()
        sim.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
