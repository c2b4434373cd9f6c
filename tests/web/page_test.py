#!/usr/bin/env python3
"""The web page in headless Chromium: its pictures against tarnview-run's for
the same keys, the sign-off, Start again, files added to drive C:, and a page
opened from file://.

    page_test.py PAGE_DIR TARNVIEW_RUN SAMPLES_DIR [ARTIFACT_DIR]

Prints one line per check and 'N passed, N failed'; exits 1 on a failure."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

PAGE, RUNNER, SAMPLES = (os.path.abspath(p) for p in sys.argv[1:4])
ARTIFACTS = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else tempfile.mkdtemp(prefix="tarn-page-")
os.makedirs(ARTIFACTS, exist_ok=True)

# One run of the viewer, as keys; the runner makes the reference shots of it.
SESSION = """
frames 10
shot {ref}/browser.png
tap Down
tap Enter
frames 40
shot {ref}/text.png
tap PgDn
frames 10
shot {ref}/text-down.png
tap Esc
frames 10
tap KpPlus
frames 3
tap Down
tap Down
tap Enter
frames 70
shot {ref}/overview.png
tap Esc
frames 10
tap Esc
ms 4000
"""
# Down once in the first screen (pressed while the page is hidden).
DOWN = """
frames 10
tap Down
frames 10
shot {ref}/down.png
"""
# After added files: Enter on the drive lists it again.
RELIST = """
frames 10
tap Enter
frames 20
shot {ref}/added.png
"""

ART = b"\x1b[1;33mAdded\x1b[0m from the person's own disk.\r\n"


def run_reference(root, script, ref):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script.format(ref=ref))
    try:
        out = subprocess.run([RUNNER, "--root", root, "--start", root, f.name], capture_output=True, timeout=120)
    finally:
        os.unlink(f.name)
    return out.stdout.decode()


# How far the page's picture is from a reference PNG: differing pixels of the
# scan-out's own picture, and of the canvas against the reference scaled to
# the canvas as the window scales it (each axis blown up by the whole multiple
# that first reaches the place, then sampled linearly at each pixel's centre,
# across and then down, in 1/256ths); -1 for another size.
DIFF = """
(async (url) => {
  const taps = (native, target) => {
    const k = Math.max(1, Math.ceil(target / native)), big = native * k, out = [];
    for (let o = 0; o < target; o++) {
      const p = Math.max(0, Math.floor((2 * o + 1) * big * 256 / (2 * target)) - 128);
      const i0 = Math.min(p >> 8, big - 1), i1 = Math.min(i0 + 1, big - 1);
      const a = Math.floor(i0 / k), b = Math.floor(i1 / k);
      out.push([a, b, a === b ? 0 : p & 255]);
    }
    return out;
  };
  const scaled = (source, w, h) => {
    const sw = source.width, sh = source.height;
    const src = source.getContext('2d').getImageData(0, 0, sw, sh).data;
    const across = new Uint8Array(sh * w * 4);
    taps(sw, w).forEach(([a, b, t], x) => {
      for (let y = 0; y < sh; y++)
        for (let c = 0; c < 3; c++)
          across[(y * w + x) * 4 + c] = (src[(y * sw + a) * 4 + c] * (256 - t) + src[(y * sw + b) * 4 + c] * t) >> 8;
    });
    const out = document.createElement('canvas');
    out.width = w; out.height = h;
    const img = new ImageData(w, h);
    taps(sh, h).forEach(([a, b, t], y) => {
      for (let i = 0; i < w * 4; i++)
        img.data[y * w * 4 + i] = (i & 3) === 3 ? 255 : (across[a * w * 4 + i] * (256 - t) + across[b * w * 4 + i] * t) >> 8;
    });
    out.getContext('2d').putImageData(img, 0, 0);
    return out;
  };
  const img = new Image();
  img.src = url;
  await img.decode();
  const ref = document.createElement('canvas');
  ref.width = img.width; ref.height = img.height;
  ref.getContext('2d').drawImage(img, 0, 0);
  const count = (x, y) => {
    if (x.width !== y.width || x.height !== y.height) return -1;
    const a = x.getContext('2d').getImageData(0, 0, x.width, x.height).data;
    const b = y.getContext('2d').getImageData(0, 0, y.width, y.height).data;
    let d = 0;
    for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) d++;
    return d;
  };
  const screen = document.getElementById('screen');
  const shown = tarnPage.native();
  return [shown ? count(shown, ref) : -1, count(screen, scaled(ref, screen.width, screen.height))];
})(%r)
"""

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print("%s %s%s" % ("ok  " if ok else "FAIL", name, (": " + detail) if detail and not ok else ""), flush=True)


def matches(browser, name, url, timeout=8.0):
    """Waits until the page shows the reference; a screenshot either way."""
    end = time.monotonic() + timeout
    while True:
        diff = browser.eval(DIFF % url)
        if diff == [0, 0] or time.monotonic() > end:
            break
        time.sleep(0.1)
    browser.screenshot(os.path.join(ARTIFACTS, "page-%s.png" % name))
    check(name, diff == [0, 0], "differing pixels (scan-out, canvas): %s" % diff)


def message(browser):
    return browser.eval("document.getElementById('message').textContent")


def main():
    site = tempfile.mkdtemp(prefix="tarn-site-")
    ref = os.path.join(site, "ref")
    os.makedirs(ref)
    for name in os.listdir(PAGE):
        os.symlink(os.path.join(PAGE, name), os.path.join(site, name))
    final_text = run_reference(SAMPLES, SESSION, ref)
    run_reference(SAMPLES, DOWN, ref)

    # Drive C: as it is once the files below are added.
    added_dir = os.path.join(site, "added")
    os.makedirs(os.path.join(added_dir, "Folder Art"))
    with open(os.path.join(added_dir, "my long piece.ans"), "wb") as f:
        f.write(ART)
    with open(os.path.join(added_dir, "Folder Art", "inner.ans"), "wb") as f:
        f.write(ART)
    too_big = os.path.join(site, "huge.ans")
    with open(too_big, "wb") as f:
        f.truncate(65 << 20)
    drive = os.path.join(site, "drive")
    shutil.copytree(SAMPLES, drive)
    shutil.copytree(added_dir, drive, dirs_exist_ok=True)
    run_reference(drive, RELIST, ref)

    server = cdp.Server(site)
    browser = cdp.Browser()
    try:
        browser.navigate(server.url)
        ready = browser.wait_for("document.body.dataset.firstFrame")
        check("the page shows a first frame", bool(ready))
        place = browser.eval("""(s => { const r = s.getBoundingClientRect();
            return [s.width, s.height, r.width * devicePixelRatio, r.height * devicePixelRatio]; })(
            document.getElementById('screen'))""")
        check("the canvas holds its place's device pixels, so the browser shows it 1:1",
              place[:2] == place[2:] and place[0] > 640, "canvas and place: %s" % place)
        matches(browser, "browser", "ref/browser.png")

        browser.tap("ArrowDown")
        browser.tap("Enter")
        matches(browser, "text-view", "ref/text.png")
        browser.tap("PageDown")  # a scroll: the rows shown again are not scaled again
        matches(browser, "text-view-scrolled", "ref/text-down.png")

        browser.tap("Escape")
        time.sleep(0.3)
        browser.tap("NumpadAdd")
        browser.tap("ArrowDown")
        browser.tap("ArrowDown")
        browser.tap("Enter")
        matches(browser, "overview-320x200", "ref/overview.png")

        browser.tap("Escape")
        time.sleep(0.3)
        browser.tap("Escape")
        ended = browser.wait_for("document.body.dataset.ended", timeout=10)
        check("Esc in the browser ends the program", ended == "0", "ended: %r" % ended)
        shown = browser.eval("document.getElementById('screen').getAttribute('aria-label')")
        check("the sign-off stays on the page", shown == final_text, "%r against %r" % (shown, final_text))
        check("Start again is offered", browser.eval("!document.getElementById('again').hidden"))
        browser.screenshot(os.path.join(ARTIFACTS, "page-sign-off.png"))

        browser.eval("document.getElementById('again').click()")
        matches(browser, "started-again", "ref/browser.png")

        # Hidden behind another tab the page wakes the program for keys only
        # and draws nothing; seen again, it shows what the keys did.
        ours = browser.call("Target.getTargets")["targetInfos"]
        ours = next(t["targetId"] for t in ours if t["type"] == "page")
        other = browser.call("Target.createTarget", url="about:blank")["targetId"]
        hidden = browser.wait_for("document.hidden")
        time.sleep(0.5)
        counts = "[tarnPage.wakes(), tarnPage.draws()]"
        before = browser.eval(counts)
        time.sleep(2.0)
        idle = browser.eval(counts)
        browser.tap("ArrowDown")
        time.sleep(1.0)
        keyed = browser.eval(counts)
        check("a hidden page neither wakes the program nor draws",
              hidden and idle == before, "wakes and draws %s, then %s" % (before, idle))
        check("a key wakes a hidden page, which still draws nothing",
              keyed[0] > idle[0] and keyed[1] == idle[1], "wakes and draws %s, then %s" % (idle, keyed))
        browser.call("Target.activateTarget", targetId=ours)
        browser.call("Target.closeTarget", targetId=other)
        browser.wait_for("!document.hidden")
        matches(browser, "seen-again", "ref/down.png")
        browser.tap("ArrowUp")
        matches(browser, "back-up", "ref/browser.png")

        # Files and a folder through the pickers, one too big for the page.
        def pick(input_id, paths):
            obj = browser.page("Runtime.evaluate", expression="document.getElementById(%r)" % input_id)
            browser.page("DOM.setFileInputFiles", files=paths, objectId=obj["result"]["objectId"])

        pick("files", [os.path.join(added_dir, "my long piece.ans"), too_big])
        said = browser.wait_for("(t => /added/.test(t) && t)(document.getElementById('message').textContent)")
        check("a picked file is added, one too big is refused",
              bool(said) and "1 file added" in said and "huge.ans left out" in said, "message: %r" % message(browser))
        pick("folder", [os.path.join(added_dir, "Folder Art")])
        said = browser.wait_for("(t => /1 file added/.test(t) && !/huge/.test(t) && t)"
                                "(document.getElementById('message').textContent)")
        check("a picked folder is added under its name", bool(said), "message: %r" % message(browser))
        browser.tap("Enter")
        matches(browser, "added-files-listed", "ref/added.png")

        # Dropped on the page: a file is added, a pack is left out with a word why.
        browser.eval("""(() => {
          const dt = new DataTransfer();
          dt.items.add(new File(['\\x1b[31mdropped'], 'dropped.ans'));
          dt.items.add(new File(['PK\\x03\\x04'], 'PACK.ZIP'));
          document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
        })()""")
        said = browser.wait_for("(t => /PACK/.test(t) && t)(document.getElementById('message').textContent)")
        check("a dropped file is added, a dropped pack left out",
              bool(said) and "1 file added" in said and "PACK.ZIP left out" in said, "message: %r" % message(browser))

        # Down held moves the highlight with the keyboard's own repeats; when
        # the page loses the focus the key goes up and the highlight stays.
        browser.key("ArrowDown", True)
        time.sleep(0.7)
        browser.eval("window.dispatchEvent(new Event('blur'))")
        time.sleep(0.1)
        held = browser.eval("tarnPage.native().toDataURL()")
        time.sleep(1.0)
        check("losing the focus lets go of a held key", browser.eval("tarnPage.native().toDataURL()") == held)
        browser.key("ArrowDown", False)
    finally:
        browser.close()

    # Opened as a file, the page says how to serve it.
    browser = cdp.Browser()
    try:
        browser.navigate("file://" + os.path.join(PAGE, "index.html"))
        said = browser.wait_for("(t => /serve/.test(t) && t)(document.getElementById('message').textContent)")
        check("a page opened from file:// says how to serve it", bool(said), "message: %r" % message(browser))
    finally:
        browser.close()
        server.close()
        shutil.rmtree(site, ignore_errors=True)

    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    print("screenshots in " + ARTIFACTS)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
