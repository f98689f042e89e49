// tests/web/compare-sound.js: the recorded raw 16-bit stereo equals the expected WAV's samples
// over SECONDS, both taken from their first frame that is not silence.
// usage: node compare-sound.js EXPECTED.wav RECORDED.raw SECONDS
'use strict';
const fs = require('fs');

function DataOfWav(bytes) {
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'data') return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

function FirstSound(bytes) {
  for (let i = 0; i + 4 <= bytes.length; i += 4) {
    if (bytes.readInt32LE(i) !== 0) return i;
  }
  return -1;
}

const [expectedFile, recordedFile, secondsText] = process.argv.slice(2);
const expected = DataOfWav(fs.readFileSync(expectedFile));
const recorded = fs.readFileSync(recordedFile);
const bytes = Math.round(Number(secondsText) * 44100) * 4;
const expectedStart = FirstSound(expected);
const recordedStart = FirstSound(recorded);
if (expectedStart < 0 || recordedStart < 0) {
  console.log(`live sound: DIFFERENT (no sound ${expectedStart < 0 ? 'expected' : 'recorded'})`);
  process.exit(1);
}
const a = expected.subarray(expectedStart, expectedStart + bytes);
const b = recorded.subarray(recordedStart, recordedStart + bytes);
let differing = 0;
let first = -1;
for (let i = 0; i + 2 <= Math.min(a.length, b.length); i += 2) {
  if (a.readInt16LE(i) !== b.readInt16LE(i)) {
    if (first < 0) first = i;
    ++differing;
  }
}
const good = a.length === bytes && b.length === bytes && differing === 0;
console.log(`live sound: ${good ? 'equal' : 'DIFFERENT'} over ${b.length / 4} of ${bytes / 4} frames ` +
  `(recording starts at frame ${recordedStart / 4}, ${differing} samples differ` +
  `${first >= 0 ? `, first at frame ${Math.floor(first / 4)}` : ''})`);
process.exit(good ? 0 : 1);
