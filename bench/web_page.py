#!/usr/bin/env python3
"""The web page as a person gets it, in headless Chromium: transfer size,
page load to first frame from a warm cache, and the CPU of all Chromium
processes (beyond a blank page) idle in the list, idle in the text view of a
long piece, and with PgDn held; with the program's wakes a second.

    bench/web_page.py [PAGE_DIR] [ART_FILE]

PAGE_DIR defaults to build-web/page (./build.sh web); ART_FILE, a long piece
added through the page's file picker, to the largest file of ../shared/art."""
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web", "page"))
if len(sys.argv) > 2:
    ART = os.path.abspath(sys.argv[2])
else:
    shared = os.path.join(ROOT, "..", "shared", "art")
    ART = max((os.path.join(shared, n) for n in os.listdir(shared)), key=os.path.getsize)
TICK = os.sysconf("SC_CLK_TCK")
SPAN = 10.0


def cpu_seconds(root_pid):
    """User and system time of a process and all its descendants."""
    children, times = {}, {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        pid = int(name)
        children.setdefault(int(fields[1]), []).append(pid)
        times[pid] = (int(fields[11]) + int(fields[12])) / TICK
    total, todo = 0.0, [root_pid]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0.0)
        todo.extend(children.get(pid, []))
    return total


def load(browser, pid, seconds=SPAN):
    """Share of one core the browser used over `seconds`, and the program's wakes a second."""
    wakes0 = browser.eval("window.tarnPage ? tarnPage.wakes() : 0")
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    wakes1 = browser.eval("window.tarnPage ? tarnPage.wakes() : 0")
    return 100.0 * (c1 - c0) / (t1 - t0), (wakes1 - wakes0) / (t1 - t0)


def main():
    for name in ("tarnview.js", "tarnview.wasm", "page.js", "index.html", "tarnview.data"):
        with open(os.path.join(PAGE, name), "rb") as f:
            data = f.read()
        print("%-14s %8d bytes, %7d gzipped" % (name, len(data), len(gzip.compress(data, 9))))

    server = cdp.Server(PAGE)
    browser = cdp.Browser()
    pid = browser.proc.pid
    try:
        time.sleep(2)
        blank, _ = load(browser, pid)
        print("blank page: %.2f%% of a core" % blank)

        firsts = []
        for i in range(11):
            browser.navigate(server.url)
            browser.wait_for("document.body && document.body.dataset.firstFrame")
            firsts.append(float(browser.eval("document.body.dataset.firstFrame")))
        warm = firsts[1:]
        print("load to first frame: first %.0f ms; warm median %.0f ms, max %.0f ms" %
              (firsts[0], statistics.median(warm), max(warm)))

        time.sleep(2)
        cpu, wakes = load(browser, pid)
        print("list idle: %.2f%% of a core (%.2f beyond blank), %.1f wakes/s" % (cpu, cpu - blank, wakes))

        # Under a name that sorts last, so that End reaches it.
        last = os.path.join(tempfile.mkdtemp(prefix="tarn-bench-"), "ZZLONG.ANS")
        shutil.copyfile(ART, last)
        obj = browser.page("Runtime.evaluate", expression="document.getElementById('files')")
        browser.page("DOM.setFileInputFiles", files=[last], objectId=obj["result"]["objectId"])
        browser.wait_for("/added/.test(document.getElementById('message').textContent)")
        browser.tap("Enter")  # the drive, listed again with the piece
        time.sleep(0.5)
        browser.KEYS["End"] = ("End", 35)
        browser.tap("End")
        time.sleep(0.3)
        browser.tap("Enter")
        time.sleep(3)
        cpu, wakes = load(browser, pid)
        print("text view idle (%s): %.2f%% of a core (%.2f beyond blank), %.1f wakes/s" %
              (os.path.basename(ART), cpu, cpu - blank, wakes))

        browser.key("PageDown", True)
        cpu, wakes = load(browser, pid, 4.0)
        browser.key("PageDown", False)
        print("PgDn held: %.2f%% of a core (%.2f beyond blank), %.1f wakes/s" % (cpu, cpu - blank, wakes))
        browser.screenshot(os.path.join(os.path.dirname(last), "pgdn.png"))
    finally:
        browser.close()
        server.close()


if __name__ == "__main__":
    main()
