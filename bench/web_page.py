#!/usr/bin/env python3
"""The web page as a person gets it, in headless Chromium: transfer size,
page load to first frame from a warm cache, and the CPU of all Chromium
processes (beyond a blank page) idle in the list, idle in the text view of a
long piece, and with PgDn held; with the program's wakes and the pictures
drawn a second. A key held through the DevTools protocol costs Chromium
itself CPU on any page, so PgDn held is also given beyond the page with the
program ended and a key held.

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
SPAN = 15.0


def cpu_seconds(root_pid):
    """Time on a CPU of a process and all its descendants, every thread, to
    the nanosecond (schedstat; the clock ticks of stat are 10 ms coarse)."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(ppid, []).append(int(name))
    total, todo = 0, [root_pid]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
    return total / 1e9


COUNTS = "window.tarnPage ? [tarnPage.wakes(), tarnPage.draws()] : [0, 0]"


def load(browser, pid, seconds=SPAN, windows=5):
    """Share of one core the browser used, the median of `windows` spans that
    fill `seconds` (Chromium's own housekeeping comes in bursts), and the
    program's wakes and drawn pictures a second."""
    counts0, t0 = browser.eval(COUNTS), time.monotonic()
    shares = []
    for _ in range(windows):
        c0, s0 = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds / windows)
        shares.append(100.0 * (cpu_seconds(pid) - c0) / (time.monotonic() - s0))
    counts1, t1 = browser.eval(COUNTS), time.monotonic()
    return (statistics.median(shares), (counts1[0] - counts0[0]) / (t1 - t0), (counts1[1] - counts0[1]) / (t1 - t0))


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
        blank = load(browser, pid)[0]
        print("blank page: %.2f%% of a core" % blank)

        firsts = []
        for i in range(11):
            browser.navigate(server.url)
            browser.wait_for("document.body && document.body.dataset.firstFrame")
            firsts.append(float(browser.eval("document.body.dataset.firstFrame")))
        warm = firsts[1:]
        print("load to first frame: first %.0f ms; warm median %.0f ms, max %.0f ms" %
              (firsts[0], statistics.median(warm), max(warm)))

        # The browser finishes compiling the module in the background for a
        # while after a load.
        time.sleep(8)
        figures = [("list idle", *load(browser, pid))]

        # Under a name that sorts last, so that End reaches it.
        last = os.path.join(tempfile.mkdtemp(prefix="tarn-bench-"), "ZZLONG.ANS")
        shutil.copyfile(ART, last)
        obj = browser.page("Runtime.evaluate", expression="document.getElementById('files')")
        browser.page("DOM.setFileInputFiles", files=[last], objectId=obj["result"]["objectId"])
        browser.wait_for("/added/.test(document.getElementById('message').textContent)")
        browser.tap("Enter")  # the drive, listed again with the piece
        time.sleep(0.5)
        browser.tap("End")
        time.sleep(0.3)
        browser.tap("Enter")
        time.sleep(3)
        figures.append(("text view idle (%s)" % os.path.basename(ART), *load(browser, pid)))

        browser.key("PageDown", True)
        figures.append(("PgDn held", *load(browser, pid, 8.0, 4)))
        browser.key("PageDown", False)
        browser.screenshot(os.path.join(os.path.dirname(last), "pgdn.png"))

        # The same page with the program ended: the canvas shown, no wakes.
        browser.tap("Escape")
        time.sleep(0.5)
        browser.tap("Escape")
        browser.wait_for("document.body.dataset.ended")
        time.sleep(1)
        still = load(browser, pid)[0]
        browser.key("PageDown", True)
        still_held = load(browser, pid, 8.0, 4)[0]
        browser.key("PageDown", False)
        print("page with the program ended: %.2f%% of a core, %.2f%% with a key held" % (still, still_held))
        for name, cpu, wakes, draws in figures:
            held = ", %.2f beyond the ended page with a key held" % (cpu - still_held) if "held" in name else ""
            print("%s: %.2f%% of a core, %.2f beyond the blank page%s, %.2f beyond the ended page; "
                  "%.1f wakes/s, %.1f pictures/s" % (name, cpu, cpu - blank, held, cpu - still, wakes, draws))
    finally:
        browser.close()
        server.close()


if __name__ == "__main__":
    main()
