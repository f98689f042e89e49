// The show's and the player's sound: an AudioWorklet playing the 16-bit stereo chunks the page
// posts, in order, and reporting how many frames it has played. Silence while nothing is queued.
class QuillonSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;      // frames of chunks[0] already played
    this.played = 0;      // frames played since the last stop
    this.sinceReport = 0;
    this.generation = 0;  // the stop the counts belong to
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.stop !== undefined) {
        this.chunks = [];
        this.offset = 0;
        this.played = 0;
        this.generation = message.stop;
      } else if (message.samples) {
        this.chunks.push(message.samples);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const frames = chunk.length >> 1;
      while (i < left.length && this.offset < frames) {
        left[i] = chunk[2 * this.offset] / 32768;
        right[i] = chunk[2 * this.offset + 1] / 32768;
        ++i;
        ++this.offset;
        ++this.played;
      }
      if (this.offset === frames) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    for (; i < left.length; ++i) {
      left[i] = 0;
      right[i] = 0;
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= 1024) {
      this.sinceReport = 0;
      this.port.postMessage({ played: this.played, generation: this.generation });
    }
    return true;
  }
}

registerProcessor('quillon-sound', QuillonSound);
