// The host's calls into the page (page.js sets the Module.tarn* handlers).
mergeInto(LibraryManager.library, {
  tarn_wait: function (atMs) {
    Asyncify.handleSleep(function (wakeUp) { Module.tarnSleep(atMs, wakeUp); });
  },
  tarn_draw: function (rgba, width, height) {
    Module.tarnDraw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  tarn_ended: function (code) { Module.tarnEnded(code); },
});
