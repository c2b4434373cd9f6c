// The page around the viewer: the canvas at 4:3, the keys, the waits of the
// program, and the files a person adds to drive C:.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  // ?scale=N shows the picture at N times 640x480; ?fit=window (the default)
  // fills the page.
  const scale = Math.max(0, parseInt(params.get('scale'), 10) || 0);
  const screen = document.getElementById('screen');
  const message = document.getElementById('message');
  const again = document.getElementById('again');
  let firstFrame = 0;
  let ready = false;  // the program takes calls
  // Where the scan-out's own picture of the canvas lies in the program's memory.
  let shown = null;
  const say = (text) => { message.textContent = text; };

  if (location.protocol === 'file:') {
    say('Browsers do not run this page from a file: serve its folder (python3 -m http.server) and open it at http://localhost:8000/.');
    return;
  }

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    let w, h;
    if (scale) {
      document.body.classList.add('scaled');
      w = 640 * scale / dpr;
      h = 480 * scale / dpr;
    } else {
      const stage = document.getElementById('stage');
      const W = stage.clientWidth, H = stage.clientHeight;
      if (W * 3 > H * 4) { h = H; w = H * 4 / 3; } else { w = W; h = W * 3 / 4; }
    }
    // The canvas holds the picture in exactly its place's device pixels:
    // the viewer scales it there as the window does (whole multiples, then
    // smooth), and the browser shows it 1:1.
    const pw = Math.max(1, Math.round(w * dpr)), ph = Math.max(1, Math.round(h * dpr));
    screen.style.width = pw / dpr + 'px';
    screen.style.height = ph / dpr + 'px';
    if (screen.width !== pw || screen.height !== ph) {
      screen.width = pw;
      screen.height = ph;
      if (ready) Module._tarn_place(pw, ph);
    }
  }
  // Opaque, and shown without waiting for the page's own painting: the
  // browser composites it with less work.
  const context = screen.getContext('2d', { alpha: false, desynchronized: true });

  // The program's waits: until a moment, or a key. A hidden page sets no
  // timer; it wakes the program when it is seen again.
  let wakeUp = null, timer = 0, wakes = 0, draws = 0;
  function wake() {
    if (!wakeUp) return;
    ++wakes;
    const w = wakeUp;
    wakeUp = null;
    clearTimeout(timer);
    w();
  }

  const Module = {
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    tarnSleep(atMs, w) {
      wakeUp = w;
      if (!document.hidden) timer = setTimeout(wake, Math.max(0, Math.ceil(atMs - performance.now())));
    },
    onRuntimeInitialized() {
      ready = true;
      Module._tarn_place(screen.width, screen.height);
    },
    tarnDraw(rgba, w, h, nativeAt, nativeW, nativeH) {
      ++draws;
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), w, h), 0, 0);
      shown = { at: nativeAt, width: nativeW, height: nativeH };
      if (!firstFrame) {
        firstFrame = performance.now();
        document.body.dataset.firstFrame = firstFrame.toFixed(1);
        say('Drop art files or folders on the page to add them to C:\\.');
      }
    },
    tarnEnded(code) {
      screen.setAttribute('aria-label', Module.UTF8ToString(Module._tarn_final_text()));
      document.body.dataset.ended = String(code);
      again.hidden = false;
    },
    onAbort: (what) => say('The viewer stopped: ' + what),
  };

  function keyEvent(e, down) {
    Module.stringToUTF8(e.code, Module._tarn_code(), 32);
    const typed = [...e.key].length === 1 ? e.key.codePointAt(0) : 0;
    const taken = Module._tarn_key(down ? 1 : 0, e.repeat ? 1 : 0, typed, e.getModifierState('AltGraph') ? 1 : 0);
    // The browser keeps its own shortcuts (Ctrl or Meta with a key, F5, F11,
    // F12); every other key is the viewer's.
    const browsers = e.metaKey || (e.ctrlKey && e.code !== 'Pause' && !e.code.startsWith('Control')) ||
                     e.code === 'F5' || e.code === 'F11' || e.code === 'F12';
    if (!browsers && Module._tarn_pc_key()) e.preventDefault();
    if (taken) wake();
  }

  function start() {
    window.addEventListener('keydown', (e) => keyEvent(e, true));
    window.addEventListener('keyup', (e) => keyEvent(e, false));
    window.addEventListener('blur', () => { if (Module._tarn_blur()) wake(); });
    document.addEventListener('visibilitychange', () => {
      Module._tarn_hidden(document.hidden ? 1 : 0);
      if (document.hidden) clearTimeout(timer); else wake();
    });
    again.addEventListener('click', () => {
      again.hidden = true;
      again.blur();
      delete document.body.dataset.ended;
      screen.setAttribute('aria-label', 'Tarnwick ANSI Viewer');
      Module._tarn_run();
    });
    startFiles();
  }

  // ---- files added to drive C: ---------------------------------------------
  // They live in the page's memory (the in-memory file system under /c) for
  // as long as the page is open; the DOS layer gives them their short names.
  const ADDED_LIMIT = 64 << 20;
  const added = new Map();  // path under /c to bytes, for the limit
  let addedBytes = 0;
  const PACK = /\.(zip|lzh|lha|rar|7z)$/i;

  // A path from the browser, as the parts below /c: no empty, "." or ".."
  // part, so nothing lands outside the drive.
  const partsOf = (path) => path.split(/[\\/]/).filter((p) => p !== '' && p !== '.' && p !== '..');

  async function addFiles(items) {
    let copied = 0;
    const tooBig = [], failed = [], packs = [];
    for (const { path, file } of items) {
      const parts = partsOf(path);
      if (parts.length === 0) continue;
      const where = '/c/' + parts.join('/');
      if (PACK.test(file.name)) { packs.push(file.name); continue; }
      const before = added.get(where) || 0;
      if (addedBytes - before + file.size > ADDED_LIMIT) { tooBig.push(file.name); continue; }
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (parts.length > 1) Module.FS.mkdirTree('/c/' + parts.slice(0, -1).join('/'));
        Module.FS.writeFile(where, bytes);
        addedBytes += bytes.length - before;
        added.set(where, bytes.length);
        copied++;
      } catch (err) {
        failed.push(file.name);
      }
    }
    const notes = [];
    if (copied) notes.push(copied + (copied === 1 ? ' file' : ' files') + ' added to C:\\; Enter on the drive or "." lists them');
    if (tooBig.length) notes.push(listed(tooBig) + ' left out: the page holds at most ' + (ADDED_LIMIT >> 20) + ' MB of added files');
    if (failed.length) notes.push(listed(failed) + ' could not be read or copied');
    if (packs.length) notes.push(listed(packs) + ' left out: packs open only in the installed viewer; unpack and add the folder');
    if (notes.length) say(notes.join('. ') + '.');
  }
  const listed = (names) => names.length === 1 ? names[0] : names.length + ' files';

  // A dropped folder, walked through its entries; paths keep the folder's name.
  async function entryFiles(entry, out) {
    if (entry.isFile) {
      try {
        out.push({ path: entry.fullPath, file: await new Promise((ok, fail) => entry.file(ok, fail)) });
      } catch (err) {
        out.push({ path: entry.fullPath, file: { name: entry.name, size: 0, arrayBuffer: () => Promise.reject(err) } });
      }
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail)).catch(() => []);
        if (batch.length === 0) break;
        for (const e of batch) await entryFiles(e, out);
      }
    }
  }

  function startFiles() {
    const pick = (input) => () => { input.value = ''; input.click(); };
    for (const [button, input] of [['add-files', 'files'], ['add-folder', 'folder']]) {
      const b = document.getElementById(button), i = document.getElementById(input);
      b.addEventListener('click', () => { b.blur(); pick(i)(); });
      i.addEventListener('change', () =>
        addFiles([...i.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }))));
    }
    document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', async (e) => {
      e.preventDefault();
      document.body.classList.remove('dropping');
      const entries = [...e.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
      const items = [];
      if (entries.every(Boolean)) {
        for (const entry of entries) await entryFiles(entry, items);
      } else {
        for (const file of e.dataTransfer.files) items.push({ path: file.name, file });
      }
      addFiles(items);
    });
  }

  window.addEventListener('resize', layout);
  layout();
  const script = document.createElement('script');
  script.src = 'tarnview.js';
  script.onload = () => TarnView(Module).then(start, (err) => say('The viewer cannot start: ' + err));
  script.onerror = () => say('tarnview.js cannot be loaded.');
  document.head.appendChild(script);
  // For the page test and the benchmark: the scan-out's picture on the
  // canvas, and how often the program has been woken and has drawn.
  function native() {
    if (!shown) return null;
    const c = document.createElement('canvas');
    c.width = shown.width;
    c.height = shown.height;
    const bytes = Module.HEAPU8.slice(shown.at, shown.at + shown.width * shown.height * 4);
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), shown.width, shown.height), 0, 0);
    return c;
  }
  window.tarnPage = { native, wakes: () => wakes, draws: () => draws };
})();
