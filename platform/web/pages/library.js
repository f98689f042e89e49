// The page functions the wasm backend calls (platform/web/PageCalls.h). They reach the page
// through Module.quillonPage, which the page's script sets: { canvas, context2d, worklet, played }.
mergeInto(LibraryManager.library, {
  quillon_page_put_picture: function (rgba, width, height) {
    var page = Module.quillonPage;
    if (!page || !page.canvas) return;
    if (page.canvas.width !== width || page.canvas.height !== height) {
      page.canvas.width = width;
      page.canvas.height = height;
    }
    var context = page.canvas.getContext('2d');
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
  },
  quillon_page_send_sound: function (samples, frames) {
    var page = Module.quillonPage;
    if (!page || !page.worklet) return;
    var copy = HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2);
    page.worklet.port.postMessage({ samples: copy }, [copy.buffer]);
  },
  quillon_page_stop_sound: function () {
    var page = Module.quillonPage;
    if (!page) return;
    page.played = 0;
    page.stopCount = (page.stopCount || 0) + 1;
    if (page.worklet) page.worklet.port.postMessage({ stop: page.stopCount });
  },
  quillon_page_played_frames: function () {
    var page = Module.quillonPage;
    return page && page.played ? page.played : 0;
  },
  quillon_page_log: function (text, length) {
    console.log(UTF8ToString(text, length));
  },
});
