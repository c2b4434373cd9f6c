"""Headless Chromium driven through the DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ended by a NUL byte on fds 3 and 4),
and a local static web server. Standard library only."""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise SystemExit("no chromium found (./build.sh web-test installs it)")


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Server:
    """Serves a directory on 127.0.0.1 at a free port until closed."""

    def __init__(self, directory):
        handler = functools.partial(Quiet, directory=directory)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    def __init__(self, width=1024, height=800, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="tarn-chromium-")
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        def fds():
            # Copies first: a pipe may already sit on 3 or 4, where dup2
            # onto itself would leave it closed at exec.
            r, w = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        args = [chromium_binary(), "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
                "--disable-gpu", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height), *extra_args,
                "about:blank"]
        # Python-made fds are not inherited; the two dup2 copies are.
        self.proc = subprocess.Popen(args, close_fds=False, preexec_fn=fds,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        target = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in target if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")

    def _send(self, message):
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")

    def _receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_chrome, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium went away")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self._send(message)
        while True:
            reply = self._receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def page(self, method, **params):
        return self.call(method, self.session, **params)

    def eval(self, expression):
        """The value of a page expression (promises awaited)."""
        result = self.page("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("page: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, timeout=10.0, step=0.05):
        """Polls until the expression is truthy; its last value either way."""
        end = time.monotonic() + timeout
        while True:
            value = self.eval(expression)
            if value or time.monotonic() > end:
                return value
            time.sleep(step)

    def navigate(self, url):
        self.page("Page.navigate", url=url)

    # Keys as a person types them: KeyboardEvent.code and .key as the browser
    # sets them.
    KEYS = {
        "ArrowDown": ("ArrowDown", 40), "ArrowUp": ("ArrowUp", 38), "Enter": ("Enter", 13),
        "Escape": ("Escape", 27), "PageDown": ("PageDown", 34), "End": ("End", 35), "NumpadAdd": ("+", 107),
    }

    def key(self, code, down):
        name, vk = self.KEYS[code]
        params = {"type": "keyUp", "code": code, "key": name, "windowsVirtualKeyCode": vk}
        if down:
            # A key that types a character goes down with its text.
            params["type"] = "keyDown" if len(name) == 1 else "rawKeyDown"
            if len(name) == 1:
                params["text"] = name
        self.page("Input.dispatchKeyEvent", **params)

    def tap(self, code, hold=0.03):
        self.key(code, True)
        time.sleep(hold)
        self.key(code, False)

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)
        shutil.rmtree(self.profile, ignore_errors=True)
