// The host's calls into the page (page.js sets the Module.tarn* handlers).
mergeInto(LibraryManager.library, {
  tarn_wait: function (atMs) {
    Asyncify.handleSleep(function (wakeUp) { Module.tarnSleep(atMs, wakeUp); });
  },
  tarn_draw: function (scaled, width, height, native, nativeWidth, nativeHeight) {
    Module.tarnDraw(HEAPU8.subarray(scaled, scaled + width * height * 4), width, height,
                    native, nativeWidth, nativeHeight);
  },
  tarn_ended: function (code) { Module.tarnEnded(code); },
});
